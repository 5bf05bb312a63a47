// The buffer size rule of /B and its default, under the memory limit that the
// system reports.
#include "cmdline/bufferSize.h"
#include "sys/runState.h"
#include "sys/sysTable.h"
#include "runStateTest.h"
#include "caseNames.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const ULONG MIB = 1048576;

// DosQuerySysInfo as a test wants it: the address limit query may fail, the
// memory query may fail, and every index asked for is recorded.
struct SysInfoFake {
    // The members are static because the service table takes a plain function pointer; SetUp
    // resets them for each test.
    static APIRET rcAddressLimit;
    static APIRET rcMemory;
    static ULONG ulMemory;
    static std::vector<ULONG> aiAsked;
    static APIRET query(ULONG iStart, ULONG iLast, PVOID pBuf, ULONG cbBuf)
    {
        // Recorded before any check, so refused queries show up in the list too.
        aiAsked.push_back(iStart);
        // Only queries for a single value are answered; a range or a buffer of another size is
        // refused.
        if (iStart != iLast || cbBuf != sizeof(ULONG))
            return ERROR_INVALID_PARAMETER;
        // The address limit has a return code of its own, so a test can fail that query and still
        // let the memory query succeed. Any other index counts as the memory query.
        APIRET rc = (iStart == QSV_VIRTUALADDRESSLIMIT) ? rcAddressLimit : rcMemory;
        if (rc == NO_ERROR)
            *(ULONG *)pBuf = (iStart == QSV_VIRTUALADDRESSLIMIT) ? 0xC0000000u : ulMemory;
        return rc;
    }
};
APIRET SysInfoFake::rcAddressLimit;
APIRET SysInfoFake::rcMemory;
ULONG SysInfoFake::ulMemory;
std::vector<ULONG> SysInfoFake::aiAsked;

class BufferSizeTest : public LoggedRunTest {
protected:
    APIRET (*pfnSaved)(ULONG, ULONG, PVOID, ULONG) = nullptr;
    void SetUp() override
    {
        // The base class prepares the run state and log first; TearDown goes the opposite way and
        // gives the service back before the base cleans up.
        LoggedRunTest::SetUp();
        SysInfoFake::rcAddressLimit = NO_ERROR;
        SysInfoFake::rcMemory = NO_ERROR;
        // The largest value stands for no limit in these tests, so only those that lower it meet
        // the memory rule.
        SysInfoFake::ulMemory = 0xFFFFFFFFu;
        SysInfoFake::aiAsked.clear();
        // Saved and not assumed, so that whatever the table held before the test comes back
        // afterwards.
        pfnSaved = sysTable.pfnQuerySysInfo;
        sysTable.pfnQuerySysInfo = SysInfoFake::query;
    }
    void TearDown() override
    {
        sysTable.pfnQuerySysInfo = pfnSaved;
        LoggedRunTest::TearDown();
    }
};

// One row of the rule: an option text and the memory left, with the buffer size in bytes that must
// result.
struct BufferCase {
    const char *pszOption;   // null: the default
    ULONG ulMemory;          // what the process can still allocate
    ULONG cbBuffer;
};

// GoogleTest finds this function by its name and uses it to show a case in its messages; 20 MiB of
// memory appears as "20480K".
void PrintTo(const BufferCase &c, std::ostream *os)
{
    *os << (c.pszOption ? c.pszOption : "default") << " with "
        << (c.ulMemory == 0xFFFFFFFFu ? std::string("no limit") : std::to_string(c.ulMemory / 1024) + "K");
}

// Joins the fixture with the table of cases, so each row runs with a fresh fake and run state.
class BufferRule : public BufferSizeTest, public ::testing::WithParamInterface<BufferCase> {};

TEST_P(BufferRule, TakesTheRuleSizeUnderTheLimit)
{
    const BufferCase &c = GetParam();
    SysInfoFake::ulMemory = c.ulMemory;
    // The parser is given a writable copy, not the literal of the table. A null option has to stay
    // null, since that is what asks for the default.
    std::string option = c.pszOption ? c.pszOption : "";
    ASSERT_TRUE(parseBufferOption(c.pszOption ? option.data() : nullptr));
    EXPECT_EQ(c.cbBuffer, rs.cbBuffer);
    EXPECT_EQ(NO_ERROR, rs.rc);
    EXPECT_EQ("", log());
}

