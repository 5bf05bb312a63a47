// The system calls a split and a join make for each piece, read from a trace
// of the run (strace): a new piece is made by one open, never emptied or
// looked at again, and its bytes move in one copy; a join piece is moved in
// one copy of exactly its bytes, with no call that finds its end.
#include "e2eCommon.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <linux/magic.h>
#include <sstream>
#include <system_error>
#include <string>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The lines of the trace that name the file (strace -y shows the path of
// every descriptor) and are calls of that name.
std::vector<std::string> callsOn(const std::string &trace, const std::string &call, const std::string &file)
{
    std::vector<std::string> lines;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, call.size() + 1, call + "(") == 0 && line.find(file) != std::string::npos)
            lines.push_back(line);
    return lines;
}

// The call traced right before the first call of that name on the file.
std::string callBefore(const std::string &trace, const std::string &call, const std::string &file)
{
    std::istringstream in(trace);
    std::string before;
    for (std::string line; std::getline(in, line); before = line)
        if (line.compare(0, call.size() + 1, call + "(") == 0 && line.find(file) != std::string::npos)
            return before;
    return "";
}

// The trace up to the first call that makes a piece.
std::string beforeFirstPiece(const std::string &trace)
{
    size_t at = trace.find("O_CREAT|O_EXCL");
    return trace.substr(0, at == std::string::npos ? trace.size() : trace.rfind('\n', at) + 1);
}

// How many lines of the text hold the word.
size_t countOf(const std::string &text, const std::string &word)
{
    size_t c = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size()))
        ++c;
    return c;
}

class PieceCalls : public testing::Test {
protected:
    ScratchDir dir;
    std::string out;   // standard output of the last traced run

    void SetUp() override
    {
        if (access("/usr/bin/strace", X_OK) != 0)
            GTEST_SKIP() << "strace is not installed";
    }

    // Runs vum under strace in dir; the trace of the calls named.
    std::string traced(const std::vector<std::string> &vumArgs) { return tracedIn(dir.path, vumArgs); }

    // The same with standard output to a file (whose text is then in out).
    std::string tracedToFile(const std::vector<std::string> &vumArgs)
    {
        std::vector<std::string> args = {"-c", "out=$1; shift; exec /usr/bin/strace \"$@\" >\"$out\"", "sh",
                                         dir / "out.txt"};
        std::vector<std::string> vumArgsTraced = tracedArgs(vumArgs);
        args.insert(args.end(), vumArgsTraced.begin(), vumArgsTraced.end());
        VumResult r = runVum({args, dir.path, {"ASAN_OPTIONS=detect_leaks=0"}, {}, "", "/bin/sh"});
        out = readFile(dir / "out.txt");
        EXPECT_EQ(r.status, 0) << out << r.err;
        return readFile(dir / "trace.txt");
    }

    std::vector<std::string> tracedArgs(const std::vector<std::string> &vumArgs)
    {
        std::vector<std::string> args = {"-y", "-o", dir / "trace.txt",
                                         "-e", "trace=openat,ftruncate,fstat,newfstatat,fallocate,"
                                               "fstatfs,copy_file_range,statfs,getdents64,write",
                                         VUM_BINARY};
        args.insert(args.end(), vumArgs.begin(), vumArgs.end());
        return args;
    }

