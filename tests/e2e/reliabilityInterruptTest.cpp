// A job stopped by a signal half-way, and two vum processes on the same files
// at once.
//
// A job is held half-way without a terminal and without /W: it runs with /V
// and a small buffer, and its standard output is a pipe of one page that
// nobody reads, so the trace line after some read or write blocks it while a
// piece (or the whole file of a join) is open. The test then signals it, or
// runs a second vum against its files, and finally drains the pipe to let it
// finish.
#include "e2eCommon.h"
#include "runVum.h"
#include "testFiles.h"
#include "caseNames.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const size_t MIB = 1024 * 1024;

std::string pieceName(unsigned n)
{
    char sz[32];
    std::snprintf(sz, sizeof sz, "pie%05u.vum", n);
    return sz;
}

// A vum process whose standard output fills up and blocks it.
struct HeldVum {
    pid_t pid = -1;
    int fdOut = -1;   // read end of the child's standard output
    std::string out;  // what was drained from it

    // Starts vum in dir and waits until it is blocked on its full output
    // pipe. FALSE when it ended before that.
    bool start(const std::string &dir, const std::vector<std::string> &args)
    {
        int p[2];
        if (pipe2(p, O_CLOEXEC) != 0)
            return false;
        fcntl(p[1], F_SETPIPE_SZ, 4096);
        std::vector<std::string> store{VUM_BINARY};
        store.insert(store.end(), args.begin(), args.end());
        pid = fork();
        if (pid == 0) {
            setsid();
            int fdNull = open("/dev/null", O_RDWR);
            dup2(fdNull, 0);
            dup2(p[1], 1);
            dup2(fdNull, 2);
            if (chdir(dir.c_str()) != 0)
                _exit(126);
            std::vector<char *> argv;
            for (auto &s : store)
                argv.push_back(s.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(p[1]);
        fdOut = p[0];
        // Blocked: the pipe holds nearly a page and the process sleeps.
        for (int i = 0; i < 20000; ++i) {
            int cbQueued = 0;
            ioctl(fdOut, FIONREAD, &cbQueued);
            if (cbQueued > 4096 - 256 && state() == 'S')
                return true;
            int st;
            if (waitpid(pid, &st, WNOHANG) == pid) {
                pid = -1;
                return false;
            }
            usleep(1000);
        }
        return false;
    }

    char state() const
    {
        char szPath[64];
        std::snprintf(szPath, sizeof szPath, "/proc/%d/stat", (int)pid);
        std::string stat = readFile(szPath);
        size_t i = stat.rfind(')');
        return (i != std::string::npos && i + 2 < stat.size()) ? stat[i + 2] : '?';
    }

    // Reads the output to its end and returns the exit status (128 + signal
    // for a killed process).
    int finish()
    {
        char buf[65536];
        ssize_t k;
        while ((k = read(fdOut, buf, sizeof buf)) > 0 || (k < 0 && errno == EINTR))
            if (k > 0)
                out.append(buf, (size_t)k);
        close(fdOut);
        fdOut = -1;
        int st = 0;
        while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {}
        pid = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }

    ~HeldVum()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            finish();
        }
        if (fdOut >= 0)
            close(fdOut);
    }
};

// The file is exactly expect's first bytes, as many as were written: its
// size tells how far the job came (no tail of unwritten zeros).
void expectWrittenPrefix(const std::string &got, const std::string &expect, const std::string &what)
{
    ASSERT_LE(got.size(), expect.size()) << what << " is longer than its bytes";
    ASSERT_TRUE(got == expect.substr(0, got.size())) << what << " is not the start of its bytes";
}

// The highest piece number present in dir.
unsigned lastPiece(const ScratchDir &dir, unsigned cMax)
{
    unsigned n = 0;
    while (n < cMax && fileExists(dir / pieceName(n + 1)))
        ++n;
    return n;
}

class InterruptSplit : public ::testing::TestWithParam<SignalCase> {};

TEST_P(InterruptSplit, FinishedPiecesAndSourceStayIntact)
{
    ScratchDir dir;
    const std::string src = patternBytes(8 * MIB, 3);
    writeFile(dir / "src.bin", src);
    HeldVum vum;
    ASSERT_TRUE(vum.start(dir.path, {"S:1Mi", "src.bin", "/B:0", "/V"}))
        << "the split ended before it could be held";
    unsigned cDone = lastPiece(dir, 8);
    ASSERT_GE(cDone, 1u);
    ASSERT_LT(cDone, 8u) << "the split was not held half-way";
    ASSERT_EQ(kill(vum.pid, GetParam().sig), 0);
    EXPECT_EQ(vum.finish(), 128 + GetParam().sig);

    EXPECT_EQ(readFile(dir / "src.bin"), src);
    for (unsigned n = 1; n < cDone; ++n)
        EXPECT_EQ(readFile(dir / pieceName(n)), src.substr((n - 1) * MIB, MIB)) << pieceName(n);
    expectWrittenPrefix(readFile(dir / pieceName(cDone)), src.substr((cDone - 1) * MIB, MIB),
                        pieceName(cDone));
    EXPECT_FALSE(fileExists(dir / pieceName(cDone + 1)));
}

