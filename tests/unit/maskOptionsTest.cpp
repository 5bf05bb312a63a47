// The join mask (/I) and the split's output directory and mask (/O).
#include "cmdline/maskOptions.h"
#include "sys/runState.h"
#include "runStateTest.h"
#include "caseNames.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

// Each test adds its mode to rs.flRun, hands a writable option text to a parser and then compares
// the flags, the mask fields and the log.
class MaskOptionsTest : public LoggedRunTest {
protected:
    std::string option;
};

std::string str(PCSZ psz)
{
    return psz ? psz : "(null)";
}

struct JoinMaskCase {
    const char *pszOption;
    ULONG cPieces;
    const char *pszPrefix;
    const char *pszSuffix;
    ULONG cDigits;
};

void PrintTo(const JoinMaskCase &c, std::ostream *os)
{
    *os << c.pszOption;
}

class JoinMaskAccepted : public MaskOptionsTest, public ::testing::WithParamInterface<JoinMaskCase> {};

TEST_P(JoinMaskAccepted, FillsCountAndMask)
{
    const JoinMaskCase &c = GetParam();
    // Or-ed in, so that the flags set by the base fixture stay.
    rs.flRun |= RS_JOIN;
    option = c.pszOption;
    ASSERT_TRUE(parseMaskOption(option.data()));
    EXPECT_TRUE(rs.flRun & RS_JOINMASK);
    EXPECT_EQ(c.cPieces, rs.cPieces);
    EXPECT_EQ(c.pszPrefix, str(rs.maskJoin.pszPrefix));
    EXPECT_EQ(c.pszSuffix, str(rs.maskJoin.pszSuffix));
    EXPECT_EQ(c.cDigits, rs.maskJoin.cDigits);
    // An accepted option leaves the log empty.
    EXPECT_EQ("", log());
}

INSTANTIATE_TEST_SUITE_P(Forms, JoinMaskAccepted, ::testing::Values(
    JoinMaskCase{"/I:3:C:\\in\\p?.dat", 3, "C:\\in\\p", ".dat", 1},
    JoinMaskCase{"/I12:p?.dat", 12, "p", ".dat", 1},
    JoinMaskCase{"-i:2:???", 2, "", "", 3},
    JoinMaskCase{"/I: +7:x??", 7, "x", "", 2},
    JoinMaskCase{"/I:99999:a/b?", 99999, "a/b", "", 1}), CaseNames());

struct JoinMaskRefusal {
    const char *pszOption;
    const char *pszReason;
};

void PrintTo(const JoinMaskRefusal &c, std::ostream *os)
{
    *os << c.pszOption;
}

class JoinMaskRefused : public MaskOptionsTest, public ::testing::WithParamInterface<JoinMaskRefusal> {};

TEST_P(JoinMaskRefused, ReportsWithTheUsageLine)
{
    const JoinMaskRefusal &c = GetParam();
    rs.flRun |= RS_JOIN;
    option = c.pszOption;
    EXPECT_FALSE(parseMaskOption(option.data()));
    EXPECT_FALSE(rs.flRun & RS_JOINMASK);
    // The report quotes the whole option as typed, followed by the reason and the usage line.
    EXPECT_EQ("Error: invalid option:\n" + option + ".\n" + c.pszReason + USAGE_END + "\n", log());
}

const char *const INVALID_COUNT = "unspecified or invalid count of file pieces";
const char *const MISSING = "Some required option parameters have not been specified or are invalid";

// The count must lie between 2 and 99999. "/I:5p?.dat" has a valid 5 but no colon behind it, and
// "/I:5" has no mask, so both fail on the missing part and not on the count. A bare "/I" already
// fails on the count.
INSTANTIATE_TEST_SUITE_P(Forms, JoinMaskRefused, ::testing::Values(
    JoinMaskRefusal{"/I:1:p?.dat", INVALID_COUNT},
    JoinMaskRefusal{"/I:100000:p?.dat", INVALID_COUNT},
    JoinMaskRefusal{"/I:-3:p?.dat", INVALID_COUNT},
    JoinMaskRefusal{"/I::p?.dat", INVALID_COUNT},
    JoinMaskRefusal{"/I", INVALID_COUNT},
    // 2^32 + 2 must not wrap to an acceptable 2
    JoinMaskRefusal{"/I:4294967298:p?.dat", INVALID_COUNT},
    JoinMaskRefusal{"/I:5p?.dat", MISSING},
    JoinMaskRefusal{"/I:5", MISSING}), CaseNames());

TEST_F(MaskOptionsTest, JoinMaskWithoutPlaceHolderIsRefusedByTheMaskParser)
{
    rs.flRun |= RS_JOIN;
    option = "/I:3:abc";
    EXPECT_FALSE(parseMaskOption(option.data()));
    EXPECT_FALSE(rs.flRun & RS_JOINMASK);
    // Count and form are valid here, so the message comes from a later step than in the table
    // above; only its telling part is looked for.
    EXPECT_NE(std::string::npos, log().find("does not contain a valid file part number place holder"));
}

struct ModeRefusal {
    ULONG flRun;
    // The parser is part of the case, so that one test covers /I and /O alike.
    BOOL (*pfnParse)(PSZ);
    const char *pszOption;
    std::string report;   // as the log receives a continuable error
};

void PrintTo(const ModeRefusal &c, std::ostream *os)
{
    *os << std::string(c.pszOption) + " in " + modeWords(c.flRun);
}

class MaskModeRefused : public MaskOptionsTest, public ::testing::WithParamInterface<ModeRefusal> {};

