// The memory, system value, environment, priority, module name and free
// space services on the real system.
#include "testFiles.h"
#include "sys/posix/dosCalls.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

size_t pageSize()
{
    return (size_t)sysconf(_SC_PAGESIZE);
}

// msync fails on a range that is not mapped, which makes it a probe that never touches the memory.
// The address must be page aligned, since an unaligned one fails too and would look unmapped.
bool isMapped(const void *pv)
{
    return msync(const_cast<void *>(pv), pageSize(), MS_ASYNC) == 0;
}

// Runs fn in a child process; its result is the child's exit status.
int inChild(int (*fn)())
{
    // Limits, priority and user id changed by fn stay in the child and cannot disturb the tests
    // that run later.
    pid_t pid = fork();
    // _exit skips the exit handlers and the flushing of stdio buffers, so the child does not write
    // the parent's pending output a second time.
    if (pid == 0)
        _exit(fn());
    int status = 0;
    // An exit status lies between 0 and 255, so -1 cannot be mistaken for one. It also covers a
    // child killed by a signal.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST(SysMemory, BlocksArePageAlignedWritableAndUnmappedWhole)
{
    // With 4096-byte pages these are a single byte, exactly one page, one byte more than a page,
    // and a block of many pages.
    const ULONG acb[] = {1, 4096, 4097, 3 << 20};
    const ULONG aflags[] = {0x13, 0x413, 0x53};
    for (ULONG cb : acb) {
        for (ULONG fl : aflags) {
            PVOID pv = nullptr;
            ASSERT_EQ(DosAllocMem(&pv, cb, fl), 0u) << cb << " " << fl;
            ASSERT_NE(pv, nullptr);
            EXPECT_EQ((uintptr_t)pv % pageSize(), 0u);
            memset(pv, 0xA5, cb);
            // Start of the page holding the block's last byte. With 4096-byte pages, cb 4096 gives
            // offset 0 and cb 4097 gives offset 4096.
            char *pchLastPage = (char *)pv + (cb - 1) / pageSize() * pageSize();
            ASSERT_EQ(DosFreeMem(pv), 0u);
            // Probe straight after the free: a new mapping made in between could land on the same
            // address.
            EXPECT_FALSE(isMapped(pv));
            EXPECT_FALSE(isMapped(pchLastPage));
        }
    }
}

TEST(SysMemory, RefusedRequests)
{
    // A non-null start value shows that the refused request clears the pointer.
    PVOID pv = (PVOID)1;
    EXPECT_EQ(DosAllocMem(&pv, 0, 0x13), 87u);
    EXPECT_EQ(pv, nullptr);
    EXPECT_EQ(DosAllocMem(&pv, 100, 0x10013), 87u);
    EXPECT_EQ(DosFreeMem(nullptr), 87u);

    // An address inside a block is not a block.
    ASSERT_EQ(DosAllocMem(&pv, 2 * (ULONG)pageSize(), 0x13), 0u);
    char *pch = (char *)pv;
    EXPECT_EQ(DosFreeMem(pch + 1), 87u);
    // This address is page aligned, so checking alignment alone would not refuse it; the service
    // has to know where blocks begin.
    EXPECT_EQ(DosFreeMem(pch + pageSize()), 87u);
    // The refused calls must leave the block whole, including its second page.
    EXPECT_TRUE(isMapped(pch + pageSize()));
    EXPECT_EQ(DosFreeMem(pv), 0u);
}

TEST(SysMemory, SystemValues)
{
    ULONG ul = 0;
    EXPECT_EQ(DosQuerySysInfo(QSV_VIRTUALADDRESSLIMIT, QSV_VIRTUALADDRESSLIMIT, &ul, sizeof ul), 0u);
    ULONG ulLow = 0, ulHigh = 0;
    ASSERT_EQ(DosQuerySysInfo(QSV_MAXPRMEM, QSV_MAXPRMEM, &ulLow, sizeof ulLow), 0u);
    ASSERT_EQ(DosQuerySysInfo(QSV_MAXHPRMEM, QSV_MAXHPRMEM, &ulHigh, sizeof ulHigh), 0u);
    EXPECT_GT(ulLow, 0u);
    EXPECT_GT(ulHigh, 0u);
    // A buffer one byte too short for a ULONG is refused.
    EXPECT_EQ(DosQuerySysInfo(QSV_MAXPRMEM, QSV_MAXPRMEM, &ul, sizeof ul - 1), 87u);
    // Here the first index of the range lies after the last, which is refused as well.
    EXPECT_EQ(DosQuerySysInfo(QSV_MAXHPRMEM, QSV_MAXPRMEM, &ul, sizeof ul), 87u);
}

// Under an address space limit of the current size plus 256 MiB, the memory
// the process can still map is at most those 256 MiB.
int queryUnderAddressLimit()
{
    // The first field of statm is the total size of the address space, counted in pages.
    unsigned long long cPages = 0;
    FILE *pf = fopen("/proc/self/statm", "r");
    if (!pf || fscanf(pf, "%llu", &cPages) != 1)
        return 10;
    fclose(pf);
    unsigned long long cbLimit = cPages * pageSize() + (256ull << 20);
    // Both the soft and the hard limit are lowered. An unprivileged process cannot raise the hard
    // one again, so this must run in a child.
    struct rlimit rl = {cbLimit, cbLimit};
    if (setrlimit(RLIMIT_AS, &rl) != 0)
        return 11;
    ULONG ul = 0;
    if (DosQuerySysInfo(QSV_MAXPRMEM, QSV_MAXPRMEM, &ul, sizeof ul) != 0)
        return 12;
    // The lower bound leaves 64 MiB for what the process maps itself after its size was read and
    // for what the service cannot count as usable.
    if (ul > (256u << 20) || ul < (192u << 20))
        return 13;
    return 0;
}

TEST(SysMemory, AddressSpaceLimitShrinksTheMappableMemory)
{
    ULONG ul = 0;
    ASSERT_EQ(DosQuerySysInfo(QSV_MAXPRMEM, QSV_MAXPRMEM, &ul, sizeof ul), 0u);
    // With less memory than this, the machine and not the limit could decide the answer, and the
    // lower bound of 192 MiB might fail.
    if (ul < (256u << 20))
        GTEST_SKIP() << "less than 256 MiB available on this machine";
    EXPECT_EQ(inChild(queryUnderAddressLimit), 0) << "step failed in the child (10 + step)";
}

TEST(SysEnvironment, ScanEnv)
{
    setenv("VUM_SYS_TEST_VALUE", "some\\dir", 1);
    PCSZ psz = nullptr;
    ASSERT_EQ(DosScanEnv("VUM_SYS_TEST_VALUE", &psz), 0u);
    EXPECT_STREQ(psz, "some\\dir");
    unsetenv("VUM_SYS_TEST_VALUE");
    EXPECT_EQ(DosScanEnv("VUM_SYS_TEST_VALUE", &psz), 203u);
}

int lowerThenRaise()
{
    if (DosSetPriority(PRTYS_PROCESS, PRTYC_IDLETIME, 0, 0) != 0)
        return 10;
    errno = 0;
    // 19 is the weakest nice value, so any later change of class has to be a raise.
    if (getpriority(PRIO_PROCESS, 0) != 19)
        return 11;
    if (DosSetPriority(PRTYS_PROCESS, 99, 0, 0) != 87)
        return 12;
    APIRET rc = DosSetPriority(PRTYS_PROCESS, PRTYC_FOREGROUNDSERVER, 0, 0);
    // Root may raise the priority, so both outcomes are tried: first the raise to -10, then the
    // refusal. The process must go back to 19 before setuid, because it gives up root for good and
    // the last call has to be a real raise.
    if (geteuid() == 0) {
        if (rc != 0 || getpriority(PRIO_PROCESS, 0) != -10)
            return 13;
        // Without the privilege, raising from 19 is refused with 5.
        if (DosSetPriority(PRTYS_PROCESS, PRTYC_IDLETIME, 0, 0) != 0 || setuid(65534) != 0)
            return 14;
        if (DosSetPriority(PRTYS_PROCESS, PRTYC_FOREGROUNDSERVER, 0, 0) != 5)
            return 15;
    } else if (rc != 5) {
        return 16;
    }
    return 0;
}

TEST(SysPriority, IdleTimeLowersForegroundServerRaises)
{
    EXPECT_EQ(inChild(lowerThenRaise), 0) << "step failed in the child (10 + step)";
}

TEST(SysModule, NameIsTheRunningExecutable)
{
    char sz[CCHMAXPATH];
    ASSERT_EQ(DosQueryModuleName(0, sizeof sz, sz), 0u);
    std::string path = sz;
    ASSERT_EQ(path[0], '/');
    // The expected name is that of the test program, so renaming the executable means changing it
    // here.
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "vum_unit_tests");
    struct stat st;
    EXPECT_EQ(stat(sz, &st), 0);

    char szSmall[8];
    // Filling the buffer first shows that the empty string is written by the failing call.
    memset(szSmall, 'x', sizeof szSmall);
    EXPECT_NE(DosQueryModuleName(0, sizeof szSmall, szSmall), 0u);
    EXPECT_STREQ(szSmall, "");
}

