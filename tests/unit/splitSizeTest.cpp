// The split command's count or piece size, and the decimal reader.
#include "cmdline/splitSize.h"
#include "sys/runState.h"
#include "runStateTest.h"
#include "caseNames.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

// Runs command texts through parseSplitCommand and checks the global run state and the log it
// leaves, then checks parseDecimal64 by itself. Accepted and refused commands each have a
// parameterised suite on this shared fixture. Their checks count on a cleared run state and an
// empty log at the start of each case. The parseDecimal64 tests look only at the result, the stop
// position and the wrap flag, so they need no fixture.
class SplitSizeTest : public LoggedRunTest {
protected:
};

struct SplitCase {
    const char *pszCommand;
    ULONG cPieces;        // 0: a piece size is expected
    // 0 when a count is expected, but also for "S:K", a size without digits; -1 is a size too
    // large for 64 bits.
    LONGLONG cbPiece;
};

// GoogleTest finds this through the argument's namespace; without it a failure would print the
// struct's raw bytes.
void PrintTo(const SplitCase &c, std::ostream *os)
{
    *os << c.pszCommand;
}

class SplitAccepted : public SplitSizeTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SplitAccepted, SetsCountOrSize)
{
    const SplitCase &c = GetParam();
    std::string command = c.pszCommand;
    ASSERT_TRUE(parseSplitCommand(command.data()));
    EXPECT_TRUE(rs.flRun & RS_SPLIT);
    EXPECT_EQ(c.cPieces, rs.cPieces);
    EXPECT_EQ(c.cbPiece, rs.cbPiece);
    // RS_BYSIZE tells the two meanings apart, since a size of 0 is accepted too.
    EXPECT_EQ(c.cPieces == 0, (rs.flRun & RS_BYSIZE) != 0);
    EXPECT_EQ("", log());
}

// K, M and G count in thousands, with an i in 1024s: 3m is 3000000, 3mi is 3 * 1048576 = 3145728.
// Of the oversized values, two exceed 64 bits in their digits, while 20000000000G and
// 9223372036854775808K do so only once multiplied by the unit.
INSTANTIATE_TEST_SUITE_P(Forms, SplitAccepted, ::testing::Values(
    SplitCase{"S:5", 5, 0}, SplitCase{"S5", 5, 0}, SplitCase{"s:5", 5, 0},
    SplitCase{"S:5P", 5, 0}, SplitCase{"S:5pieces", 5, 0}, SplitCase{"S:_5", 5, 0},
    SplitCase{"S:2", 2, 0}, SplitCase{"S:99998", 99998, 0},
    SplitCase{"S:100K", 0, 100000}, SplitCase{"S:100Ki", 0, 102400},
    SplitCase{"S:100KI", 0, 102400}, SplitCase{"S:10KB", 0, 10000},
    SplitCase{"S:3m", 0, 3000000}, SplitCase{"S:3mi", 0, 3145728},
    SplitCase{"S:2G", 0, 2000000000}, SplitCase{"S:2Gi", 0, 2147483648LL},
    SplitCase{"S:1_000_000B", 0, 1000000}, SplitCase{"S:7bi", 0, 7},
    SplitCase{"S:K", 0, 0},
    // a size of 2^64 or more keeps all bits set, not the small size it
    // would wrap to; piece planning refuses it as larger than the file
    SplitCase{"S:20000000000G", 0, -1}, SplitCase{"S:18446744073709551617B", 0, -1},
    SplitCase{"S:18446744073709551616Ki", 0, -1}, SplitCase{"S:9223372036854775808K", 0, -1}), CaseNames());

struct SplitRefused {
    const char *pszCommand;
    const char *pszReason;
    // True: the report ends with USAGE_END; false: with a plain full stop.
    bool fUsage;
};

void PrintTo(const SplitRefused &c, std::ostream *os)
{
    *os << c.pszCommand;
}

class SplitRefusedTest : public SplitSizeTest, public ::testing::WithParamInterface<SplitRefused> {};

TEST_P(SplitRefusedTest, ReportsAndLeavesSplitModeOff)
{
    const SplitRefused &c = GetParam();
    std::string command = c.pszCommand;
    EXPECT_FALSE(parseSplitCommand(command.data()));
    EXPECT_FALSE(rs.flRun & RS_SPLIT);
    EXPECT_EQ(0u, rs.cPieces);
    // A refusal shows in the return value and the log alone; no error code is set.
    EXPECT_EQ(NO_ERROR, rs.rc);
    EXPECT_EQ("Error: invalid command:\n" + command + "\n" + c.pszReason
                  + (c.fUsage ? USAGE_END : ".\n") + "\n",
              log());
}