TEST_P(MaskModeRefused, EndsTheRunUnattended)
{
    const ModeRefusal &c = GetParam();
    // Unattended, because these are continuable errors: the run then ends and the parser returns
    // FALSE.
    rs.flRun |= c.flRun | RS_UNATTENDED;
    // A copy taken beforehand, of the mask that belongs to the mode, to show that a refused option
    // leaves its digit count unchanged.
    PieceMask maskBefore = rs.flRun & RS_SPLIT ? rs.maskSplit : rs.maskJoin;
    option = c.pszOption;
    EXPECT_FALSE(c.pfnParse(option.data()));
    EXPECT_EQ(c.report, log());
    EXPECT_EQ(maskBefore.cDigits, (rs.flRun & RS_SPLIT ? rs.maskSplit : rs.maskJoin).cDigits);
}

INSTANTIATE_TEST_SUITE_P(, MaskModeRefused, ::testing::Values(
    ModeRefusal{RS_SPLIT, parseMaskOption, "/I:3:p?",
                "Error: invalid option:\n/I:3:p?\nis not compatible with file-splitting" + USAGE_END},
    ModeRefusal{RS_JOIN | RS_JOINLIST, parseMaskOption, "/I:3:p?",
                "Error: this option (/I) is not compatible with /F" + USAGE_END},
    ModeRefusal{RS_JOIN | RS_JOINMASK, parseMaskOption, "/I:3:p?",
                "Error: the option /I has already been specified.\n"
                "The previous option values are discarded.\n"},
    ModeRefusal{RS_JOIN, parseOutputOption, "/O:p??",
                "Error: invalid option:\n/O:p??\nis not compatible with file-joining" + USAGE_END}), CaseNames());

TEST_F(MaskOptionsTest, RepeatedOutputOptionEndsTheRunUnattended)
{
    rs.flRun |= RS_SPLIT | RS_UNATTENDED;
    // Has a buffer of its own, so that assigning the second option cannot touch the text the first
    // call was given.
    std::string first = "/O:a\\x??.y";
    ASSERT_TRUE(parseOutputOption(first.data()));
    option = "/O:z??.y";
    EXPECT_FALSE(parseOutputOption(option.data()));
    // The report speaks of discarding the previous values, but the refusal comes before that:
    // directory "a" and prefix "x" are still those of the first option.
    EXPECT_EQ("a", str(rs.pszOutDir));
    EXPECT_EQ("x", str(rs.maskSplit.pszPrefix));
    EXPECT_EQ("Error: the option /O has already been specified.\n"
              "The previous option values are discarded.\n",
              log());
}

struct OutputCase {
    const char *pszOption;   // null: the default
    const char *pszOutDir;   // "(null)": none
    const char *pszPrefix;
    const char *pszSuffix;
    ULONG cDigits;
};

void PrintTo(const OutputCase &c, std::ostream *os)
{
    *os << (c.pszOption ? c.pszOption : "default");
}

class OutputAccepted : public MaskOptionsTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(OutputAccepted, SetsDirectoryAndMask)
{
    const OutputCase &c = GetParam();
    rs.flRun |= RS_SPLIT;
    option = c.pszOption ? c.pszOption : "";
    // A null pointer asks for the defaults; it is not the same as an option with empty text, which
    // is refused further down.
    ASSERT_TRUE(parseOutputOption(c.pszOption ? option.data() : nullptr));
    EXPECT_EQ(c.pszOutDir, str(rs.pszOutDir));
    EXPECT_EQ(c.pszPrefix, str(rs.maskSplit.pszPrefix));
    EXPECT_EQ(c.pszSuffix, str(rs.maskSplit.pszSuffix));
    EXPECT_EQ(c.cDigits, rs.maskSplit.cDigits);
    EXPECT_EQ("", log());
}

INSTANTIATE_TEST_SUITE_P(Forms, OutputAccepted, ::testing::Values(
    OutputCase{nullptr, "(null)", "pie", ".vum", 5},
    OutputCase{"/O:C:\\out\\", "C:\\out", "pie", ".vum", 5},
    OutputCase{"/O:out/", "out", "pie", ".vum", 5},
    OutputCase{"/O:\\part??.dat", "", "part", ".dat", 2},
    OutputCase{"/O:C:part??.dat", "(null)", "C:part", ".dat", 2},
    OutputCase{"/O:a\\b/x???", "a\\b", "x", "", 3},
    OutputCase{"-oz?.y", "(null)", "z", ".y", 1}), CaseNames());

TEST_F(MaskOptionsTest, OutputOptionRefusals)
{
    rs.flRun |= RS_SPLIT;
    option = "/O:";
    EXPECT_FALSE(parseOutputOption(option.data()));
    EXPECT_EQ("Error: invalid option:\n/O:.\n" + std::string(MISSING) + USAGE_END + "\n", log());

    // Emptied, so that the next comparison sees only the second refusal.
    ASSERT_EQ(0, ftruncate(rs.hfLog, 0));
    // The '?' stands in the directory part, where it is not allowed. The report shows the option
    // only up to the last separator, without the mask.
    option = "/O:di?r\\p??.x";
    EXPECT_FALSE(parseOutputOption(option.data()));
    EXPECT_EQ("Error: wildcard characters ('?') are not allowed within the path specification:\n"
              "(/O:di?r)\n" + USAGE_END + "\n",
              log());
    EXPECT_EQ(0u, rs.maskSplit.cDigits);

    // One mask has no place holder and the other has two separate runs of '?'; exactly one run is
    // accepted.
    for (const char *psz : {"/O:part.dat", "/O:a??b??.dat"}) {
        option = psz;
        EXPECT_FALSE(parseOutputOption(option.data())) << psz;
        EXPECT_EQ(0u, rs.maskSplit.cDigits) << psz;
    }
}

}  // namespace