    std::string tracedIn(const std::string &cwd, const std::vector<std::string> &vumArgs)
    {
        std::vector<std::string> args = tracedArgs(vumArgs);
        // The leak check of a sanitized build cannot run under a tracer.
        VumResult r = runVum({args, cwd, {"ASAN_OPTIONS=detect_leaks=0"}, {}, "", "/usr/bin/strace"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        out = r.out;
        return readFile(dir / "trace.txt");
    }
};

TEST_F(PieceCalls, ASplitMakesEachPieceWithOneOpenAndMovesItInOneCopy)
{
    const std::string source = patternBytes(3 * 300000 + 1234, 5);
    writeFile(dir / "src.bin", source);
    std::string trace = traced({"S:300000B", "src.bin"});
    if (trace.find("copy_file_range(") == std::string::npos)
        GTEST_SKIP() << "this file system does not copy inside the system";
    for (const char *pszPiece : {"pie00001.vum", "pie00002.vum", "pie00003.vum", "pie00004.vum"}) {
        SCOPED_TRACE(pszPiece);
        std::vector<std::string> opens = callsOn(trace, "openat", pszPiece);
        ASSERT_EQ(opens.size(), 1u) << trace;
        EXPECT_NE(opens[0].find("O_CREAT|O_EXCL"), std::string::npos) << opens[0];
        EXPECT_EQ(callsOn(trace, "ftruncate", pszPiece).size(), 0u) << trace;
        EXPECT_EQ(callsOn(trace, "fstat", pszPiece).size(), 0u) << trace;
        EXPECT_EQ(callsOn(trace, "copy_file_range", pszPiece).size(), 1u) << trace;
    }
    EXPECT_EQ(readFile(dir / "pie00004.vum"), source.substr(900000));
}

TEST_F(PieceCalls, AJoinMovesEachPieceInOneCopyOfItsBytes)
{
    const std::vector<size_t> sizes = {300000, 300000, 1234};
    std::string whole;
    for (size_t i = 0; i < sizes.size(); ++i) {
        std::string bytes = patternBytes(sizes[i], (unsigned)i + 3);
        writeFile(dir / ("p" + std::to_string(i + 1) + ".bin"), bytes);
        whole += bytes;
    }
    std::string trace = traced({"J:whole.bin", "p1.bin", "p2.bin", "p3.bin"});
    if (trace.find("copy_file_range(") == std::string::npos)
        GTEST_SKIP() << "this file system does not copy inside the system";
    for (size_t i = 0; i < sizes.size(); ++i) {
        std::string piece = "p" + std::to_string(i + 1) + ".bin>";
        SCOPED_TRACE(piece);
        std::vector<std::string> copies = callsOn(trace, "copy_file_range", piece);
        ASSERT_EQ(copies.size(), 1u) << trace;
        EXPECT_NE(copies[0].find(", " + std::to_string(sizes[i]) + ", 0) = " + std::to_string(sizes[i])),
                  std::string::npos)
            << copies[0];
    }
    EXPECT_EQ(readFile(dir / "whole.bin"), whole);
}

// A new file is reserved at its size only where that pays: on ext4 each
// piece and the whole file of 4 MiB or more are, a smaller piece is not; on
// a tmpfs (which would zero the pages first) none is. Every one has its free
// room measured once: a piece by the query of its directory right before its
// open (which takes that answer), the whole file by its open (fstatfs).
TEST_F(PieceCalls, TheReservationIsMadeOnExt4ForLargeFilesAndNotOnATmpfs)
{
    struct statfs sfs;
    std::vector<std::pair<std::string, bool>> places;   // directory, large files reserved there
    if (statfs(dir.path.c_str(), &sfs) == 0 && sfs.f_type == EXT4_SUPER_MAGIC)
        places.push_back({dir.path, true});
    std::string shm = "/dev/shm/vum-calls-" + std::to_string(getpid());
    struct RemovedAtTheEnd {
        std::string path;
        ~RemovedAtTheEnd()
        {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } shmGone{shm};
    if (statfs("/dev/shm", &sfs) == 0 && sfs.f_type == TMPFS_MAGIC && mkdir(shm.c_str(), 0755) == 0)
        places.push_back({shm, false});
    if (places.empty())
        GTEST_SKIP() << "neither ext4 here nor a tmpfs at /dev/shm";
    const size_t cbPiece = 4718592;
    const std::string source = patternBytes(2 * cbPiece + 99, 6);
    for (const auto &place : places) {
        SCOPED_TRACE(place.first);
        writeFile(place.first + "/src.bin", source);
        std::string trace = tracedIn(place.first, {"S:" + std::to_string(cbPiece) + "B", "src.bin"});
        trace += tracedIn(place.first, {"J:whole.bin", "/I:3:pie?????.vum"});
        const struct {
            const char *pszFile;
            bool fLarge;
        } files[] = {{"pie00001.vum", true}, {"pie00002.vum", true}, {"pie00003.vum", false}, {"whole.bin", true}};
        for (const auto &f : files) {
            SCOPED_TRACE(f.pszFile);
            EXPECT_EQ(callsOn(trace, "fallocate", f.pszFile).size(), place.second && f.fLarge ? 1u : 0u) << trace;
            bool fPiece = std::string(f.pszFile).compare(0, 3, "pie") == 0;
            EXPECT_EQ(callsOn(trace, "fstatfs", f.pszFile).size(), fPiece ? 0u : 1u) << trace;
            if (fPiece) {
                // The query of the directory held, through its descriptor.
                EXPECT_EQ(callBefore(trace, "openat", f.pszFile).compare(0, 8, "fstatfs("), 0) << trace;
            }
        }
        EXPECT_EQ(readFile(place.first + "/whole.bin"), source);
    }
}

// Before the job the pieces' directory is read once: a piece name is looked
// at only where a file of that name exists, never each name in turn.
TEST_F(PieceCalls, ASplitReadsItsDirectoryOnceAndLooksOnlyAtNamesThatExist)
{
    writeFile(dir / "src.bin", patternBytes(12000, 7));
    ASSERT_EQ(mkdir((dir / "out").c_str(), 0755), 0);
    writeFile(dir / "out/pie00005.vum", "an older piece");
    writeFile(dir / "out/other.txt", "not a piece");
    std::string before = beforeFirstPiece(traced({"S:12", "src.bin", "/O:out/"}));
    EXPECT_EQ(countOf(before, "getdents64("), 2u) << before;   // the names, then the end
    for (int i = 1; i <= 12; ++i) {
        std::string piece = strf("pie%05d.vum", i);
        SCOPED_TRACE(piece);
        EXPECT_EQ(callsOn(before, "newfstatat", piece).size(), i == 5 ? 1u : 0u) << before;
    }
    EXPECT_EQ(readAll(dir, maskNames("out/pie", 5, ".vum", 12)), patternBytes(12000, 7));
}

// The pieces a join reads exist: each is looked at by its name once (the
// size pass takes the size of the check of the run's files), and their
// directory is not read as well.
TEST_F(PieceCalls, AJoinLooksAtEachPieceOnceAndDoesNotReadTheirDirectory)
{
    std::string whole;
    for (int i = 1; i <= 10; ++i) {
        std::string bytes = patternBytes(1000, (unsigned)i);
        writeFile(dir / strf("pie%05d.vum", i), bytes);
        whole += bytes;
    }
    std::string trace = traced({"J:whole.bin", "/I:10:pie?????.vum"});
    EXPECT_EQ(countOf(trace, "getdents64("), 0u) << trace;
    for (int i = 1; i <= 10; ++i) {
        // The name in quotes: a look by name, not one at an open handle.
        std::string piece = strf("\"pie%05d.vum\"", i);
        SCOPED_TRACE(piece);
        EXPECT_EQ(callsOn(trace, "newfstatat", piece).size(), 1u) << trace;
    }
    EXPECT_EQ(readFile(dir / "whole.bin"), whole);
}

// Each piece's room is asked about once (the fstatfs of the directory held); the open
// measures no more, and the lines of a quick run into a file go out in few
// writes, every one of them, in order.
TEST_F(PieceCalls, AQuickSplitAsksForRoomOncePerPieceAndWritesItsLinesTogether)
{
    const int cPieces = 400;
    writeFile(dir / "src.bin", patternBytes(cPieces * 100, 8));
    ASSERT_EQ(mkdir((dir / "out").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "pipe").c_str(), 0755), 0);
    std::string trace = tracedToFile({strf("S:%d", cPieces), "src.bin", "/O:out/"});
    // The queries of the directory held, through its descriptor.
    EXPECT_EQ(countOf(trace, "\nstatfs("), 0u);
    EXPECT_EQ(countOf(trace, "\nfstatfs("), (size_t)cPieces + 2) << "one a piece and two before the job";
    size_t cWrites = countOf(trace, "\nwrite(1");
    EXPECT_LT(cWrites, (size_t)cPieces / 2) << trace;   // one a line without holding
    EXPECT_GT(cWrites, 0u);
    std::vector<std::string> pieces;
    for (int i = 1; i <= cPieces; ++i)
        pieces.push_back(strf("out/pie%05d.vum", i));
    EXPECT_EQ(out, splitStream("src.bin", cPieces * 100, 100, pieces));
    // Into a pipe, whose reader may follow them, every line goes out at once.
    traced({strf("S:%d", cPieces), "src.bin", "/O:pipe/"});
    EXPECT_GE(countOf(readFile(dir / "trace.txt"), "\nwrite(1"), (size_t)cPieces);
}

// A file of the pieces' directory in the way of a later piece (a directory
// there): the lines of the pieces before it all reach standard output before
// the error reaches standard error, both going to one file.
TEST(PieceLines, HeldLinesGoOutBeforeAnErrorOnTheSameFile)
{
    ScratchDir d;
    const int cPieces = 300;
    writeFile(d / "src.bin", patternBytes(cPieces * 10, 9));
    ASSERT_EQ(mkdir((d / "out").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((d / "out/pie00250.vum").c_str(), 0755), 0);
    VumResult r = runVum({{"-c", strf("exec '%s' S:%d src.bin /O:out/ >both.txt 2>&1", VUM_BINARY, cPieces)},
                          d.path, {}, {}, "", "/bin/sh"});
    EXPECT_NE(r.status, 0);
    std::string both = readFile(d / "both.txt");
    size_t atError = both.find("Error: ");
    ASSERT_NE(atError, std::string::npos) << both;
    EXPECT_EQ(countOf(both.substr(0, atError), "Writing file part"), 250u) << both;
    EXPECT_EQ(countOf(both, "Writing file part"), 250u) << both;
    EXPECT_NE(both.find("Writing file part   249"), std::string::npos);
}

// An ending signal in the middle of a quick split: every piece made has its
// line in standard output (held lines are written before the run ends).
TEST(PieceLines, AnEndingSignalLosesNoHeldLine)
{
    ScratchDir d;
    const int cPieces = 99998;
    writeFile(d / "src.bin", patternBytes(cPieces, 10));
    ASSERT_EQ(mkdir((d / "out").c_str(), 0755), 0);
    VumResult r = runVum({{"-c", strf("'%s' S:%d src.bin /O:out/ >lines.txt & pid=$!; sleep 0.5; "
                                      "kill -TERM $pid; wait $pid; echo $? >status.txt",
                                      VUM_BINARY, cPieces)},
                          d.path, {"ASAN_OPTIONS=detect_leaks=0"}, {}, "", "/bin/sh"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string lines = readFile(d / "lines.txt");
    size_t cMade = listDir(d / "out").size();
    size_t cLines = countOf(lines, "Writing file part");
    if (readFile(d / "status.txt") != "143\n")
        GTEST_SKIP() << "the run ended before the signal: " << readFile(d / "status.txt");
    EXPECT_GE(cLines, cMade) << cMade << " pieces";
    EXPECT_LE(cLines, cMade + 1) << cMade << " pieces";
    EXPECT_GT(cMade, 0u);
}

// Among many pieces (whose directory is read once) a clash is found as among
// a few: a piece name that is the source, a batch file named like a piece.
TEST(PieceLines, ClashesAmongManyPiecesAreFoundAsAmongAFew)
{
    const struct {
        const char *pszWhat;
        bool fLink;
        std::vector<std::string> args;
        const char *pszError;
    } cases[] = {
        {"a piece is the source", true, {"S:12", "src.bin", "/O:out/"},
         "Error: the file piece 7:\nout/pie00007.vum\nis the file to be splitted:\nsrc.bin\n"
         "No split operation is possible.\n"},
        {"the batch file is a piece", false, {"S:12", "src.bin", "/O:out/", "/C:out/pie00009.vum"},
         "Error: the batch file:\nout/pie00009.vum\nis the file piece 9:\nout/pie00009.vum\n"
         "No split operation is possible.\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pszWhat);
        ScratchDir d;
        writeFile(d / "src.bin", patternBytes(12000, 11));
        ASSERT_EQ(mkdir((d / "out").c_str(), 0755), 0);
        if (c.fLink) {
            ASSERT_EQ(link((d / "src.bin").c_str(), (d / "out/pie00007.vum").c_str()), 0);
        }
        VumResult r = vum(d, c.args);
        EXPECT_EQ(r.status, 87);
        EXPECT_EQ(r.err, c.pszError);
        EXPECT_EQ(listDir(d / "out").size(), c.fLink ? 1u : 0u);
    }
}

}  // namespace
