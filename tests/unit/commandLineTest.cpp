// The command letter, the option dispatch, the simple options and the free
// parameters.
#include "cmdline/commandLine.h"
#include "sys/runState.h"
#include "logged/memBlocks.h"
#include "sys/sysTable.h"
#include "runStateTest.h"
#include "caseNames.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Checks how a command line becomes a run: parseCommand, parseOption and addParameter are called
// directly, and their result, the fields of the global rs and the exact text of the log are
// compared. CmdlineTest holds the option text and frees the piece table; the parameterised suites
// and PriorityTest build on it. The mode bit goes into rs.flRun before parseOption or addParameter
// is called, because some options are accepted in one mode and refused in the other. Some options
// also refuse a second value, so a test either sets the field back to null between calls or leaves
// it filled to provoke the refusal.
std::string joined(const std::vector<std::string> &args)
{
    std::string text;
    // The separator is added once text holds something, so {"s:2", "f"} gives "s:2 f". A lone ? is
    // spelled out because it has no letter or digit, which is what a gtest case name is made of.
    for (const std::string &arg : args)
        text += (text.empty() ? "" : " ") + (arg == "?" ? "question mark" : arg);
    return text.empty() ? "no argument" : text;
}

class CmdlineTest : public LoggedRunTest {
protected:
    std::string option;
    void TearDown() override
    {
        // Adding piece names in a join leaves a table here; a test that adds none has a null
        // pointer and nothing to free.
        if (rs.apszPieces)
            memFree(rs.apszPieces);
        LoggedRunTest::TearDown();
    }
    // A failed ASSERT leaves only this helper, so the calling test would still go on.
    void clearLog() { ASSERT_EQ(0, ftruncate(rs.hfLog, 0)); }
};

struct CommandCase {
    std::vector<std::string> args;   // after the program name
    ULONG flMode;
    const char *pszWholeFile;        // join: the file to create
};

void PrintTo(const CommandCase &c, std::ostream *os)
{
    *os << joined(c.args);
}

class CommandAccepted : public CmdlineTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandAccepted, SetsTheMode)
{
    const CommandCase &c = GetParam();
    std::vector<std::string> texts{"vum"};
    // The command is looked for after the program name; the case without arguments therefore
    // passes "vum" alone.
    texts.insert(texts.end(), c.args.begin(), c.args.end());
    Args args(texts);

    ASSERT_TRUE(parseCommand(args.argc(), args.argv()));
    // The mask leaves out the other bits of flRun, such as RS_QUIET, which is set before the
    // command is parsed.
    EXPECT_EQ(c.flMode, rs.flRun & RS_MODEMASK);
    // Null means that the case makes no statement about the name, as for help and split.
    if (c.pszWholeFile) {
        EXPECT_STREQ(c.pszWholeFile, rs.pszWholeFile);
    }
    EXPECT_EQ("", log());
}

// The first letter decides, in either case: "help" counts as h, and "Jout.dat" is J with the value
// out.dat, the same as "J:out.dat". J without a value, with or without the colon, takes
// wholefil.vum.
INSTANTIATE_TEST_SUITE_P(Forms, CommandAccepted, ::testing::Values(
    CommandCase{{}, RS_HELP, nullptr},
    CommandCase{{"?"}, RS_HELP, nullptr},
    CommandCase{{"h"}, RS_HELP, nullptr},
    CommandCase{{"H"}, RS_HELP, nullptr},
    CommandCase{{"help", "/B:x"}, RS_HELP, nullptr},
    CommandCase{{"s:2", "f"}, RS_SPLIT, nullptr},
    CommandCase{{"S:2"}, RS_SPLIT, nullptr},
    CommandCase{{"J"}, RS_JOIN, "wholefil.vum"},
    CommandCase{{"j:"}, RS_JOIN, "wholefil.vum"},
    CommandCase{{"J:out.dat"}, RS_JOIN, "out.dat"},
    CommandCase{{"Jout.dat"}, RS_JOIN, "out.dat"}), CaseNames());

