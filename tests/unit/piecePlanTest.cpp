// Piece planning: the count from the size and the size from the count, with
// every refusal and its message.
#include "splitter/piecePlan.h"

#include "captureOutput.h"
#include "sys/runState.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// Runs one table of cases through the two ways to plan a split: countPiecesFromSize works out the
// count from the size, sizePiecesFromCount the size from the count. Both take the file size and
// the given value from rs and leave the plan there. lastPieceSize reads that plan, so it is called
// after a successful one. A refusal returns FALSE and writes its reason to standard error.
struct PlanCase {
    const char *name;
    LONGLONG cbWhole;
    BOOL fBySize;
    ULONG cPieces;      // given count (fBySize clear)
    LONGLONG cbPiece;   // given size (fBySize set)
    BOOL fPlanned;
    ULONG cPiecesOut;
    LONGLONG cbPieceOut;
    LONGLONG cbLastOut;
    const char *pszErr;  // standard error of a refusal
};

// Also the answer for a piece of exactly the file's size, which would make just one piece.
const char SZ_LARGER[] =
    "Error: nothing to do.\nfile piece size is larger than the size of the whole file.\n";

// The size is rounded up and the last piece takes the rest: 10 bytes in 3 pieces gives 4, 4 and 2.
// Rounding can lower the given count: 5 bytes in 4 pieces gives size 2, which needs just 3. A
// count of 99999 is accepted, 100000 is not.
const PlanCase planCases[] = {
    {"TenInThree", 10, FALSE, 3, 0, TRUE, 3, 4, 2, ""},
    {"TenInFour", 10, FALSE, 4, 0, TRUE, 4, 3, 1, ""},
    {"FiveInFourDropsToThree", 5, FALSE, 4, 0, TRUE, 3, 2, 1, ""},
    {"HundredInElevenDropsToTen", 100, FALSE, 11, 0, TRUE, 10, 10, 10, ""},
    {"SevenInSeven", 7, FALSE, 7, 0, TRUE, 7, 1, 1, ""},
    {"SevenInEight", 7, FALSE, 8, 0, FALSE, 0, 0, 0,
     "Error: the count of file pieces is greater than the size of the whole file.\n"},
    {"ThousandBy300", 1000, TRUE, 0, 300, TRUE, 4, 300, 100, ""},
    {"ThousandBy1000", 1000, TRUE, 0, 1000, FALSE, 0, 0, 0, SZ_LARGER},
    {"ThousandBy2000", 1000, TRUE, 0, 2000, FALSE, 0, 0, 0, SZ_LARGER},
    {"MillionBy5", 1000000, TRUE, 0, 5, FALSE, 0, 0, 0,
     "Error: The number of file pieces is too large (200000).\n"},
    {"MillionBy10", 1000000, TRUE, 0, 10, FALSE, 0, 0, 0,
     "Error: The number of file pieces is too large (100000).\n"},
    {"MillionBy11", 1000000, TRUE, 0, 11, TRUE, 90910, 11, 1000000 - 90909 * 11, ""},
    {"Exactly99999", 99999, TRUE, 0, 1, TRUE, 99999, 1, 1, ""},
    // Beyond the rules of the command line.
    {"SizeZero", 1000, TRUE, 0, 0, FALSE, 0, 0, 0,
     "Error: the file piece size is 0 bytes.\nNo split operation is possible.\n"},
    {"SizeAbove2To63", 1000, TRUE, 0, (LONGLONG)0x8000000000000000ull, FALSE, 0, 0, 0, SZ_LARGER},
    {"CountAbove2To32", 1LL << 62, TRUE, 0, 1, FALSE, 0, 0, 0,
     "Error: The number of file pieces is too large (4611686018427387904).\n"},
};

// GoogleTest finds this by the argument's type and prints the name instead of raw bytes.
void PrintTo(const PlanCase &c, std::ostream *os)
{
    *os << c.name;
}

class SplitterPlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(SplitterPlan, PlansOrRefuses)
{
    const PlanCase &c = GetParam();
    resetRunState();
    rs.cbWholeFile = c.cbWhole;
    rs.cPieces = c.cPieces;
    rs.cbPiece = c.cbPiece;

    CaptureOutput cap;
    BOOL fPlanned = c.fBySize ? countPiecesFromSize() : sizePiecesFromCount();
    cap.finish();

    EXPECT_EQ(fPlanned, c.fPlanned);
    EXPECT_EQ(cap.err, c.pszErr);
    EXPECT_EQ(cap.out, "");
    if (c.fPlanned) {
        EXPECT_EQ(rs.cPieces, c.cPiecesOut);
        EXPECT_EQ(rs.cbPiece, c.cbPieceOut);
        EXPECT_EQ(lastPieceSize(), c.cbLastOut);
    }
}

// GoogleTest wants unique names without spaces or punctuation here, so new rows in the table must
// keep to that.
std::string planCaseName(const ::testing::TestParamInfo<PlanCase> &param)
{
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitterPlan, ::testing::ValuesIn(planCases), planCaseName);

}  // namespace