// With 20 MiB left the limit is 20 - 4 = 16 MiB: a request for 32 is cut to 16, and one for 16
// just fits. With 4 MiB and 65536 bytes left, exactly the smallest buffer of 65536 remains.
// Requests above 1024 MiB are cut to 1024 even without a memory limit, and characters such as the
// x in "16x" or the underscore in "1_6" do not change the number.
INSTANTIATE_TEST_SUITE_P(Sizes, BufferRule, ::testing::Values(
    BufferCase{nullptr, 0xFFFFFFFFu, MIB},
    BufferCase{"/B:0", 0xFFFFFFFFu, 65536},
    BufferCase{"/B:16", 0xFFFFFFFFu, 16 * MIB},
    BufferCase{"/B16", 0xFFFFFFFFu, 16 * MIB},
    BufferCase{"-b:16", 0xFFFFFFFFu, 16 * MIB},
    BufferCase{"/B:16x", 0xFFFFFFFFu, 16 * MIB},
    BufferCase{"/B:1_6", 0xFFFFFFFFu, 16 * MIB},
    BufferCase{"/B:1024", 0xFFFFFFFFu, 1024 * MIB},
    BufferCase{"/B:1025", 0xFFFFFFFFu, 1024 * MIB},
    BufferCase{"/B:5000", 0xFFFFFFFFu, 1024 * MIB},
    // reads as a negative number; still far above 1024 MiB
    BufferCase{"/B:18446744073709551615", 0xFFFFFFFFu, 1024 * MIB},
    // 2^64 + 1 MiB is not the 1 MiB it would wrap to
    BufferCase{"/B:18446744073709551617", 0xFFFFFFFFu, 1024 * MIB},
    // the limit is what is left less 4 MiB
    BufferCase{"/B:32", 20 * MIB, 16 * MIB},
    BufferCase{nullptr, 4 * MIB + 65536, 65536},
    // less than the reserve left: the smallest buffer, never 0 or a wrapped limit
    BufferCase{nullptr, 4 * MIB, 65536},
    BufferCase{"/B:8", 3 * MIB, 65536},
    BufferCase{"/B:8", 0, 65536},
    BufferCase{"/B:16", 20 * MIB, 16 * MIB}), CaseNames());

// Both the order and the choice of the queries are checked: the address limit comes first, and its
// outcome decides which memory index follows. A refused address limit is no error of the run, so
// rc must stay NO_ERROR.
TEST_F(BufferSizeTest, HighArenaDecidesWhichLimitIsAsked)
{
    ASSERT_TRUE(parseBufferOption(nullptr));
    EXPECT_TRUE(rs.flRun & RS_HIGHMEM);
    EXPECT_EQ((std::vector<ULONG>{QSV_VIRTUALADDRESSLIMIT, QSV_MAXHPRMEM}), SysInfoFake::aiAsked);

    // The first half left the high memory flag set and two indexes recorded; both are cleared so
    // that the second half shows only its own effects.
    resetRunState();
    SysInfoFake::aiAsked.clear();
    SysInfoFake::rcAddressLimit = ERROR_INVALID_PARAMETER;
    ASSERT_TRUE(parseBufferOption(nullptr));
    EXPECT_FALSE(rs.flRun & RS_HIGHMEM);
    EXPECT_EQ(NO_ERROR, rs.rc);
    EXPECT_EQ((std::vector<ULONG>{QSV_VIRTUALADDRESSLIMIT, QSV_MAXPRMEM}), SysInfoFake::aiAsked);
}

TEST_F(BufferSizeTest, FailedMemoryQueryEndsTheRunWithItsCode)
{
    // The address limit query still succeeds here, so the failure comes from the second query
    // alone.
    SysInfoFake::rcMemory = ERROR_ACCESS_DENIED;
    std::string option = "/B:8";
    EXPECT_FALSE(parseBufferOption(option.data()));
    EXPECT_EQ(ERROR_ACCESS_DENIED, rs.rc);
    // The option itself is valid, yet no size may be stored once the query has failed.
    EXPECT_EQ(0u, rs.cbBuffer);
    EXPECT_EQ("Error: failed to get maximum allocatable memory.\n\n", log());
}

TEST_F(BufferSizeTest, ValueWithoutDigitsIsRefusedAfterTheMemoryQuery)
{
    for (const char *psz : {"/B", "/B:", "/B:x", "/B:+5"}) {
        SCOPED_TRACE(psz);
        // Empties the log between the texts, so each comparison sees one message only.
        ASSERT_EQ(0, ftruncate(rs.hfLog, 0));
        // Cleared so that the check below proves this very call set the flag, and thus that the
        // query ran although the value was refused.
        rs.flRun &= ~RS_HIGHMEM;
        std::string option = psz;
        EXPECT_FALSE(parseBufferOption(option.data()));
        EXPECT_EQ(0u, rs.cbBuffer);
        EXPECT_TRUE(rs.flRun & RS_HIGHMEM);
        EXPECT_EQ("Error: invalid option:\n" + option
                      + ".\nthe value of the buffer size must be made of decimal digits"
                        "\nType \"VUM ?\" for details on the program usage.\n\n",
                  readFile(dir / "log"));
    }
}

TEST_F(BufferSizeTest, RepeatedOptionEndsTheRunWhenNobodyCanIgnoreIt)
{
    rs.flRun |= RS_UNATTENDED;
    // A size other than 0 stands for an option /B that was taken earlier.
    rs.cbBuffer = 8 * MIB;
    std::string option = "/B:32";
    EXPECT_FALSE(parseBufferOption(option.data()));
    // The size from before stays; the 32 of the repeated option is not taken over.
    EXPECT_EQ(8 * MIB, rs.cbBuffer);
    EXPECT_EQ("Error: the option /B has already been specified.\n"
              "The previous option values are discarded.\n",
              log());
}

}  // namespace