TEST_F(CmdlineTest, UnknownCommandIsReportedWithTheUsageLine)
{
    // An empty argument is an error, unlike a missing one, which means help. "/S:2" fails because
    // the command takes no slash.
    for (const char *psz : {"x:2", "", "/S:2"}) {
        SCOPED_TRACE(psz);
        // The log is compared whole, so the message of the previous pass has to go first.
        clearLog();
        Args args{"vum", psz, "file"};
        EXPECT_FALSE(parseCommand(args.argc(), args.argv()));
        EXPECT_EQ(0u, rs.flRun & RS_MODEMASK);
        EXPECT_EQ("Error: invalid command:\n" + std::string(psz)
                      + "\nThe only valid commands are: ? (help), S (split) and J (join)."
                      + USAGE_END + "\n",
                  log());
    }
}

TEST_F(CmdlineTest, FlagOptionsAndPassedOverLetters)
{
    rs.flRun |= RS_SPLIT;
    for (const char *psz : {"/P", "-q", "/v:anything"}) {
        option = psz;
        EXPECT_TRUE(parseOption(option.data())) << psz;
    }
    EXPECT_EQ(RS_SPLIT | RS_QUIET | RS_PROGRESS | RS_VERBOSE, rs.flRun);
    // These are accepted without any effect: the result is TRUE, yet flRun stays as the first loop
    // left it and the log stays empty.
    for (const char *psz : {"/X", "/", "-", "/U", "/L:x.log", "/Z:9"}) {
        option = psz;
        EXPECT_TRUE(parseOption(option.data())) << psz;
    }
    EXPECT_EQ(RS_SPLIT | RS_QUIET | RS_PROGRESS | RS_VERBOSE, rs.flRun);
    EXPECT_EQ(nullptr, rs.pszBatchFile);
    EXPECT_EQ("", log());
}

TEST_F(CmdlineTest, BatchFileNameOrItsDefault)
{
    rs.flRun |= RS_SPLIT;
    // The first pair fixes the element type for the braced ones after it. The value may follow the
    // letter with or without a colon, and an empty value counts as none: "/C:" gives join.cmd like
    // "/C".
    for (auto [psz, pszName] : {std::pair{"/C", "join.cmd"}, {"/C:", "join.cmd"},
                                {"/C:name", "name"}, {"-cname", "name"}}) {
        // A name left from the previous pass would make this /C a repeated option, which is
        // refused.
        rs.pszBatchFile = nullptr;
        option = psz;
        ASSERT_TRUE(parseOption(option.data())) << psz;
        EXPECT_STREQ(pszName, rs.pszBatchFile) << psz;
    }
}

// /K in either mode; an empty value leaves the name to the job.
TEST_F(CmdlineTest, SumsFileNameInEitherMode)
{
    for (ULONG flMode : {RS_SPLIT, RS_JOIN}) {
        for (auto [psz, pszName] : {std::pair{"/K", ""}, {"/k:", ""}, {"-K:x.sha256", "x.sha256"},
                                    {"-kout\\s", "out\\s"}}) {
            // Assigned rather than or-ed, so that the split bit of the first round is gone when
            // the join round starts.
            rs.flRun = RS_QUIET | flMode;
            rs.pszSumsFile = nullptr;
            option = psz;
            ASSERT_TRUE(parseOption(option.data())) << psz;
            // An empty name and no /K at all are different states: the first is a pointer to "",
            // the second is null.
            ASSERT_NE(nullptr, rs.pszSumsFile) << psz;
            EXPECT_STREQ(pszName, rs.pszSumsFile) << psz;
        }
    }
    EXPECT_EQ("", log());
}

TEST_F(CmdlineTest, RepeatedSumsOptionIsReported)
{
    rs.flRun |= RS_JOIN | RS_UNATTENDED;
    option = "/K:first";
    ASSERT_TRUE(parseOption(option.data()));
    // Kept in a string of its own, so that the text of the first option is not overwritten before
    // its value is compared.
    std::string second = "-k:second";
    EXPECT_FALSE(parseOption(second.data()));
    EXPECT_STREQ("first", rs.pszSumsFile);
    // The message quotes the refused option as it was typed, here with a dash and a small k,
    // although the first one was /K.
    EXPECT_EQ("Error: the option -k has already been specified.\nThe previous option values are discarded.\n",
              log());
}

