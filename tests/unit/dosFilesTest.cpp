// The file services on real files: open kinds and their sharing, the initial
// size, the codes of missing names, whole-count reads and writes, sizes.
#include "testFiles.h"
#include "sys/dosCalls.h"
#include "sys/posix/dosPosix.h"
#include "logged/fileOps.h"
#include "caseNames.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/magic.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

// The initial size is reserved, never given as the file's size: the size is
// always the bytes really written, so a job cut short leaves a short file.
TEST(SysFiles, CreateReservesTheSizeKeepsTheWrittenSizeAndTellsTheAction)
{
    ScratchDir dir;
    std::string path = dir / "piece.vum";
    HFILE hf = -1;
    ULONG ulAction = 0;
    ASSERT_EQ(openKind(path, FOPEN_CREATE_EXCL, 100000, &hf, &ulAction), 0u);
    EXPECT_EQ(ulAction, 2u);  // created
    EXPECT_EQ(sizeOf(path), 0);
    EXPECT_EQ(fcntl(hf, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    const char abData[] = "head";
    ULONG cb = 0;
    ASSERT_EQ(DosWrite(hf, abData, 4, &cb), 0u);
    DosClose(hf);
    EXPECT_EQ(readFile(path), "head");

    // Replacing an existing file empties it; the new reservation gives it no size.
    ASSERT_EQ(openKind(path, FOPEN_CREATE, 10, &hf, &ulAction), 0u);
    EXPECT_EQ(ulAction, 3u);  // replaced
    DosClose(hf);
    EXPECT_EQ(readFile(path), "");

    ASSERT_EQ(openKind(path, FOPEN_READ, 0, &hf, &ulAction), 0u);
    EXPECT_EQ(ulAction, 1u);  // existed
    DosClose(hf);
}

// Where the reservation of a new file's size pays: not on a tmpfs (it
// zeroes pages that the copy then fills), nor where copies share extents
// (btrfs, XFS: the blocks reserved are given back), nor for a file below
// 4 MiB anywhere (the call costs more than it spares); everywhere else it
// is made, as on ext4.
TEST(SysFiles, TheReservationIsMadeWhereItPays)
{
    const struct {
        ULONGLONG fType;
        BOOL fPays;
    } rows[] = {
        {TMPFS_MAGIC, FALSE},    {BTRFS_SUPER_MAGIC, FALSE}, {XFS_SUPER_MAGIC, FALSE},
        {EXT4_SUPER_MAGIC, TRUE}, {MSDOS_SUPER_MAGIC, TRUE},  {NFS_SUPER_MAGIC, TRUE},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.fType);
        EXPECT_FALSE(reservationPays(row.fType, 1));
        EXPECT_FALSE(reservationPays(row.fType, (4 << 20) - 1));
        EXPECT_EQ(reservationPays(row.fType, 4 << 20), row.fPays);
        EXPECT_EQ(reservationPays(row.fType, 1LL << 40), row.fPays);
    }
}

// A directory of a tmpfs, where one is mounted for every user; "" if none.
std::string tmpfsDir()
{
    struct statfs sfs;
    if (statfs("/dev/shm", &sfs) == 0 && sfs.f_type == TMPFS_MAGIC && access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    return "";
}

// The open measures the free room first: a file larger than the room fails
// the open with a full disk, is left empty and keeps no blocks, and the disk
// is never filled by a reservation that cannot succeed (other writers on it
// would meet a full disk meanwhile). A file that fits is reserved where that
// pays (the scratch directory's file system, ext4 say) and made without a
// block where it does not (a tmpfs, where one is mounted at /dev/shm).
TEST(SysFiles, AFileTooLargeForTheRoomFailsItsOpenWithOrWithoutAReservation)
{
    ScratchDir scratch;
    std::vector<std::string> dirs = {scratch.path};
    std::string shm = tmpfsDir();
    if (!shm.empty())
        dirs.push_back(shm);
    for (const std::string &dirPath : dirs) {
        SCOPED_TRACE(dirPath);
        struct statfs sfs;
        ASSERT_EQ(statfs(dirPath.c_str(), &sfs), 0);
        BOOL fReserves = reservationPays((ULONGLONG)sfs.f_type, 4 << 20);
        std::string path = dirPath + "/vum-reserve-" + std::to_string(getpid()) + ".bin";
        unlink(path.c_str());
        HFILE hf = -1;
        ASSERT_EQ(openKind(path, FOPEN_CREATE_EXCL, 4 << 20, &hf), 0u);
        struct stat st;
        ASSERT_EQ(fstat(hf, &st), 0);
        EXPECT_EQ(st.st_size, 0);
        if (!fReserves) {
            EXPECT_EQ(st.st_blocks, 0) << "reserved where it does not pay";
        } else if (st.st_blocks != 0) {
            EXPECT_GE((long long)st.st_blocks * 512, 4LL << 20);
        }
        DosClose(hf);

        // Far more than the room there is, whatever the disk: a full disk.
        long long cbTooMuch = (long long)sfs.f_blocks * (long long)sfs.f_bsize + (1LL << 40);
        writeFile(path, "old bytes");
        hf = -1;
        EXPECT_EQ(openKind(path, FOPEN_CREATE, cbTooMuch, &hf), 112u);
        EXPECT_EQ(hf, -1);
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 0);
        EXPECT_EQ(st.st_blocks, 0);
        unlink(path.c_str());
    }
}

// A FIFO or a device in any open kind is refused at once with 5, never
// waited on, and a FIFO that has a reader is not written either. Each open
// runs in a child under an alarm, so that a hang fails the test.
TEST(SysFiles, SpecialFilesAreRefusedAtOnce)
{
    ScratchDir dir;
    std::string fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    int fdReader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fdReader, 0);
    const struct {
        std::string path;
        ULONG ulKind;
        bool fReader;   // a reader holds the FIFO open
    } rows[] = {
        {fifo, FOPEN_READ, false},        {fifo, FOPEN_CREATE, false},
        {fifo, FOPEN_CREATE_EXCL, false}, {fifo, FOPEN_CREATE, true},
        {"/dev/null", FOPEN_READ, false}, {"/dev/null", FOPEN_CREATE, false},
    };
    for (const auto &row : rows) {
        if (!row.fReader) {
            close(fdReader);
            fdReader = -1;
        } else if (fdReader < 0) {
            fdReader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        }
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            alarm(10);
            HFILE hf = -1;
            APIRET rc = openKind(row.path, row.ulKind, 100, &hf);
            _exit(rc == 5 && hf == -1 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << row.path << " kind " << std::hex << row.ulKind << (row.fReader ? " with a reader" : "")
            << (WIFSIGNALED(status) ? ": the open hung" : ": not refused with 5");
    }
    if (fdReader >= 0) {
        char ch;
        EXPECT_EQ(read(fdReader, &ch, 1), 0) << "something was written into the FIFO";
        close(fdReader);
    }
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
    ULONG cb = 0;
    EXPECT_EQ(DosWrite(hf, "1234567", 7, &cb), 0u);
    DosClose(hf);
    EXPECT_EQ(readFile(dir / "target.bin"), "1234567");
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
    ULONG cb = 0;
    EXPECT_EQ(DosWrite(hf, "abc", 3, &cb), 0u);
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
        // A reservation beyond the limit changes no size, so the open
        // succeeds and the write that meets the limit fails.
        HFILE hf2 = -1;
        if (openKind(path + "2", FOPEN_CREATE_EXCL, 5000, &hf2) != 0)
            _exit(15);
        if (DosWrite(hf2, bytes.data(), 4096, &cb) != 0 || cb != 1000)
            _exit(16);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "step failed in the child (10 + step)";
    EXPECT_EQ(readFile(path), patternBytes(4096).substr(0, 1000));
    EXPECT_EQ(sizeOf(path + "2"), 1000);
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

// The open of a read handle looks at the file once: the first size query of
// that handle is what the open found, later ones look anew; the look is
// never that of another file, not even on the same handle number.
TEST(SysFiles, AReadHandleIsMeasuredByItsOpen)
{
    ScratchDir dir;
    writeFile(dir / "a.bin", patternBytes(1000));
    writeFile(dir / "b.bin", patternBytes(700));
    auto sizeOfHandle = [](HFILE hf) {
        FILESTATUS3L fs = {};
        return DosQueryFileInfo(hf, FIL_STANDARDL, &fs, sizeof fs) == 0 ? fs.cbFile : -1;
    };
    auto grow = [&dir](const char *pszName) {
        int fd = open((dir / pszName).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "12345", 5), 5);
        close(fd);
    };
    HFILE hfA = -1;
    ASSERT_EQ(openKind(dir / "a.bin", FOPEN_READ, 0, &hfA), 0u);
    grow("a.bin");
    EXPECT_EQ(sizeOfHandle(hfA), 1000);
    EXPECT_EQ(sizeOfHandle(hfA), 1005);
    ASSERT_EQ(DosClose(hfA), 0u);

    // Closed before its query, then another file on the same number.
    ASSERT_EQ(openKind(dir / "a.bin", FOPEN_READ, 0, &hfA), 0u);
    ASSERT_EQ(DosClose(hfA), 0u);
    HFILE hfB = -1;
    ASSERT_EQ(openKind(dir / "b.bin", FOPEN_READ, 0, &hfB), 0u);
    EXPECT_EQ(sizeOfHandle(hfB), 700);
    DosClose(hfB);

    // Another open in between: the first handle is looked at anew.
    ASSERT_EQ(openKind(dir / "a.bin", FOPEN_READ, 0, &hfA), 0u);
    ASSERT_EQ(openKind(dir / "b.bin", FOPEN_READ, 0, &hfB), 0u);
    grow("a.bin");
    grow("b.bin");
    EXPECT_EQ(sizeOfHandle(hfA), 1010);
    EXPECT_EQ(sizeOfHandle(hfB), 700);
    EXPECT_EQ(sizeOfHandle(hfB), 705);
    DosClose(hfA);
    DosClose(hfB);
}

TEST(SysFiles, FileIdentity)
{
    ScratchDir dir;
    writeFile(dir / "a", "1");
    writeFile(dir / "b", "1");
    ASSERT_EQ(link((dir / "a").c_str(), (dir / "a2").c_str()), 0);
    FILEID idA, idA2, idB;
    ASSERT_EQ(DosQueryFileId((dir / "a").c_str(), &idA), 0u);
    ASSERT_EQ(DosQueryFileId((dir / "a2").c_str(), &idA2), 0u);
    ASSERT_EQ(DosQueryFileId((dir / "b").c_str(), &idB), 0u);
    EXPECT_TRUE(idA.ullDevice == idA2.ullDevice && idA.ullInode == idA2.ullInode);
    EXPECT_FALSE(idA.ullDevice == idB.ullDevice && idA.ullInode == idB.ullInode);
    EXPECT_EQ(DosQueryFileId((dir / "none").c_str(), &idB), 2u);
    EXPECT_EQ(DosQueryFileId((dir / "no/none").c_str(), &idB), 3u);
}

// The handle's identity is the name's, with the size and the modification
// time that a later write changes.
TEST(SysFiles, HandleIdentityFollowsWrites)
{
    ScratchDir dir;
    HFILE hf = -1;
    ASSERT_EQ(openKind(dir / "f", FOPEN_CREATE, 0, &hf), 0u);
    FILEID idHandle, idName;
    ASSERT_EQ(DosQueryHandleId(hf, &idHandle), 0u);
    ASSERT_EQ(DosQueryFileId((dir / "f").c_str(), &idName), 0u);
    EXPECT_EQ(memcmp(&idHandle, &idName, sizeof idHandle), 0);
    ULONG cb = 0;
    struct timespec ts = {0, 2000000};
    nanosleep(&ts, nullptr);
    ASSERT_EQ(DosWrite(hf, "abc", 3, &cb), 0u);
    FILEID idAfter;
    ASSERT_EQ(DosQueryHandleId(hf, &idAfter), 0u);
    EXPECT_EQ(idAfter.cbFile, 3);
    EXPECT_EQ(idAfter.ullInode, idHandle.ullInode);
    EXPECT_NE(idAfter.nsModified, idHandle.nsModified);
    EXPECT_EQ(DosResetBuffer(hf), 0u);
    DosClose(hf);
    EXPECT_EQ(DosQueryHandleId(hf, &idAfter), 6u);
    EXPECT_EQ(DosResetBuffer(hf), 6u);
}

TEST(SysFiles, DirectoryFlushOfANameFindsItsDirectory)
{
    ScratchDir dir;
    mkdir((dir / "sub").c_str(), 0777);
    EXPECT_EQ(DosResetDirBuffer((dir / "sub/piece.vum").c_str()), 0u);
    EXPECT_EQ(DosResetDirBuffer((dir / "sub\\piece.vum").c_str()), 0u);
    EXPECT_EQ(DosResetDirBuffer("piece.vum"), 0u);   // the current directory
    EXPECT_EQ(DosResetDirBuffer((dir / "none/piece.vum").c_str()), 3u);
}

} // namespace