const std::string DIGITS31(31, '1');

// 99999 is the first count refused, 99998 above the last accepted. 2^63 does not wrap, but as a
// signed number it is negative and so falls under "less than 2".
INSTANTIATE_TEST_SUITE_P(, SplitRefusedTest, ::testing::Values(
    SplitRefused{"S", "The size/number of file pieces was not specified", true},
    SplitRefused{"S:", "The size/number of file pieces was not specified", true},
    SplitRefused{"S:1", "A file cannot be splitted in less than 2 pieces", false},
    SplitRefused{"S:0", "A file cannot be splitted in less than 2 pieces", false},
    SplitRefused{"S:9223372036854775808", "A file cannot be splitted in less than 2 pieces", false},
    SplitRefused{"S:99999", "The number of file pieces is too large (99999)", true},
    // shown in full, not cut to 32 bits (which would read 705032704)
    SplitRefused{"S:5000000000", "The number of file pieces is too large (5000000000)", true},
    // 2^64 + 3 is no count of 3, shown as given
    SplitRefused{"S:18446744073709551619", "The number of file pieces is too large (18446744073709551619)", true},
    SplitRefused{"S:1_8446744073709551616P", "The number of file pieces is too large (1_8446744073709551616)", true},
    SplitRefused{"S:1.5M", "Unknown split unit of measure", true},
    SplitRefused{"S:abc", "Unknown split unit of measure", true},
    SplitRefused{"S:12X", "Unknown split unit of measure", true}), CaseNames());

// The 31st digit is where reading stops, so the unit begins with that '1' and the B is never
// reached as one.
TEST_F(SplitSizeTest, ThirtyOneDigitsStopOnTheLastAndAreAnUnknownUnit)
{
    std::string command = "S:" + DIGITS31 + "B";
    EXPECT_FALSE(parseSplitCommand(command.data()));
    EXPECT_NE(std::string::npos, log().find("Unknown split unit of measure"));
}

TEST(ParseDecimal64, SkipsUnderscoresAndStopsAtTheFirstOtherCharacter)
{
    const char *pszText = "_1_2__3_x9";
    PCSZ pszStop = nullptr;
    EXPECT_EQ(123, parseDecimal64(pszText, &pszStop));
    // Index 8 is the x: the underscore after the 3 is skipped as well, and the 9 behind the x is
    // not read.
    EXPECT_EQ(pszText + 8, pszStop);
    EXPECT_EQ(0, parseDecimal64("", nullptr));
    EXPECT_EQ(-1, parseDecimal64("18446744073709551615", nullptr));
    EXPECT_EQ(0, parseDecimal64("18446744073709551616", nullptr));   // modulo 2^64
}

TEST(ParseDecimal64, TellsWhetherTheDigitsWrapped)
{
    // Leading zeros do not count towards a wrap. Read digit by digit, 2^64 overflows only when its
    // final 6 is added, 99999999999999999999 already when multiplied by ten.
    struct { const char *pszText; BOOL fWrapped; } cases[] = {
        {"18446744073709551615", FALSE}, {"18446744073709551616", TRUE},
        {"0018446744073709551615", FALSE}, {"99999999999999999999", TRUE},
        {"184467440737095516150", TRUE}, {"", FALSE}};
    for (const auto &c : cases) {
        // Neither TRUE nor FALSE, so a flag the function failed to set would show.
        BOOL fWrapped = 2;
        parseDecimal64(c.pszText, nullptr, &fWrapped);
        EXPECT_EQ(c.fWrapped, fWrapped) << c.pszText;
    }
}

TEST(ParseDecimal64, StopsOnTheThirtyFirstDigit)
{
    std::string text = "1_" + std::string(40, '0');
    PCSZ pszStop = nullptr;
    parseDecimal64(text.c_str(), &pszStop);
    // The underscore is not counted: digit 1 is at index 0, digit 2 at index 2, digit 31 at 2 + 29
    // = 31.
    EXPECT_EQ(text.c_str() + 2 + 29, pszStop);   // the 31st digit, not after it
}

}  // namespace
