// The memory and system value services on the real system.
#include "inChild.h"
#include "sys/dosCalls.h"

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

// Checks the memory allocation and system value calls against the running kernel. Whether a block
// is mapped or gone is asked of the kernel itself through msync, one page at a time, not taken
// from the return code of the calls. The address space limit is set in a child process, since it
// would otherwise bind the test program for the rest of its run; the child's exit code tells which
// step failed.
size_t pageSize()
{
    return (size_t)sysconf(_SC_PAGESIZE);
}

// msync fails on a range that is not mapped. It also fails on an address that is not page-aligned,
// so pv must be the start of a page or a mapped block would pass for a freed one.
bool isMapped(const void *pv)
{
    return msync(const_cast<void *>(pv), pageSize(), MS_ASYNC) == 0;
}

TEST(SysMemory, BlocksArePageAlignedWritableAndUnmappedWhole)
{
    const ULONG acb[] = {1, 4096, 4097, 3 << 20};
    const ULONG aflags[] = {0x13, 0x413, 0x53};
    for (ULONG cb : acb) {
        for (ULONG fl : aflags) {
            PVOID pv = nullptr;
            ASSERT_EQ(DosAllocMem(&pv, cb, fl), 0u) << cb << " " << fl;
            ASSERT_NE(pv, nullptr);
            EXPECT_EQ((uintptr_t)pv % pageSize(), 0u);
            memset(pv, 0xA5, cb);
            // The start of the block's last page: with pages of 4096 bytes, a block of 4097 gives
            // offset 4096 and one of 4096 gives 0. A free that released only the first page would
            // show here.
            char *pchLastPage = (char *)pv + (cb - 1) / pageSize() * pageSize();
            ASSERT_EQ(DosFreeMem(pv), 0u);
            EXPECT_FALSE(isMapped(pv));
            EXPECT_FALSE(isMapped(pchLastPage));
        }
    }
}

TEST(SysMemory, RefusedRequests)
{
    // Not null at the start, so that the null after the refused request proves that the call
    // cleared it.
    PVOID pv = (PVOID)1;
    EXPECT_EQ(DosAllocMem(&pv, 0, 0x13), 87u);
    EXPECT_EQ(pv, nullptr);
    EXPECT_EQ(DosAllocMem(&pv, 100, 0x10013), 87u);
    EXPECT_EQ(DosFreeMem(nullptr), 87u);

    // An address inside a block is not a block.
    ASSERT_EQ(DosAllocMem(&pv, 2 * (ULONG)pageSize(), 0x13), 0u);
    char *pch = (char *)pv;
    EXPECT_EQ(DosFreeMem(pch + 1), 87u);
    // Page-aligned and mapped, yet refused, because it is not the address the allocation returned;
    // the page must still be mapped afterwards.
    EXPECT_EQ(DosFreeMem(pch + pageSize()), 87u);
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
    // A buffer one byte too small, and two different indexes with room for a single value, are
    // both refused with 87.
    EXPECT_EQ(DosQuerySysInfo(QSV_MAXPRMEM, QSV_MAXPRMEM, &ul, sizeof ul - 1), 87u);
    EXPECT_EQ(DosQuerySysInfo(QSV_MAXHPRMEM, QSV_MAXPRMEM, &ul, sizeof ul), 87u);
}

// Under an address space limit of the current size plus 256 MiB, the memory
// the process can still map is at most those 256 MiB.
int queryUnderAddressLimit()
{
    // The first number in statm is the total program size in pages, hence the multiplication by
    // the page size below.
    unsigned long long cPages = 0;
    FILE *pf = fopen("/proc/self/statm", "r");
    if (!pf || fscanf(pf, "%llu", &cPages) != 1)
        return 10;
    fclose(pf);
    unsigned long long cbLimit = cPages * pageSize() + (256ull << 20);
    struct rlimit rl = {cbLimit, cbLimit};
    if (setrlimit(RLIMIT_AS, &rl) != 0)
        return 11;
    ULONG ul = 0;
    if (DosQuerySysInfo(QSV_MAXPRMEM, QSV_MAXPRMEM, &ul, sizeof ul) != 0)
        return 12;
    // The upper bound is the 256 MiB of headroom; the lower one allows 64 MiB of it to be used up
    // or held back.
    if (ul > (256u << 20) || ul < (192u << 20))
        return 13;
    return 0;
}

TEST(SysMemory, AddressSpaceLimitShrinksTheMappableMemory)
{
    ULONG ul = 0;
    ASSERT_EQ(DosQuerySysInfo(QSV_MAXPRMEM, QSV_MAXPRMEM, &ul, sizeof ul), 0u);
    // With less than this available, the limit set in the child need not be what bounds the
    // answer.
    if (ul < (256u << 20))
        GTEST_SKIP() << "less than 256 MiB available on this machine";
    EXPECT_EQ(inChild(queryUnderAddressLimit), 0) << "step failed in the child (10 + step)";
}

} // namespace