struct FreeSpace {
    APIRET rc;
    FSALLOCATE fsa;
    unsigned long long cbFree() const
    {
        return (unsigned long long)fsa.cbSector * fsa.cSectorUnit * fsa.cUnitAvail;
    }
};

FreeSpace queryFs(const char *pszDir)
{
    FreeSpace fs;
    // Zeroing the record gives a failed query defined contents, with cbFree() at 0 unless the
    // service stores something.
    memset(&fs.fsa, 0, sizeof fs.fsa);
    fs.rc = DosQueryFSInfo(pszDir, FSIL_ALLOC, &fs.fsa, sizeof fs.fsa);
    return fs;
}

TEST(SysDisk, CurrentDiskIsC)
{
    ULONG ulDisk = 0, ulMap = 0;
    ASSERT_EQ(DosQueryCurrentDisk(&ulDisk, &ulMap), 0u);
    // Disks are numbered from 1 for A, so C is 3. In the map A is bit 0, which puts C at bit 2,
    // value 4.
    EXPECT_EQ(ulDisk, 3u);
    EXPECT_EQ(ulMap & 4u, 4u);
}

TEST(SysDisk, FreeSpaceOfADirectoryAndOfItsMissingChildren)
{
    ScratchDir dir;
    writeFile(dir / "file.txt", "x");
    struct statvfs vfs;
    ASSERT_EQ(statvfs(dir.path.c_str(), &vfs), 0);
    unsigned long long cbExpected = (unsigned long long)vfs.f_frsize * vfs.f_bavail;
    // Other tests may write meanwhile: allow for that.
    unsigned long long cbSlack = cbExpected / 100 + (64ull << 20);

    std::string back = dir.path + "\\not\\there\\yet";
    // The last path goes on below a regular file, so the search for an existing parent must get
    // past that case too.
    std::string paths[] = {dir.path, dir / "not/there/yet", back, dir / "file.txt/sub"};
    for (const std::string &path : paths) {
        FreeSpace fs = queryFs(path.c_str());
        ASSERT_EQ(fs.rc, 0u) << path;
        // The sector size is a USHORT; larger fragments are split into several sectors and would
        // not compare equal.
        if (vfs.f_frsize <= 32768) {
            EXPECT_EQ(fs.fsa.cbSector, vfs.f_frsize) << path;
        }
        EXPECT_LE(fs.cbFree(), cbExpected + cbSlack) << path;
        // The slack is added on the left because cbExpected - cbSlack would wrap around on a
        // nearly full disk.
        EXPECT_GE(fs.cbFree() + cbSlack, cbExpected) << path;
    }
}

TEST(SysDisk, FreeSpaceOfTheCurrentDirectory)
{
    // Null, empty and relative paths all end at the current directory.
    const char *apsz[] = {nullptr, "", "no_such_dir\\below", "no_such_dir/x/y"};
    for (const char *psz : apsz) {
        FreeSpace fs = queryFs(psz);
        EXPECT_EQ(fs.rc, 0u) << (psz ? psz : "(null)");
        EXPECT_GT(fs.fsa.cbSector, 0u);
        EXPECT_GT(fs.fsa.cSectorUnit, 0u);
    }
    // An overlong path is an error of its own and is not shortened to a parent that exists.
    std::string tooLong(5000, 'd');
    EXPECT_EQ(queryFs(tooLong.c_str()).rc, 206u);
    FSALLOCATE fsa;
    EXPECT_EQ(DosQueryFSInfo(nullptr, FSIL_ALLOC, &fsa, sizeof fsa - 1), 87u);
}

} // namespace
