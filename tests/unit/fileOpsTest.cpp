// The logged file operations: every failure row with its exact report, the
// return code it leaves and its result; the trace lines under /V.
#include "captureOutput.h"
#include "sysDouble.h"
#include "testFiles.h"
#include "sys/runState.h"
#include "logged/fileOps.h"

#include <gtest/gtest.h>

#include "sysHint.h"

#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

// Drives the logged file operations on real files, with SysDouble making chosen system calls fail
// or come short, and checks the result, the code left in rs.rc and the text on stdout, stderr and
// in the log. The fixture gives each test a scratch directory with a small file, and captured runs
// an operation with a fresh log open and both streams taken. The failures are rows of one table,
// whose reports have a placeholder for the file name that is filled in before comparing.
std::string hint(const char *pszCode)
{
    // stoul reads decimal whatever the leading zeros: "0030" gives 30, not an octal value.
    return sysHint((unsigned)std::stoul(pszCode));
}

// Replaces every "%N" of the text with the name.
std::string withName(std::string text, const std::string &name)
{
    // The search goes on behind the inserted name, so a name that itself contains "%N" is not
    // replaced again and the loop ends.
    for (size_t i = text.find("%N"); i != std::string::npos; i = text.find("%N", i + name.size()))
        text.replace(i, 2, name);
    return text;
}

class FileOps : public testing::Test {
protected:
    ScratchDir dir;
    std::string name;   // an existing file of 100 bytes
    std::string bytes;

    void SetUp() override
    {
        // rs is shared by all tests in the program, so a code or flag left by an earlier one must
        // go before anything runs.
        resetRunState();
        name = dir / "data.bin";
        bytes = patternBytes(100);
        writeFile(name, bytes);
    }

    // Runs op with stdout, stderr and a log captured.
    void captured(const std::function<void()> &op, std::string *pOut, std::string *pErr,
                  std::string *pLog)
    {
        std::string logPath = dir / "vum.log";
        // O_TRUNC matters where one test calls this repeatedly, as FailureRows does: each row then
        // finds only its own lines in the log.
        rs.hfLog = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        // A failed ASSERT leaves only this function, and needs it to return void; that is why the
        // texts go out through pointers.
        ASSERT_GE(rs.hfLog, 0);
        CaptureOutput cap;
        op();
        cap.finish();
        close(rs.hfLog);
        // Later operations must not write to the closed descriptor, whose number the system may
        // give to another file.
        rs.hfLog = -1;
        *pOut = cap.out;
        *pErr = cap.err;
        *pLog = readFile(logPath);
    }
};

// One row: op makes the calls, llResult is what it must return and rcAfter what rs.rc must hold
// then. Handles, byte counts, sizes and BOOLs all fit the long long, so one table serves every
// operation.
struct FailureRow {
    const char *pszName;
    // Gets the double itself, so that a row can open its file first and arrange the failure just
    // before the call under test.
    std::function<long long(SysDouble &, const std::string &name)> op;
    long long llResult;
    APIRET rcAfter;
    std::string err;  // "%N" stands for the file name
};