TEST_F(CmdlineTest, DirectoryOfTheJoin)
{
    rs.flRun |= RS_JOIN;
    option = "/D:C:\\in";
    ASSERT_TRUE(parseOption(option.data()));
    EXPECT_STREQ("C:\\in", rs.pszJoinDir);

    // With C:\in still in place, /d could be taken for a repeat instead of an option without its
    // path.
    rs.pszJoinDir = nullptr;
    option = "/d";
    EXPECT_FALSE(parseOption(option.data()));
    EXPECT_EQ(nullptr, rs.pszJoinDir);
    EXPECT_EQ("Error: no path specified for the /d option" + USAGE_END + "\n", log());
}

struct ContinuableCase {
    // RS_BYSIZE serves as a marker for the test as well: it makes the test fill the option's field
    // beforehand.
    ULONG flRun;             // besides RS_QUIET and RS_UNATTENDED
    const char *pszArg;
    bool fParameter;         // handed to addParameter, not parseOption
    std::string report;      // as the log receives a continuable error
};

void PrintTo(const ContinuableCase &c, std::ostream *os)
{
    *os << std::string(c.pszArg) + " in " + modeWords(c.flRun);
}

class Continuable : public CmdlineTest, public ::testing::WithParamInterface<ContinuableCase> {};

// Nobody can ignore the error in an unattended run: the run ends.
TEST_P(Continuable, EndsTheRunUnattended)
{
    const ContinuableCase &c = GetParam();
    rs.flRun |= c.flRun | RS_UNATTENDED;
    // Static, so that the pointer stored in rs stays valid after the test body has returned.
    static char szEarlier[] = "earlier";
    // Prepares the field that the option would fill: the batch file for /C in a split, the
    // directory for /D in a join. For RS_SPLIT | RS_BYSIZE with "/C:x", pszBatchFile points to
    // szEarlier, the option is refused as already specified, and the pointer must be unchanged
    // afterwards.
    if (c.flRun & RS_SPLIT)
        rs.pszBatchFile = (c.flRun & RS_BYSIZE) ? szEarlier : nullptr;
    else
        rs.pszJoinDir = (c.flRun & RS_BYSIZE) ? szEarlier : nullptr;
    option = c.pszArg;
    EXPECT_FALSE(c.fParameter ? addParameter(option.data()) : parseOption(option.data()));
    EXPECT_EQ(c.report, log());
    // A refused argument leaves no trace: no confirmation bit is set and no piece is counted.
    EXPECT_EQ(0u, rs.flRun & (RS_CONFIRM | RS_ONEPIECE | RS_NOCHECK));
    EXPECT_EQ(0u, rs.cPieces);
    if (c.flRun & RS_BYSIZE) {
        // Compares addresses, not text, so even an equal string stored elsewhere would fail.
        EXPECT_EQ(szEarlier, (c.flRun & RS_SPLIT) ? rs.pszBatchFile : rs.pszJoinDir);
    }
}

const std::string REPEATED = ".\nThe previous option values are discarded.\n";

// RS_BYSIZE marks the cases where the option was given before.
INSTANTIATE_TEST_SUITE_P(Reports, Continuable, ::testing::Values(
    ContinuableCase{RS_JOIN, "/C:x", false,
                    "Error: invalid option:\n/C:x\nis not compatible with file-joining" + USAGE_END},
    ContinuableCase{RS_SPLIT | RS_BYSIZE, "/C:x", false,
                    "Error: the option /C has already been specified" + REPEATED},
    ContinuableCase{RS_SPLIT, "/D:x", false,
                    "Error: invalid option:\n/D:x\nis not compatible with file-splitting" + USAGE_END},
    ContinuableCase{RS_JOIN | RS_BYSIZE, "-D:x", false,
                    "Error: the option -D has already been specified" + REPEATED},
    ContinuableCase{RS_SPLIT, "/R:x", false,
                    "Error: invalid option:\n/R:x.\nthe process priority change parameter is not valid"
                        + USAGE_END},
    ContinuableCase{RS_SPLIT, "/R", false,
                    "Error: invalid option:\n/R.\nthe process priority change parameter is not valid"
                        + USAGE_END},
    ContinuableCase{RS_JOIN | RS_JOINMASK, "x.1", true,
                    "Error: unexpected parameter\nx.1\nduplicate parameter (name of file to be splitted)"
                        + USAGE_END},
    ContinuableCase{RS_JOIN | RS_JOINLIST, "x.1", true,
                    "Error: unexpected parameter\nx.1\nduplicate parameter (name of file to be splitted)"
                        + USAGE_END}), CaseNames());