// A piece, or the whole file of a join, is reserved at its full size when it
// is opened (where that pays, as on ext4); a signal that ends the run gives
// back what lies past the bytes written, and the size stays the bytes
// written.
class InterruptReservation : public ::testing::TestWithParam<SignalCase> {};

TEST_P(InterruptReservation, TheFileWrittenKeepsNoBlocksPastItsBytes)
{
    const std::string src = patternBytes(64 * MIB, 11);
    const struct {
        const char *pszWhat;
        std::vector<std::string> args;
        std::string written;   // the file held half-way
        size_t cbFull;
    } rows[] = {
        {"split", {"S:2", "src.bin", "/B:0", "/V"}, pieceName(1), 32 * MIB},
        {"join", {"J:whole.bin", "/I:8:pie?????.vum", "/B:0", "/V"}, "whole.bin", 64 * MIB},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.pszWhat);
        ScratchDir dir;
        struct statfs sfs;
        ASSERT_EQ(statfs(dir.path.c_str(), &sfs), 0);
        if (sfs.f_type != EXT4_SUPER_MAGIC)
            GTEST_SKIP() << "the scratch directory is not on ext4";
        if (row.written == "whole.bin")
            for (unsigned n = 1; n <= 8; ++n)
                writeFile(dir / pieceName(n), src.substr((n - 1) * 8 * MIB, 8 * MIB));
        else
            writeFile(dir / "src.bin", src);
        HeldVum vum;
        ASSERT_TRUE(vum.start(dir.path, row.args)) << "the job ended before it could be held";
        ASSERT_EQ(kill(vum.pid, GetParam().sig), 0);
        EXPECT_EQ(vum.finish(), 128 + GetParam().sig);

        struct stat st;
        ASSERT_EQ(stat((dir / row.written).c_str(), &st), 0);
        EXPECT_LT(st.st_size, (off_t)row.cbFull) << "the file was not cut short";
        EXPECT_LE((long long)st.st_blocks * 512, (long long)st.st_size + st.st_blksize)
            << "blocks reserved past the bytes written stayed allocated";
        expectWrittenPrefix(readFile(dir / row.written), src.substr(0, row.cbFull), row.written);
    }
}

class InterruptJoin : public ::testing::TestWithParam<SignalCase> {};

TEST_P(InterruptJoin, PiecesStayIntactAndTheWholeFileHasOnlyTheirBytes)
{
    ScratchDir dir;
    const std::string src = patternBytes(8 * MIB, 4);
    for (unsigned n = 1; n <= 8; ++n)
        writeFile(dir / pieceName(n), src.substr((n - 1) * MIB, MIB));
    HeldVum vum;
    ASSERT_TRUE(vum.start(dir.path, {"J:whole.bin", "/I:8:pie?????.vum", "/B:0", "/V"}))
        << "the join ended before it could be held";
    ASSERT_EQ(kill(vum.pid, GetParam().sig), 0);
    EXPECT_EQ(vum.finish(), 128 + GetParam().sig);

    for (unsigned n = 1; n <= 8; ++n)
        EXPECT_EQ(readFile(dir / pieceName(n)), src.substr((n - 1) * MIB, MIB)) << pieceName(n);
    std::string whole = readFile(dir / "whole.bin");
    ASSERT_NE(whole, src) << "the join was not stopped half-way";
    expectWrittenPrefix(whole, src, "whole.bin");
}

const SignalCase kSignals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGKILL, "SIGKILL"}};
std::string signalName(const ::testing::TestParamInfo<SignalCase> &info)
{
    return info.param.name;
}
INSTANTIATE_TEST_SUITE_P(, InterruptSplit, ::testing::ValuesIn(kSignals), signalName);
INSTANTIATE_TEST_SUITE_P(, InterruptJoin, ::testing::ValuesIn(kSignals), signalName);
const SignalCase kEndingSignals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
INSTANTIATE_TEST_SUITE_P(, InterruptReservation, ::testing::ValuesIn(kEndingSignals), signalName);