TEST_F(FileOps, FailureRows)
{
    const FailureRow table[] = {
        {"open refused",
         [](SysDouble &sys, const std::string &n) {
             sys.failCall(SC_OPEN, 5);
             return (long long)fileOpen(n.c_str(), FOPEN_READ, 0);
         },
         -1, 5, "Error: failed to open the file:\n%N.\n" + hint("0005")},
        {"open of a missing file",
         [](SysDouble &, const std::string &n) {
             return (long long)fileOpen((n + ".none").c_str(), FOPEN_READ, 0);
         },
         -1, 2, "Error: failed to open the file:\n%N.none.\n" + hint("0002")},
        {"close fails",
         [](SysDouble &sys, const std::string &n) {
             HFILE hf = fileOpen(n.c_str(), FOPEN_READ, 0);
             sys.failCall(SC_CLOSE, 6);
             // A marker: a failing close returns 0 but reports nothing and leaves the earlier code
             // standing, so 77 must survive.
             rs.rc = 77;
             long long ll = fileClose(hf);
             // The plain close goes past the logged layer, so it gives the descriptor back without
             // touching rs.rc or the captured text.
             close(hf);
             return ll;
         },
         0, 77, ""},
        {"read fails",
         [](SysDouble &sys, const std::string &n) {
             HFILE hf = fileOpen(n.c_str(), FOPEN_READ, 0);
             sys.failCall(SC_READ, 30);
             char ab[10];
             long long ll = fileRead(hf, ab, sizeof ab);
             close(hf);
             return ll;
         },
         -1, 30, "Error: file read operation failed.\n" + hint("0030")},
        {"write fails",
         [](SysDouble &sys, const std::string &n) {
             HFILE hf = fileOpen((n + ".out").c_str(), FOPEN_CREATE, 0);
             sys.failCall(SC_WRITE, 112);
             long long ll = fileWrite(hf, "abc", 3);
             close(hf);
             return ll;
         },
         0, 112, "Error: file write operation failed.\n" + hint("0112")},
        {"write is short",
         [](SysDouble &sys, const std::string &n) {
             HFILE hf = fileOpen((n + ".out").c_str(), FOPEN_CREATE, 0);
             // A short write counts as a failure as a whole: the result is 0, not 10, and the code
             // is 29. The report gives both counts and has no hint line, as no system call failed.
             sys.shortCount(SC_WRITE, 10);
             std::string b(100, 'w');
             long long ll = fileWrite(hf, b.data(), 100);
             close(hf);
             return ll;
         },
         0, 29, "Error: write operation failed (had to write 100 bytes, wrote 10 bytes).\n"},
        {"size by name fails",
         [](SysDouble &, const std::string &n) {
             // The backslash acts as a path separator. Since data.bin is a file and not a
             // directory, the lookup beneath it gives code 3, and the report shows the name as it
             // was passed in.
             return (long long)fileSizeByName((n + "\\none").c_str());
         },
         -1, 3, "Error: failed to get the size of:\n%N\\none.\n" + sysHint(3, "Not a directory")},
        {"size by handle fails",
         [](SysDouble &sys, const std::string &n) {
             HFILE hf = fileOpen(n.c_str(), FOPEN_READ, 0);
             sys.failCall(SC_QUERYFILEINFO, 6);
             long long ll = fileSizeByHandle(hf);
             close(hf);
             return ll;
         },
         -1, 6, "Error: file size query failed.\n" + hint("0006")},
        {"splice read side fails",
         [](SysDouble &sys, const std::string &) {
             sys.failCall(SC_SPLICE, 30);
             return (long long)fileSplice(0, 1, 100, nullptr, nullptr);
         },
         -1, 30, "Error: file read operation failed.\n" + hint("0030")},
        {"splice into a pipe whose reader is gone",
         [](SysDouble &sys, const std::string &) {
             // The code decides which side is blamed: 109 is reported as a failed write, whereas
             // 30 in the row above is a failed read.
             sys.failCall(SC_SPLICE, 109);
             return (long long)fileSplice(0, 1, 100, nullptr, nullptr);
         },
         -1, 109, "Error: file write operation failed.\n" + hint("0109")},
        {"splice refused",
         [](SysDouble &sys, const std::string &) {
             // Code 50 is no error here: the result is FILECOPY_REFUSED, with rs.rc at 0 and
             // nothing reported, so a caller can tell a refusal from a failure.
             sys.failCall(SC_SPLICE, 50);
             return (long long)fileSplice(0, 1, 100, nullptr, nullptr);
         },
         FILECOPY_REFUSED, 0, ""},
    };
    for (const FailureRow &row : table) {
        SCOPED_TRACE(row.pszName);
        // Both the run state and the double are new for each row, so neither a code nor an
        // arranged failure carries over to the next.
        resetRunState();
        SysDouble sys;
        long long llResult = 0;
        std::string out, err, log;
        captured([&] { llResult = row.op(sys, name); }, &out, &err, &log);
        EXPECT_EQ(llResult, row.llResult);
        EXPECT_EQ(rs.rc, row.rcAfter);
        std::string errExpected = withName(row.err, name);
        EXPECT_EQ(err, errExpected);
        EXPECT_EQ(out, "");
        // The log holds the same report as stderr with one more newline, or nothing at all when
        // nothing was reported.
        EXPECT_EQ(log, errExpected.empty() ? "" : errExpected + "\n");
    }
}