// DosSetPriority as a test wants it: records the class, answers rcAnswer.
std::vector<ULONG> aulClasses;
APIRET rcPriority;
// A plain function, since it goes into a function pointer of sysTable; its record and its answer
// therefore live outside the fixture. A call with another scope, delta or process is refused and
// not recorded, so it shows up as a missing class.
APIRET recordPriority(ULONG ulScope, ULONG ulClass, LONG lDelta, ULONG pid)
{
    if (ulScope != PRTYS_PROCESS || lDelta != 0 || pid != 0)
        return ERROR_INVALID_PARAMETER;
    aulClasses.push_back(ulClass);
    return rcPriority;
}

class PriorityTest : public CmdlineTest {
protected:
    APIRET (*pfnSaved)(ULONG, ULONG, LONG, ULONG) = nullptr;
    void SetUp() override
    {
        CmdlineTest::SetUp();
        rs.flRun |= RS_SPLIT;
        // The record and the answer outlive a test, so both start afresh here.
        aulClasses.clear();
        rcPriority = NO_ERROR;
        // The real entry has to be saved before it is replaced, because TearDown puts back what is
        // stored here.
        pfnSaved = sysTable.pfnSetPriority;
        sysTable.pfnSetPriority = recordPriority;
    }
    void TearDown() override
    {
        // sysTable is shared by the whole program; without this, later tests would still reach
        // recordPriority.
        sysTable.pfnSetPriority = pfnSaved;
        CmdlineTest::TearDown();
    }
};

// Unlike /C or /K, /R may be repeated, and each one makes its own call. The first character of the
// value decides, so "+x" raises like "+".
TEST_F(PriorityTest, PlusRaisesMinusLowersEachTime)
{
    for (const char *psz : {"/R:+", "/R-", "-r:+x"}) {
        option = psz;
        ASSERT_TRUE(parseOption(option.data())) << psz;
    }
    // The outer parentheses keep the commas of the list from being read as separate macro
    // arguments.
    EXPECT_EQ((std::vector<ULONG>{PRTYC_FOREGROUNDSERVER, PRTYC_IDLETIME, PRTYC_FOREGROUNDSERVER}),
              aulClasses);
    EXPECT_EQ(NO_ERROR, rs.rc);
    EXPECT_EQ("", log());
}

TEST_F(PriorityTest, FailedChangeIsReportedWithItsCode)
{
    rs.flRun |= RS_UNATTENDED;
    rcPriority = ERROR_ACCESS_DENIED;
    option = "/R:+";
    EXPECT_FALSE(parseOption(option.data()));
    EXPECT_EQ(ERROR_ACCESS_DENIED, rs.rc);
    // The 5 is ERROR_ACCESS_DENIED, the answer set above, which is also kept in rs.rc.
    EXPECT_EQ("Error: failed to change the progress priority. DosSetPriority() returned 5.\n", log());
}

struct ConfirmCase {
    const char *pszOption;
    ULONG flBits;
};

void PrintTo(const ConfirmCase &c, std::ostream *os)
{
    *os << c.pszOption;
}

class ConfirmForms : public CmdlineTest, public ::testing::WithParamInterface<ConfirmCase> {};

TEST_P(ConfirmForms, SetTheirBits)
{
    rs.flRun |= RS_JOIN;
    option = GetParam().pszOption;
    ASSERT_TRUE(parseOption(option.data()));
    // The whole of flRun is compared, so a stray bit fails the test as well as a missing one.
    EXPECT_EQ(RS_QUIET | RS_JOIN | GetParam().flBits, rs.flRun);
}

// The first character of the value decides: "1x" counts as 1 and "no" as N, in either case. "/W:"
// without a value is the same as "/W".
INSTANTIATE_TEST_SUITE_P(Forms, ConfirmForms, ::testing::Values(
    ConfirmCase{"/W", RS_CONFIRM}, ConfirmCase{"/W:", RS_CONFIRM},
    ConfirmCase{"/W:1", RS_CONFIRM | RS_ONEPIECE}, ConfirmCase{"-w1x", RS_CONFIRM | RS_ONEPIECE},
    ConfirmCase{"/W:N", RS_CONFIRM | RS_NOCHECK}, ConfirmCase{"/W:no", RS_CONFIRM | RS_NOCHECK},
    ConfirmCase{"/Wn", RS_CONFIRM | RS_NOCHECK}), CaseNames());

