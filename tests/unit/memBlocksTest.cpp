// Memory blocks: the flags each kind asks for, the report of a failed
// allocation, and a free that reports nothing.
#include "captureOutput.h"
#include "sysDouble.h"
#include "sys/runState.h"
#include "logged/memBlocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Checks memAlloc, memAllocTiled and memFree through SysDouble, which records the flags of an
// allocation and can make a chosen system call fail. The tests share the run state rs, so it is
// reset before a test starts. An allocation leaves its code in rs.rc, 0 on success, while memFree
// hands its code back and leaves rs.rc as it was.
class MemBlocks : public testing::Test {
protected:
    void SetUp() override
    {
        resetRunState();
    }
};

// The tiled kind ignores RS_HIGHMEM: with both set the flags stay 0x53, as without it.
TEST_F(MemBlocks, FlagsOfEachKind)
{
    const struct {
        BOOL fHighMem;
        BOOL fTiled;
        ULONG flExpected;
    } table[] = {
        {FALSE, FALSE, 0x13},
        {TRUE, FALSE, 0x413},
        {FALSE, TRUE, 0x53},
        {TRUE, TRUE, 0x53},
    };
    for (const auto &row : table) {
        // Without this reset RS_HIGHMEM from the second row would still be set in the third.
        resetRunState();
        if (row.fHighMem)
            rs.flRun |= RS_HIGHMEM;
        SysDouble sys;
        // A stale code shows that success writes 0 to rs.rc.
        rs.rc = 9;
        PVOID pv = row.fTiled ? memAllocTiled(70000) : memAlloc(70000);
        ASSERT_NE(pv, nullptr);
        EXPECT_EQ(rs.rc, 0u);
        memset(pv, 1, 70000);
        ASSERT_EQ(sys.allocFlags.size(), 1u);
        EXPECT_EQ(sys.allocFlags[0], row.flExpected) << row.fHighMem << row.fTiled;
        EXPECT_EQ(memFree(pv), 0u);
    }
}

TEST_F(MemBlocks, FailedAllocationIsReportedWithTheUsageHint)
{
    const char *pszExpected = "Error: allocation of 1048576 bytes failed (DosAllocMem returned 8)\n"
                               "Type \"VUM ?\" for details on the program usage.\n";
    for (int fTiled = 0; fTiled < 2; ++fTiled) {
        resetRunState();
        SysDouble sys;
        sys.failCall(SC_ALLOCMEM, 8);
        CaptureOutput cap;
        PVOID pv = fTiled ? memAllocTiled(1048576) : memAlloc(1048576);
        cap.finish();
        EXPECT_EQ(pv, nullptr);
        EXPECT_EQ(rs.rc, 8u);
        EXPECT_EQ(cap.err, pszExpected);
        EXPECT_EQ(cap.out, "");
    }
}

TEST_F(MemBlocks, FreeGivesTheSystemCodeAndReportsNothing)
{
    SysDouble sys;
    PVOID pv = memAlloc(100);
    ASSERT_NE(pv, nullptr);
    sys.failCall(SC_FREEMEM, 5);
    // A marker that memFree must not replace with its own 5.
    rs.rc = 44;
    CaptureOutput cap;
    APIRET rc = memFree(pv);
    cap.finish();
    EXPECT_EQ(rc, 5u);
    EXPECT_EQ(rs.rc, 44u);
    EXPECT_EQ(cap.out + cap.err, "");
    EXPECT_EQ(memFree(pv), 0u);  // the second free is not failed
}

} // namespace