TEST_F(FileOps, SuccessfulCallsSetTheCodeBackAndTraceUnderVerbose)
{
    rs.flRun |= RS_VERBOSE;
    HFILE hf = -1;
    // llEnd starts at -5, so that the 0 expected at the end of the file cannot be its initial
    // value.
    long long llRead = 0, llEnd = -5, llSize = 0, llSizeByName = 0;
    ULONG cbWritten = 0;
    BOOL fClosed = FALSE;
    std::string out, err, log;
    std::string outName = dir / "copy.bin";
    HFILE hfOut = -1;
    captured(
        [&] {
            // A stale 55 is planted ahead of calls that succeed; rs.rc must be 0 after the last of
            // them.
            rs.rc = 55;
            hf = fileOpen(name.c_str(), FOPEN_READ, 0);
            char ab[300];
            rs.rc = 55;
            // The buffer of 300 is larger than the file: the first read gives 100 and the second
            // 0, neither being an error.
            llRead = fileRead(hf, ab, sizeof ab);
            llEnd = fileRead(hf, ab, sizeof ab);
            rs.rc = 55;
            llSize = fileSizeByHandle(hf);
            rs.rc = 55;
            llSizeByName = fileSizeByName(name.c_str());
            hfOut = fileOpen(outName.c_str(), FOPEN_CREATE_EXCL, 0);
            rs.rc = 55;
            // ab still holds the file's 100 bytes, because the second read delivered none.
            cbWritten = fileWrite(hfOut, ab, 100);
            // The copy is closed first, which fixes the order of the last two trace lines.
            fClosed = fileClose(hfOut) && fileClose(hf);
        },
        &out, &err, &log);
    EXPECT_EQ(rs.rc, 0u);
    EXPECT_EQ(llRead, 100);
    EXPECT_EQ(llEnd, 0);
    EXPECT_EQ(llSize, 100);
    EXPECT_EQ(llSizeByName, 100);
    EXPECT_EQ(cbWritten, 100u);
    EXPECT_TRUE(fClosed);
    EXPECT_EQ(readFile(outName), bytes);

    // The size queries write no trace.
    char sz[2048];
    // Built after the run, as the handle numbers are known only then.
    snprintf(sz, sizeof sz,
             "File open:\n%s\nhandle:%d - rc:0\n"
             "File read: hf:%d - cbRead:300 - cbReadDone:100 - rc:0\n"
             "File read: hf:%d - cbRead:300 - cbReadDone:0 - rc:0\n"
             "File open:\n%s\nhandle:%d - rc:0\n"
             "File write: hf:%d - cbWrite:100 - cbWriteDone:100 - rc:0\n"
             "File close: hf:%d\n"
             "File close: hf:%d\n",
             name.c_str(), hf, hf, hf, outName.c_str(), hfOut, hfOut, hfOut, hf);
    EXPECT_EQ(out, sz);
    EXPECT_EQ(log, sz);
    EXPECT_EQ(err, "");
}

TEST_F(FileOps, MissingFileTracesTheSystemCodeAndReportsNotFound)
{
    rs.flRun |= RS_VERBOSE;
    std::string missing = dir / "gone.vum";
    HFILE hf = 0;
    std::string out, err, log;
    captured([&] { hf = fileOpen(missing.c_str(), FOPEN_READ, 0); }, &out, &err, &log);
    EXPECT_EQ(hf, -1);
    EXPECT_EQ(rs.rc, 2u);
    // The trace shows 110, the code of the system call, while rs.rc and the report have it turned
    // into 2.
    EXPECT_EQ(out, "File open:\n" + missing + "\nhandle:-1 - rc:110\n");
    EXPECT_EQ(err, "Error: failed to open the file:\n" + missing + ".\n" + hint("0002"));
}

TEST_F(FileOps, NothingIsShownForSuccessWithoutVerbose)
{
    std::string out, err, log;
    captured(
        [&] {
            HFILE hf = fileOpen(name.c_str(), FOPEN_READ, 0);
            char ab[10];
            fileRead(hf, ab, sizeof ab);
            fileClose(hf);
        },
        &out, &err, &log);
    EXPECT_EQ(out + err + log, "");
}

TEST_F(FileOps, OpenKindsReachTheSystemAsFlagsAndMode)
{
    // The create kinds replace an existing file, reserving the initial size
    // without giving it (the size stays the bytes written); the exclusive
    // one keeps even readers out while it is open.
    writeFile(name, "old bytes");
    HFILE hf = fileOpen(name.c_str(), FOPEN_CREATE_EXCL, 4096);
    ASSERT_GE(hf, 0);
    EXPECT_EQ(fileSizeByHandle(hf), 0);
    std::string out, err, log;
    HFILE hfReader = 0;
    // Captured because this second open fails and reports it; the first handle is still open and
    // holds the file.
    captured([&] { hfReader = fileOpen(name.c_str(), FOPEN_READ, 0); }, &out, &err, &log);
    EXPECT_EQ(hfReader, -1);
    EXPECT_EQ(rs.rc, 32u);
    EXPECT_EQ(err, "Error: failed to open the file:\n" + name + ".\n" + hint("0032"));
    EXPECT_TRUE(fileClose(hf));
    // Neither the nine old bytes nor the 4096 reserved ones count once the file is closed.
    EXPECT_EQ(fileSizeByName(name.c_str()), 0);
}

} // namespace