// A second /W is no error; its bits join those of the first, so /W:1 followed by /W:N leaves all
// three set.
TEST_F(CmdlineTest, RepeatedConfirmationAddsItsBits)
{
    rs.flRun |= RS_SPLIT;
    std::string one = "/W:1", none = "/W:N";
    ASSERT_TRUE(parseOption(one.data()));
    ASSERT_TRUE(parseOption(none.data()));
    EXPECT_EQ(RS_CONFIRM | RS_ONEPIECE | RS_NOCHECK,
              rs.flRun & (RS_CONFIRM | RS_ONEPIECE | RS_NOCHECK));
}

// A continuable error that cannot be asked (no console) takes the answer
// that ends the run.
TEST_F(CmdlineTest, ConfirmationWithAnotherParameterIsContinuable)
{
    // Opening /dev/tty succeeds only with a controlling terminal. The question would then wait for
    // a key, so the test is skipped.
    int fdTty = open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (fdTty >= 0) {
        close(fdTty);
        GTEST_SKIP() << "a terminal would ask";
    }
    rs.flRun |= RS_SPLIT;
    option = "/W:2";
    EXPECT_FALSE(parseOption(option.data()));
    EXPECT_FALSE(rs.flRun & RS_CONFIRM);
    EXPECT_EQ("Error: invalid option:\n/W:2.\nno confirmation will be asked before "
              "reading/writing a file part" + USAGE_END,
              log());
}

// The run goes on here: the result is TRUE despite the logged error, and RS_CONFIRM stays off
// because nobody could press the key.
TEST_F(CmdlineTest, ConfirmationUnderUnattendedIsReportedAndPassedOver)
{
    rs.flRun |= RS_JOIN | RS_UNATTENDED;
    option = "/W";
    EXPECT_TRUE(parseOption(option.data()));
    EXPECT_FALSE(rs.flRun & RS_CONFIRM);
    EXPECT_EQ("Error: invalid option:\n/W.\nthis option is ignored since is incompatible with /U"
                  + USAGE_END + "\n",
              log());
}

TEST_F(CmdlineTest, SplitTakesOneFreeParameter)
{
    rs.flRun |= RS_SPLIT;
    std::string first = "data.bin", second = "other.bin";
    ASSERT_TRUE(addParameter(first.data()));
    // The pointer itself is stored, not a copy of the text, so the argument must live as long as
    // rs uses it.
    EXPECT_EQ(first.data(), rs.pszWholeFile);
    EXPECT_FALSE(addParameter(second.data()));
    EXPECT_EQ(first.data(), rs.pszWholeFile);
    EXPECT_EQ("Error: unexpected parameter\nother.bin\nduplicate parameter (name of file to be "
              "splitted)" + USAGE_END + "\n",
              log());
}

TEST_F(CmdlineTest, JoinTakes9999PieceNames)
{
    rs.flRun |= RS_JOIN;
    std::vector<std::string> names;
    names.reserve(MAX_CMDLINE_PIECES + 1);
    // Runs up to and including the limit, which makes one name too many: p.10000 at index 9999,
    // kept for the refusal below.
    for (ULONG i = 0; i <= MAX_CMDLINE_PIECES; i++)
        names.push_back("p." + std::to_string(i + 1));
    for (ULONG i = 0; i < MAX_CMDLINE_PIECES; i++)
        ASSERT_TRUE(addParameter(names[i].data())) << i;
    EXPECT_EQ(MAX_CMDLINE_PIECES, rs.cPieces);
    EXPECT_STREQ("p.1", rs.apszPieces[0]);
    EXPECT_STREQ("p.9999", rs.apszPieces[9998]);
    EXPECT_EQ("", log());

    EXPECT_FALSE(addParameter(names[MAX_CMDLINE_PIECES].data()));
    // The refused name is not counted, and the table keeps its 9999 entries.
    EXPECT_EQ(MAX_CMDLINE_PIECES, rs.cPieces);
    EXPECT_EQ("Error: too many command line parameters.\n\n", log());
}

}  // namespace
