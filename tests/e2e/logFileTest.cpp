// The log file (/L, LOGFILES), the quiet and unattended options, and the
// trace of file operations (/V), as they land in the streams and the log.
#include "e2eCommon.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const std::vector<std::string> PIECES3 = {"pie00001.vum", "pie00002.vum", "pie00003.vum"};

void tenBytes(const ScratchDir &d) { writeFile(d / "data.bin", "0123456789"); }

// The log is opened before /V is read, so the trace closes a handle that it
// never saw opened: the last one closed.
std::string logNotOpened(const std::string &out)
{
    size_t at = out.rfind("File close: hf:");
    if (at == std::string::npos)
        return "no close";
    at += 15;
    return "handle " + out.substr(at, out.find('\n', at) - at) + " used while not open; ";
}

// The log holds the same bytes as standard output.
TEST(LogFile, SuccessfulSplitIsLoggedByteForByte)
{
    for (const char *opt : {"/L", "-l", "/L:"}) {
        SCOPED_TRACE(opt);
        ScratchDir d;
        tenBytes(d);
        VumResult r = vum(d, {"S:3", "data.bin", opt});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, splitStream("data.bin", 10, 4, PIECES3));
        EXPECT_EQ(readFile(d / "vum.log"), r.out);
    }
}

TEST(LogFile, NamedLogAndTheLastOneWins)
{
    ScratchDir d;
    tenBytes(d);
    VumResult r = vum(d, {"S:3", "/L:a.log", "data.bin", "/L:b.log"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fileExists(d / "a.log"));
    EXPECT_FALSE(fileExists(d / "vum.log"));
    EXPECT_EQ(readFile(d / "b.log"), splitStream("data.bin", 10, 4, PIECES3));
}

TEST(LogFile, ExistingLogIsReplaced)
{
    ScratchDir d;
    tenBytes(d);
    writeFile(d / "vum.log", std::string(5000, 'x'));
    VumResult r = vum(d, {"S:3", "data.bin", "/L"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(d / "vum.log"), r.out);
}

// Errors: a report that ends the run is followed by an empty line in the
// log; a continuable error is logged as composed, without its question.
TEST(LogFile, ErrorsInTheLog)
{
    struct Case {
        const char *pszWhat;
        std::vector<std::string> args;
        std::string log;
        int status;
    };
    const std::vector<Case> cases = {
        {"missing source", {"S:3", "missing.bin", "/L"},
         msgOpening("missing.bin") + openFailed("missing.bin", 2) + "\n", 2},
        {"bad command", {"S:1", "data.bin", "/L"},
         errorText("invalid command:\nS:1\nA file cannot be splitted in less than 2 pieces", false) + "\n", 87},
        {"usage hint", {"S:2", "data.bin", "/B:x", "/L"},
         errorText("invalid option:\n/B:x.\nthe value of the buffer size must be made of decimal digits", true) + "\n", 87},
        {"repeated option", {"S:2", "data.bin", "/C", "/C", "/L"},
         errorText("the option /C has already been specified.\nThe previous option values are discarded", false), 87},
        {"failure during the job", {"S:2", "data.bin", "/O:nodir\\", "/L"},
         msgOpening("data.bin") + msgAllocating(10) + msgSplitting("data.bin", 2, 5) + msgWriting(1, "nodir/pie00001.vum") +
             openFailed("nodir/pie00001.vum", 3) + "\n" + splitFailed("data.bin", 2), 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pszWhat);
        ScratchDir d;
        tenBytes(d);
        VumResult r = vum(d, c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(readFile(d / "vum.log"), c.log);
    }
}

// /Q: nothing on the console but the questions and the key prompt; the log
// gets everything, the key prompt excepted.
TEST(LogFile, QuietWritesOnlyTheLog)
{
    ScratchDir d;
    tenBytes(d);
    VumResult r = vum(d, {"S:3", "data.bin", "/Q", "/L"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(d / "vum.log"), splitStream("data.bin", 10, 4, PIECES3));

    ScratchDir e;
    tenBytes(e);
    r = vum(e, {"S:3", "data.bin", "/Q", "/L", "/W"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(PRESS_ANY_KEY) + PRESS_ANY_KEY + PRESS_ANY_KEY);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(e / "vum.log"), splitStream("data.bin", 10, 4, PIECES3));

    ScratchDir f;
    r = vum(f, {"S:3", "missing.bin", "/Q", "/L"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(f / "vum.log"), msgOpening("missing.bin") + openFailed("missing.bin", 2) + "\n");

    ScratchDir g;
    tenBytes(g);
    r = vum(g, {"S:3", "data.bin", "/Q", "/C", "/C"});
    EXPECT_EQ(r.status, 87);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(questionIs(r.err, ignoreQuestion(errorText(
                                      "the option /C has already been specified.\nThe previous option values are discarded", false))))
        << r.err;
}

// /U: a continuable error is only logged, and it ends the run.
TEST(LogFile, UnattendedContinuableErrorIsOnlyLogged)
{
    ScratchDir d;
    tenBytes(d);
    VumResult r = vum(d, {"S:3", "data.bin", "/C", "/C:x.cmd", "/U", "/L"});
    EXPECT_EQ(r.status, 87);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(d / "vum.log"),
              errorText("the option /C has already been specified.\nThe previous option values are discarded", false));
    EXPECT_EQ(listDir(d.path), (std::vector<std::string>{"data.bin", "vum.log"}));

    ScratchDir e;
    tenBytes(e);
    r = vum(e, {"S:3", "data.bin", "/C", "/C:x.cmd", "-u"});
    EXPECT_EQ(r.status, 87);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

// LOGFILES names the directory of vum.log, with or without a final
// separator; a value too long for the 260-byte name is refused.
TEST(LogFile, LogFilesDirectory)
{
    for (const char *value : {"logs", "logs/", "logs\\"}) {
        SCOPED_TRACE(value);
        ScratchDir d;
        tenBytes(d);
        ASSERT_EQ(mkdir((d / "logs").c_str(), 0755), 0);
        VumResult r = vum(d, {"S:3", "data.bin", "/L"}, {std::string("LOGFILES=") + value});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readFile(d / "logs/vum.log"), r.out);
        EXPECT_FALSE(fileExists(d / "vum.log"));
    }
    // A named log does not look at LOGFILES.
    ScratchDir d;
    tenBytes(d);
    VumResult r = vum(d, {"S:3", "data.bin", "/L:own.log"}, {"LOGFILES=nodir"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(d / "own.log"), r.out);
}

TEST(LogFile, LogFilesLengthLimit)
{
    // 200 + 1 + 50 = 251 characters: with "\vum.log" and the NUL, 260 bytes.
    std::string dir = std::string(200, 'a') + "/" + std::string(50, 'b');
    ScratchDir d;
    tenBytes(d);
    ASSERT_EQ(mkdir((d / std::string(200, 'a')).c_str(), 0755), 0);
    ASSERT_EQ(mkdir((d / dir).c_str(), 0755), 0);
    VumResult ok = vum(d, {"S:3", "data.bin", "/L"}, {"LOGFILES=" + dir});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(readFile(d / (dir + "/vum.log")), ok.out);

    ScratchDir e;
    tenBytes(e);
    std::string longer = dir + "c";
    ASSERT_EQ(mkdir((e / std::string(200, 'a')).c_str(), 0755), 0);
    ASSERT_EQ(mkdir((e / dir).c_str(), 0755), 0);
    ASSERT_EQ(mkdir((e / longer).c_str(), 0755), 0);
    VumResult r = vum(e, {"S:3", "data.bin", "/L"}, {"LOGFILES=" + longer});
    EXPECT_EQ(r.status, 87);
    EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fileExists(e / (longer + "/vum.log")));
    EXPECT_EQ(listDir(e.path), (std::vector<std::string>{std::string(200, 'a'), "data.bin"}));
}

// A log that cannot be created ends the run before the command is read.
TEST(LogFile, UncreatableLogEndsTheRun)
{
    ScratchDir d;
    tenBytes(d);
    VumResult r = vum(d, {"S:1", "data.bin", "/L:nodir/x.log"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, openFailed("nodir/x.log", 3));
    EXPECT_EQ(r.out, "");
}

// /V traces every open, read, write and close, on standard output and in the
// log; the log's own closing is its last line.
TEST(LogFile, VerboseTraceOfASplit)
{
    ScratchDir d;
    tenBytes(d);
    VumResult r = vum(d, {"S:3", "data.bin", "/V", "/L"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string problem;
    std::string out = maskHandles(r.out, &problem);
    const std::string trace =
        msgOpening("data.bin") + "File open:\ndata.bin\nhandle:# - rc:0\n" + msgAllocating(10) +
        msgSplitting("data.bin", 3, 4) +
        msgWriting(1, "pie00001.vum") + "File open:\npie00001.vum\nhandle:# - rc:0\n" +
        "File read: hf:# - cbRead:10 - cbReadDone:10 - rc:0\n" +
        "File write: hf:# - cbWrite:4 - cbWriteDone:4 - rc:0\n" + "File close: hf:#\n" +
        msgWriting(2, "pie00002.vum") + "File open:\npie00002.vum\nhandle:# - rc:0\n" +
        "File write: hf:# - cbWrite:4 - cbWriteDone:4 - rc:0\n" + "File close: hf:#\n" +
        msgWriting(3, "pie00003.vum") + "File open:\npie00003.vum\nhandle:# - rc:0\n" +
        "File write: hf:# - cbWrite:2 - cbWriteDone:2 - rc:0\n" + "File close: hf:#\n" +
        "File close: hf:#\n" + splitSucceeded("data.bin", 3);
    // Standard output also shows the closing of the log, which the log holds
    // as its last line (the log itself was opened before /V was read).
    EXPECT_EQ(out, trace + "File close: hf:#\n");
    EXPECT_EQ(problem, logNotOpened(r.out));
    std::string logProblem;
    EXPECT_EQ(maskHandles(readFile(d / "vum.log"), &logProblem), trace + "File close: hf:#\n");
    EXPECT_EQ(logProblem, logNotOpened(r.out));

    // The handles: the source stays open, the pieces are closed in turn.
    std::string src = r.out.substr(r.out.find("handle:") + 7);
    src = src.substr(0, src.find(' '));
    EXPECT_NE(r.out.find("File read: hf:" + src + " - cbRead:10"), std::string::npos);
    EXPECT_NE(r.out.find("File close: hf:" + src + "\n" + splitSucceeded("data.bin", 3)), std::string::npos);
}

// Reads of a piece larger than the buffer, and a whole-buffer read feeding
// several pieces.
TEST(LogFile, VerboseReadsFollowTheBuffer)
{
    struct Case {
        std::string cmd, opt;
        std::vector<std::string> reads;    // "cbRead/cbReadDone"
        std::vector<std::string> writes;   // bytes of each write
    };
    const std::vector<Case> cases = {
        // 2621440 bytes in pieces of 1 MiB with the default buffer.
        {"S:1Mi", "", {"1048576/1048576", "1048576/1048576", "1048576/524288"}, {"1048576", "1048576", "524288"}},
        // The buffer of 4 MiB is cut to the whole file: one read feeds all.
        {"S:1Mi", "/B:4", {"2621440/2621440"}, {"1048576", "1048576", "524288"}},
        // Pieces of 1.5 MiB (rounded up) through a 64 KiB buffer.
        {"S:2", "/B:0", {}, {}},
    };
    std::string src = patternBytes(2621440, 11);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cmd + " " + c.opt);
        ScratchDir d;
        writeFile(d / "data.bin", src);
        std::vector<std::string> args = {c.cmd, "data.bin", "/V"};
        if (!c.opt.empty())
            args.push_back(c.opt);
        VumResult r = vum(d, args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::string problem;
        std::string out = maskHandles(r.out, &problem);
        EXPECT_EQ(problem, "");
        std::vector<std::string> reads, writes;
        for (size_t at = 0; (at = out.find("File read: hf:# - cbRead:", at)) != std::string::npos;) {
            at += 25;
            std::string asked = out.substr(at, out.find(' ', at) - at);
            size_t done = out.find("cbReadDone:", at) + 11;
            reads.push_back(asked + "/" + out.substr(done, out.find(' ', done) - done));
        }
        for (size_t at = 0; (at = out.find("File write: hf:# - cbWrite:", at)) != std::string::npos;) {
            at += 27;
            writes.push_back(out.substr(at, out.find(' ', at) - at));
        }
        if (c.reads.empty()) {
            // 40 full reads of 65536 bytes, each written in one go: 20 to each piece.
            EXPECT_EQ(reads, std::vector<std::string>(40, "65536/65536"));
            EXPECT_EQ(writes, std::vector<std::string>(40, "65536"));
        } else {
            EXPECT_EQ(reads, c.reads);
            EXPECT_EQ(writes, c.writes);
        }
        EXPECT_EQ(readAll(d, maskNames("pie", 5, ".vum", c.cmd == "S:2" ? 2 : 3)), src);
    }
}

// A join fills the buffer across the pieces and writes only full buffers,
// apart from the last write.
TEST(LogFile, VerboseTraceOfAJoin)
{
    ScratchDir d;
    std::string all = patternBytes(250000, 12);
    writeFile(d / "p1", all.substr(0, 100000));
    writeFile(d / "p2", all.substr(100000, 100000));
    writeFile(d / "p3", all.substr(200000));
    VumResult r = vum(d, {"J:w", "/I:3:p?", "/B:0", "/V"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string problem;
    std::string out = maskHandles(r.out, &problem);
    EXPECT_EQ(problem, "");
    auto rd = [](int asked, int done) {
        return strf("File read: hf:# - cbRead:%d - cbReadDone:%d - rc:0\n", asked, done);
    };
    auto wr = [](int cb) { return strf("File write: hf:# - cbWrite:%d - cbWriteDone:%d - rc:0\n", cb, cb); };
    auto op = [](const char *name) { return strf("File open:\n%s\nhandle:# - rc:0\n", name); };
    const std::string close = "File close: hf:#\n";
    EXPECT_EQ(out, msgCalculating("w", 3) + msgChecking("p1") + msgChecking("p2") + msgChecking("p3") +
                       msgAllocating(65536) + msgJoining(3, 100000, "w") + op("w") +
                       msgReading(1, "p1") + op("p1") + rd(65536, 65536) + wr(65536) + rd(65536, 34464) + close +
                       msgReading(2, "p2") + op("p2") + rd(31072, 31072) + wr(65536) + rd(65536, 65536) + wr(65536) +
                       rd(65536, 3392) + close +
                       msgReading(3, "p3") + op("p3") + rd(62144, 50000) + close +
                       wr(53392) + close + joinSucceeded("w", 3));
    EXPECT_TRUE(readFile(d / "w") == all);
}

// The trace shows the system's own code of a failed open, the report the
// program's code.
TEST(LogFile, VerboseFailedOpenShowsTheSystemCode)
{
    ScratchDir d;
    writeFile(d / "a.1", "abc");
    VumResult r = vum(d, {"J:w", "a.1", "a.2", "/WN", "/V", "/L"});
    EXPECT_EQ(r.status, 2);
    std::string problem;
    std::string log = maskHandles(readFile(d / "vum.log"), &problem);
    EXPECT_EQ(problem, logNotOpened(r.out));
    const std::string expected =
        msgAllocating(1048576) + msgJoining(2, 0, "w") + "File open:\nw\nhandle:# - rc:0\n" + msgReading(1, "a.1") +
        "File open:\na.1\nhandle:# - rc:0\n" + "File read: hf:# - cbRead:1048576 - cbReadDone:3 - rc:0\n" +
        "File close: hf:#\n" + msgReading(2, "a.2") + "File open:\na.2\nhandle:# - rc:110\n" +
        openFailed("a.2", 2) + "\n" + "File close: hf:#\n" + joinFailed("w", 2) + "File close: hf:#\n";
    EXPECT_EQ(log, expected);
}

} // namespace
