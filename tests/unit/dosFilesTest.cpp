// The file services on real files: open kinds and their sharing, the initial
// size, the codes of missing names, whole-count reads and writes, sizes.
#include "testFiles.h"
#include "sys/posix/dosCalls.h"
#include "sys/fileOps.h"
#include "caseNames.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

APIRET openKind(const std::string &path, ULONG ulKind, LONGLONG cb, HFILE *phf,
                ULONG *pulAction = nullptr)
{
    ULONG ulAction = 0;
    return DosOpenL(path.c_str(), phf, pulAction ? pulAction : &ulAction, cb, 0, ulKind & 0x13,
                    (ulKind >> 16) & 0x7FFF, nullptr);
}

off_t sizeOf(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

struct SharingCase {
    const char *pszName;
    ULONG ulFirst;
    ULONG ulSecond;
    APIRET rcSecond;
};

void PrintTo(const SharingCase &c, std::ostream *os)
{
    *os << c.pszName;
}

class SysSharing : public testing::TestWithParam<SharingCase> {};

TEST_P(SysSharing, SecondOpenOfOneFile)
{
    const SharingCase &c = GetParam();
    ScratchDir dir;
    std::string path = dir / "shared.bin";
    writeFile(path, "original bytes");

    HFILE hfFirst = -1, hfSecond = -1;
    ASSERT_EQ(openKind(path, c.ulFirst, 0, &hfFirst), 0u);
    std::string before = readFile(path);
    EXPECT_EQ(openKind(path, c.ulSecond, 5, &hfSecond), c.rcSecond);
    if (c.rcSecond == 0) {
        EXPECT_GE(hfSecond, 0);
        EXPECT_EQ(DosClose(hfSecond), 0u);
    } else {
        EXPECT_EQ(hfSecond, -1);
        EXPECT_EQ(readFile(path), before) << "a refused open changed the file";
    }
    EXPECT_EQ(DosClose(hfFirst), 0u);

    // Once the first handle is closed, the second open is granted.
    ASSERT_EQ(openKind(path, c.ulSecond, 5, &hfSecond), 0u);
    EXPECT_EQ(DosClose(hfSecond), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SysSharing,
    testing::Values(SharingCase{"ReadRead", FOPEN_READ, FOPEN_READ, 0},
                    SharingCase{"ReadCreate", FOPEN_READ, FOPEN_CREATE, 32},
                    SharingCase{"ReadCreateExcl", FOPEN_READ, FOPEN_CREATE_EXCL, 32},
                    SharingCase{"CreateRead", FOPEN_CREATE, FOPEN_READ, 32},
                    SharingCase{"CreateCreate", FOPEN_CREATE, FOPEN_CREATE, 32},
                    SharingCase{"CreateExclRead", FOPEN_CREATE_EXCL, FOPEN_READ, 32},
                    SharingCase{"CreateExclCreate", FOPEN_CREATE_EXCL, FOPEN_CREATE, 32}),
    [](const testing::TestParamInfo<SharingCase> &tpi) { return std::string(tpi.param.pszName); });

TEST(SysFiles, RefusedCreateKeepsTheBytesOfAReadFile)
{
    ScratchDir dir;
    std::string path = dir / "source.bin";
    std::string bytes = patternBytes(10000);
    writeFile(path, bytes);
    HFILE hfRead = -1, hfCreate = -1;
    ASSERT_EQ(openKind(path, FOPEN_READ, 0, &hfRead), 0u);
    EXPECT_EQ(openKind(path, FOPEN_CREATE_EXCL, 0, &hfCreate), 32u);
    EXPECT_EQ(openKind(path, FOPEN_CREATE, 0, &hfCreate), 32u);
    EXPECT_EQ(readFile(path), bytes);
    DosClose(hfRead);
}

TEST(SysFiles, CreateGivesTheInitialSizeAndTellsTheAction)
{
    ScratchDir dir;
    std::string path = dir / "piece.vum";
    HFILE hf = -1;
    ULONG ulAction = 0;
    ASSERT_EQ(openKind(path, FOPEN_CREATE_EXCL, 100000, &hf, &ulAction), 0u);
    EXPECT_EQ(ulAction, 2u);  // created
    EXPECT_EQ(sizeOf(path), 100000);
    EXPECT_EQ(fcntl(hf, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    const char abData[] = "head";
    ULONG cb = 0;
    ASSERT_EQ(DosWrite(hf, abData, 4, &cb), 0u);
    DosClose(hf);
    std::string content = readFile(path);
    ASSERT_EQ(content.size(), 100000u);
    EXPECT_EQ(content.substr(0, 4), "head");
    EXPECT_EQ(content.find_first_not_of('\0', 4), std::string::npos);

    // Replacing an existing file empties it first, then sizes it anew.
    ASSERT_EQ(openKind(path, FOPEN_CREATE, 10, &hf, &ulAction), 0u);
    EXPECT_EQ(ulAction, 3u);  // replaced
    DosClose(hf);
    EXPECT_EQ(readFile(path), std::string(10, '\0'));

    ASSERT_EQ(openKind(path, FOPEN_READ, 0, &hf, &ulAction), 0u);
    EXPECT_EQ(ulAction, 1u);  // existed
    DosClose(hf);
}

// A piece name that is a link to a file not yet there: the file is made where
// the link points; a link into a missing directory is a missing path.
TEST(SysFiles, CreateThroughALinkWithoutTarget)
{
    ScratchDir dir;
    ASSERT_EQ(symlink("target.bin", (dir / "piece.vum").c_str()), 0);
    ASSERT_EQ(symlink("nodir/target.bin", (dir / "astray.vum").c_str()), 0);
    HFILE hf = -1;
    ULONG ulAction = 0;
    ASSERT_EQ(openKind(dir / "piece.vum", FOPEN_CREATE_EXCL, 7, &hf, &ulAction), 0u);
    EXPECT_EQ(ulAction, 2u);  // created
    DosClose(hf);
    EXPECT_EQ(sizeOf(dir / "target.bin"), 7);
    EXPECT_EQ(openKind(dir / "astray.vum", FOPEN_CREATE, 0, &hf), (APIRET)ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(openKind(dir / "astray.vum", FOPEN_READ, 0, &hf), (APIRET)ERROR_OPEN_FAILED);
}

// With the standard handles closed, a file still gets a handle above them,
// so that messages to standard output cannot land in a piece.
TEST(SysFiles, FilesNeverTakeTheStandardHandles)
{
    ScratchDir dir;
    std::string path = dir / "p.vum";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(0);
        close(1);
        close(2);
        HFILE hf = -1;
        if (openKind(path, FOPEN_CREATE_EXCL, 0, &hf) != 0)
            _exit(10);
        if (hf <= 2 || fcntl(0, F_GETFD) != -1 || (fcntl(hf, F_GETFD) & FD_CLOEXEC) == 0)
            _exit(11);
        // The lock went with the handle.
        HFILE hfOther = -1;
        if (openKind(path, FOPEN_READ, 0, &hfOther) != 32)
            _exit(12);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "step failed in the child (10 + step)";
}

TEST(SysFiles, OpenFailureCodes)
{
    ScratchDir dir;
    writeFile(dir / "plain.txt", "x");
    mkdir((dir / "sub").c_str(), 0777);
    const struct {
        std::string path;
        ULONG ulKind;
        APIRET rc;
    } table[] = {
        {dir / "missing.bin", FOPEN_READ, 110},
        {dir / "nodir/missing.bin", FOPEN_READ, 3},
        {dir / "nodir/new.bin", FOPEN_CREATE, 3},
        {dir / "nodir/new.bin", FOPEN_CREATE_EXCL, 3},
        {dir / "plain.txt/inner", FOPEN_READ, 3},
        {dir / "plain.txt/inner", FOPEN_CREATE, 3},
        {dir / "sub", FOPEN_READ, 5},
        {dir / "sub", FOPEN_CREATE, 5},
        {dir / "sub", FOPEN_CREATE_EXCL, 5},
        {dir / std::string(5000, 'n'), FOPEN_READ, 206},
        {dir / std::string(300, 'n'), FOPEN_CREATE, 206},
    };
    for (const auto &row : table) {
        HFILE hf = 7;
        EXPECT_EQ(openKind(row.path, row.ulKind, 0, &hf), row.rc) << row.path.substr(0, 80);
        EXPECT_EQ(hf, -1);
    }
    EXPECT_FALSE(fileExists(dir / "nodir"));
}

TEST(SysFiles, BackslashPathsLandInSubdirectories)
{
    ScratchDir dir;
    mkdir((dir / "out").c_str(), 0777);
    std::string pathBack = dir.path + "\\out\\p00001.vum";
    for (char &ch : pathBack)
        if (ch == '/')
            ch = '\\';
    HFILE hf = -1;
    ASSERT_EQ(openKind(pathBack, FOPEN_CREATE_EXCL, 3, &hf), 0u);
    DosClose(hf);
    EXPECT_EQ(sizeOf(dir / "out/p00001.vum"), 3);

    FILESTATUS3L fs;
    ASSERT_EQ(DosQueryPathInfo(pathBack.c_str(), FIL_STANDARDL, &fs, sizeof fs), 0u);
    EXPECT_EQ(fs.cbFile, 3);
}

TEST(SysFiles, ReadGathersShortCountsUntilTheEnd)
{
    int afd[2];
    ASSERT_EQ(pipe(afd), 0);
    std::string bytes = patternBytes(3000);
    std::thread writer([&] {
        for (int i = 0; i < 3; ++i) {
            ssize_t cb = write(afd[1], bytes.data() + i * 1000, 1000);
            (void)cb;
            usleep(2000);
        }
        close(afd[1]);
    });
    std::string got(4000, '\0');
    ULONG cb = 0;
    EXPECT_EQ(DosRead(afd[0], &got[0], 2500, &cb), 0u);
    EXPECT_EQ(cb, 2500u);
    // The rest is shorter than asked: the end of the data.
    EXPECT_EQ(DosRead(afd[0], &got[2500], 1500, &cb), 0u);
    EXPECT_EQ(cb, 500u);
    EXPECT_EQ(DosRead(afd[0], &got[3000], 100, &cb), 0u);
    EXPECT_EQ(cb, 0u);
    writer.join();
    close(afd[0]);
    EXPECT_EQ(got.substr(0, 3000), bytes);
}

TEST(SysFiles, BadHandles)
{
    char ab[4];
    ULONG cb = 9;
    FILESTATUS3L fs;
    EXPECT_EQ(DosRead(-1, ab, sizeof ab, &cb), 6u);
    EXPECT_EQ(cb, 0u);
    EXPECT_EQ(DosWrite(-1, ab, sizeof ab, &cb), 6u);
    EXPECT_EQ(DosQueryFileInfo(-1, FIL_STANDARDL, &fs, sizeof fs), 6u);
    EXPECT_EQ(DosClose(-1), 6u);
}

// In a child with a file size limit of 1000 bytes: a write of 4096 bytes
// stores 1000 and succeeds with that count; the next stores nothing: 112.
TEST(SysFiles, WriteOnAFullMediumGivesTheCountStoredThenDiskFull)
{
    ScratchDir dir;
    std::string path = dir / "limited.bin";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl = {1000, 1000};
        if (setrlimit(RLIMIT_FSIZE, &rl) != 0)
            _exit(10);
        HFILE hf = -1;
        if (openKind(path, FOPEN_CREATE_EXCL, 0, &hf) != 0)
            _exit(11);
        std::string bytes = patternBytes(4096);
        ULONG cb = 0;
        if (DosWrite(hf, bytes.data(), 4096, &cb) != 0)
            _exit(12);
        if (cb != 1000)
            _exit(13);
        if (DosWrite(hf, bytes.data(), 10, &cb) != 112 || cb != 0)
            _exit(14);
        // The initial size is refused as well, and the open fails.
        HFILE hf2 = -1;
        if (openKind(path + "2", FOPEN_CREATE_EXCL, 5000, &hf2) != 112 || hf2 != -1)
            _exit(15);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "step failed in the child (10 + step)";
    EXPECT_EQ(readFile(path), patternBytes(4096).substr(0, 1000));
    EXPECT_EQ(sizeOf(path + "2"), 0) << "a refused initial size must keep no blocks";
}

TEST(SysFiles, SizeQueries)
{
    ScratchDir dir;
    writeFile(dir / "f.bin", patternBytes(1234));
    mkdir((dir / "sub").c_str(), 0777);
    const struct {
        std::string path;
        APIRET rc;
        LONGLONG cb;
    } table[] = {
        {dir / "f.bin", 0, 1234},
        {dir / "sub", 0, 0},
        {dir / "missing", 2, 0},
        {dir / "nodir/missing", 3, 0},
        {dir / "f.bin/x", 3, 0},
    };
    for (const auto &row : table) {
        FILESTATUS3L fs = {};
        EXPECT_EQ(DosQueryPathInfo(row.path.c_str(), FIL_STANDARDL, &fs, sizeof fs), row.rc)
            << row.path;
        if (row.rc == 0) {
            EXPECT_EQ(fs.cbFile, row.cb) << row.path;
        }
    }
    FILESTATUS3L fs;
    EXPECT_EQ(DosQueryPathInfo((dir / "f.bin").c_str(), FIL_STANDARDL, &fs, sizeof fs - 1), 87u);
    EXPECT_EQ(DosQueryPathInfo((dir / "f.bin").c_str(), 1, &fs, sizeof fs), 87u);

    HFILE hf = -1;
    ASSERT_EQ(openKind(dir / "f.bin", FOPEN_READ, 0, &hf), 0u);
    ASSERT_EQ(DosQueryFileInfo(hf, FIL_STANDARDL, &fs, sizeof fs), 0u);
    EXPECT_EQ(fs.cbFile, 1234);
    DosClose(hf);
}

TEST(SysFiles, FileIdentity)
{
    ScratchDir dir;
    writeFile(dir / "a", "1");
    writeFile(dir / "b", "1");
    ASSERT_EQ(link((dir / "a").c_str(), (dir / "a2").c_str()), 0);
    ULONGLONG devA, inoA, devA2, inoA2, devB, inoB;
    ASSERT_EQ(DosQueryFileId((dir / "a").c_str(), &devA, &inoA), 0u);
    ASSERT_EQ(DosQueryFileId((dir / "a2").c_str(), &devA2, &inoA2), 0u);
    ASSERT_EQ(DosQueryFileId((dir / "b").c_str(), &devB, &inoB), 0u);
    EXPECT_TRUE(devA == devA2 && inoA == inoA2);
    EXPECT_FALSE(devA == devB && inoA == inoB);
    EXPECT_EQ(DosQueryFileId((dir / "none").c_str(), &devB, &inoB), 2u);
    EXPECT_EQ(DosQueryFileId((dir / "no/none").c_str(), &devB, &inoB), 3u);
}

} // namespace