// While a split writes piece k, a join of pieces 1 to k is refused when it
// reaches piece k, and a join into the split's source is refused at once;
// neither disturbs the split, which then finishes correctly.
TEST(ReliabilityTwoProcesses, JoinOfPiecesBeingWrittenIsRefused)
{
    ScratchDir dir;
    const std::string src = patternBytes(8 * MIB, 5);
    writeFile(dir / "src.bin", src);
    HeldVum split;
    ASSERT_TRUE(split.start(dir.path, {"S:1Mi", "src.bin", "/B:0", "/V"}));
    unsigned k = lastPiece(dir, 8);
    ASSERT_GE(k, 2u) << "the split should be past its first piece";
    ASSERT_LT(k, 8u);

    VumResult join = vum(dir, {"J:back.bin", "/I:" + std::to_string(k) + ":pie?????.vum", "/U"});
    EXPECT_EQ(join.status, 32) << join.err;

    VumResult intoSource = vum(dir, {"J:src.bin", pieceName(1), pieceName(1), "/U"});
    EXPECT_EQ(intoSource.status, 32) << intoSource.err;
    EXPECT_EQ(readFile(dir / "src.bin"), src) << "the refused join touched the source";

    EXPECT_EQ(split.finish(), 0);
    EXPECT_EQ(readFile(dir / "src.bin"), src);
    for (unsigned n = 1; n <= 8; ++n)
        EXPECT_EQ(readFile(dir / pieceName(n)), src.substr((n - 1) * MIB, MIB)) << pieceName(n);
}

// Two splits of different files in one directory, with the same default
// names: the second replaces finished pieces of the first, which then does
// not report success over pieces that join to neither file.
TEST(ReliabilityTwoProcesses, ASplitWhosePiecesAnotherSplitReplacedFails)
{
    ScratchDir dir;
    const std::string src = patternBytes(8 * MIB, 9);
    writeFile(dir / "src.bin", src);
    writeFile(dir / "other.bin", "0123456789");
    HeldVum first;
    ASSERT_TRUE(first.start(dir.path, {"S:512Ki", "src.bin", "/B:0", "/V"}));
    ASSERT_GE(lastPiece(dir, 16), 3u) << "the first split was held too early";

    VumResult second = vum(dir, {"S:2", "other.bin", "/U"});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(readFile(dir / pieceName(1)), "01234");

    EXPECT_EQ(first.finish(), 32);
    EXPECT_NE(first.out.find("Failed to split:\n src.bin\nin 16 pieces"), std::string::npos);
}

// Two joins into one file: the second is refused without truncating or
// writing the file that the first is creating, and the first completes.
TEST(ReliabilityTwoProcesses, SecondJoinIntoTheSameFileIsRefused)
{
    ScratchDir dir;
    const std::string a = patternBytes(8 * MIB, 6);
    const std::string b = patternBytes(2 * MIB, 7);
    for (unsigned n = 1; n <= 8; ++n)
        writeFile(dir / pieceName(n), a.substr((n - 1) * MIB, MIB));
    writeFile(dir / "b.1", b.substr(0, MIB));
    writeFile(dir / "b.2", b.substr(MIB));
    HeldVum first;
    ASSERT_TRUE(first.start(dir.path, {"J:whole.bin", "/I:8:pie?????.vum", "/B:0", "/V"}));

    // The first join is held: the file holds what it wrote so far.
    const std::string held = readFile(dir / "whole.bin");
    ASSERT_GT(held.size(), 0u);
    VumResult second = vum(dir, {"J:whole.bin", "b.1", "b.2", "/U"});
    EXPECT_EQ(second.status, 32) << second.err;
    EXPECT_EQ(readFile(dir / "whole.bin"), held) << "the refused join truncated or wrote the file";

    EXPECT_EQ(first.finish(), 0);
    EXPECT_EQ(readFile(dir / "whole.bin"), a);
    EXPECT_EQ(readFile(dir / "b.1") + readFile(dir / "b.2"), b);
}

// Two splits of the same source at once into the same pieces: the second
// cannot create the piece the first is writing.
TEST(ReliabilityTwoProcesses, SecondSplitIntoTheSamePiecesIsRefused)
{
    ScratchDir dir;
    const std::string src = patternBytes(8 * MIB, 8);
    writeFile(dir / "src.bin", src);
    HeldVum first;
    ASSERT_TRUE(first.start(dir.path, {"S:1Mi", "src.bin", "/B:0", "/V"}));
    unsigned k = lastPiece(dir, 8);
    ASSERT_GE(k, 1u);

    // Pieces before k are closed already: the second split rewrites them
    // with the same bytes and stops at piece k. The first then finds them
    // changed since it wrote them (same bytes, but not its writing) and
    // fails, unless nothing was rewritten.
    VumResult second = vum(dir, {"S:1Mi", "src.bin", "/U"});
    EXPECT_EQ(second.status, 32) << second.err;

    EXPECT_EQ(first.finish(), k > 1 ? 32 : 0);
    for (unsigned n = 1; n <= 8; ++n)
        EXPECT_EQ(readFile(dir / pieceName(n)), src.substr((n - 1) * MIB, MIB)) << pieceName(n);
}

} // namespace
