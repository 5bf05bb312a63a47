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

class PieceCalls : public testing::Test {
protected:
    ScratchDir dir;

    void SetUp() override
    {
        if (access("/usr/bin/strace", X_OK) != 0)
            GTEST_SKIP() << "strace is not installed";
    }

    // Runs vum under strace in dir; the trace of the calls named.
    std::string traced(const std::vector<std::string> &vumArgs) { return tracedIn(dir.path, vumArgs); }

    std::string tracedIn(const std::string &cwd, const std::vector<std::string> &vumArgs)
    {
        std::vector<std::string> args = {"-y", "-o", dir / "trace.txt",
                                         "-e", "trace=openat,ftruncate,fstat,newfstatat,fallocate,"
                                               "fstatfs,copy_file_range",
                                         VUM_BINARY};
        args.insert(args.end(), vumArgs.begin(), vumArgs.end());
        // The leak check of a sanitized build cannot run under a tracer.
        VumResult r = runVum({args, cwd, {"ASAN_OPTIONS=detect_leaks=0"}, {}, "", "/usr/bin/strace"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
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
// room measured (fstatfs) by its open.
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
            EXPECT_EQ(callsOn(trace, "fstatfs", f.pszFile).size(), 1u) << trace;
        }
        EXPECT_EQ(readFile(place.first + "/whole.bin"), source);
    }
}

}  // namespace
