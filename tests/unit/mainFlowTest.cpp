// The main flow: the pre-scan of /U and /L, the log file name, the order in
// which the command line is read, the clean-up and the final verdict.
#include "frame/mainFlow.h"

#include "captureOutput.h"
#include "sys/runState.h"
#include "logged/memBlocks.h"
#include "sys/sysTable.h"
#include "runStateTest.h"
#include "caseNames.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Joins with single blanks: {"J", "/F"} gives "J /F". An empty list gets a text of its own, so
// that its case still has something to show.
std::string joined(const std::vector<std::string> &args)
{
    std::string text;
    for (const std::string &arg : args)
        text += (text.empty() ? "" : " ") + arg;
    return text.empty() ? "no argument" : text;
}

// F_GETFD only queries the descriptor's flags and fails on a closed one, so the check changes
// nothing.
bool isOpen(int fd)
{
    return fcntl(fd, F_GETFD) != -1;
}

// Each test starts from a reset rs and without LOGFILES, so the caller's environment cannot change
// the default log name. TearDown puts the variable back and releases what rs still holds. It goes
// by the values in rs: a test that closes a descriptor itself must set it to -1, and a freed
// block's pointer must be null.
class MainFlowTest : public ::testing::Test {
protected:
    ScratchDir dir;
    std::string savedLogFiles;
    // Kept apart from the text because unset and empty differ: unset gives "vum.log", empty gives
    // "/vum.log".
    bool fHadLogFiles = false;
    void SetUp() override
    {
        resetRunState();
        const char *psz = std::getenv("LOGFILES");
        fHadLogFiles = psz != nullptr;
        // Copied before unsetenv, since the pointer from getenv need not stay valid after the
        // environment changes.
        savedLogFiles = psz ? psz : "";
        unsetenv("LOGFILES");
    }
    void TearDown() override
    {
        if (fHadLogFiles)
            setenv("LOGFILES", savedLogFiles.c_str(), 1);
        else
            unsetenv("LOGFILES");
        if (rs.hfLog >= 0)
            close(rs.hfLog);
        if (rs.hfWholeFile >= 0)
            close(rs.hfWholeFile);
        if (rs.apszPieces)
            memFree(rs.apszPieces);
        if (rs.pszListText)
            memFree(rs.pszListText);
        // Last, because the lines above still need the descriptors and pointers in rs.
        resetRunState();
    }
    // A log of the test's own, as /L would have opened it.
    void openTestLog()
    {
        // With O_APPEND a write after ftruncate starts at offset 0 again; without it the old
        // offset would leave a gap of NUL bytes in front of the text.
        rs.hfLog = open((dir / "log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
        ASSERT_GE(rs.hfLog, 0);
    }
    // Reads by path and not through rs.hfLog, so it also works after the run has closed its log.
    std::string log() { return readFile(dir / "log"); }
};

// A handler that records the option it was handed.
std::vector<std::string> handed;
// What recordOption returns; a test sets it to tell the handler's answer from preScanOption's own.
BOOL fHandlerResult;
BOOL recordOption(PSZ pszOption)
{
    handed.push_back(pszOption);
    return fHandlerResult;
}

struct PreScanCase {
    Args args;
    const char *pszHanded;   // null: the handler is not called
};

TEST_F(MainFlowTest, PreScanHandsOverOnlyTheLastOccurrence)
{
    // The last match wins, with either switch character and either case of the letter. "L:a" has
    // no switch character and is skipped, as are a bare "/" and "-". The search starts at index 2,
    // so a lone "/L:a" in the command's place is not found.
    std::vector<PreScanCase> cases = {
        {{"vum", "S:2", "/L:a", "f", "-l:b"}, "-l:b"},
        {{"vum", "S:2", "/Lx", "/U", "/L"}, "/L"},
        {{"vum", "/L:a", "S:2"}, nullptr},    // index 1 is the command
        {{"vum", "S:2", "L:a", "/La/", "/X"}, "/La/"},
        {{"vum", "S:2", "/", "-"}, nullptr},
        {{"vum"}, nullptr},
    };
    for (PreScanCase &c : cases) {
        // The last case has only the program name, so texts[2] may not be read there.
        SCOPED_TRACE(c.args.texts.size() > 2 ? c.args.texts[2] : "");
        handed.clear();
        // FALSE, because a scan that finds nothing returns TRUE: the two outcomes can then be told
        // apart.
        fHandlerResult = FALSE;
        BOOL fResult = preScanOption(c.args.argc(), c.args.argv(), 'L', recordOption);
        if (c.pszHanded) {
            EXPECT_EQ(std::vector<std::string>{c.pszHanded}, handed);
            EXPECT_FALSE(fResult);   // the handler's result
        } else {
            EXPECT_TRUE(handed.empty());
            EXPECT_TRUE(fResult);
        }
    }
}

TEST_F(MainFlowTest, OnlyTheLastLogOptionCreatesItsFile)
{
    std::string a = dir / "a.log", b = dir / "b.log";
    Args args{"vum", "?", "/L:" + a, "/L:" + b};
    ASSERT_TRUE(preScanOption(args.argc(), args.argv(), 'L', openLogFile));
    EXPECT_TRUE(isOpen(rs.hfLog));
    // The earlier option never reaches openLogFile, so no stray file is created for it.
    EXPECT_FALSE(fileExists(a));
    EXPECT_TRUE(fileExists(b));
}

TEST_F(MainFlowTest, UnattendedIgnoresWhatFollowsTheLetter)
{
    // The "/U" stands at index 1, the command's place, so it is "-u:whatever" that sets the flag.
    Args args{"vum", "/U", "J", "-u:whatever"};
    ASSERT_TRUE(preScanOption(args.argc(), args.argv(), 'U', setUnattended));
    // Equality of the whole word: the "J" in between must not have set a mode during the pre-scan.
    EXPECT_EQ(RS_UNATTENDED, rs.flRun);
}

struct LogNameCase {
    const char *pszLogFiles;   // null: not set
    std::string name;
};

TEST_F(MainFlowTest, DefaultLogNameFollowsLogFiles)
{
    // A '/' is added unless the value already ends in '/' or '\'. An empty value counts as set and
    // gets the separator too.
    std::vector<LogNameCase> cases = {
        {nullptr, "vum.log"},
        {"C:\\LOGS", "C:\\LOGS/vum.log"},
        {"C:\\LOGS\\", "C:\\LOGS\\vum.log"},
        {"logs/", "logs/vum.log"},
        {"", "/vum.log"},
        // 251 characters and a separator, or 252 ending in one, fill 260 bytes
        {nullptr, ""},
    };
    // 251 + 1 + 7 and 252 + 7 both make 259 characters, and the closing NUL fills the 260th byte.
    // The strings must outlive the loop, since the cases hold only pointers into them.
    std::string fits251(251, 'd'), fits252 = std::string(251, 'd') + "\\";
    // Replaces the empty last entry of the table, which only kept the place.
    cases.back() = {fits251.c_str(), fits251 + "/vum.log"};
    cases.push_back({fits252.c_str(), fits252 + "vum.log"});

    for (const LogNameCase &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.pszLogFiles)
            setenv("LOGFILES", c.pszLogFiles, 1);
        else
            unsetenv("LOGFILES");
        char achName[CCHMAXPATH];
        ASSERT_TRUE(defaultLogFileName(achName, sizeof achName));
        EXPECT_EQ(c.name, achName);
    }
}

TEST_F(MainFlowTest, LogFilesTooLongForTheNameIsRefused)
{
    openTestLog();
    rs.flRun = RS_QUIET;
    // The first two values both lead to 260 characters: 252 plus "/vum.log", and 253 plus
    // "vum.log". That is one more than fits.
    for (const std::string &value : {std::string(252, 'd'), std::string(252, 'd') + "/",
                                     std::string(5000, 'd')}) {
        SCOPED_TRACE(value.size());
        ASSERT_EQ(0, ftruncate(rs.hfLog, 0));
        setenv("LOGFILES", value.c_str(), 1);
        char achName[CCHMAXPATH + 8];
        // A guard byte just behind the size that is passed; it would change if the name were
        // written past its limit.
        achName[CCHMAXPATH] = 'G';
        EXPECT_FALSE(defaultLogFileName(achName, CCHMAXPATH));
        EXPECT_EQ('G', achName[CCHMAXPATH]);
        EXPECT_EQ("Error: the value of the environment variable LOGFILES is too long ("
                      + std::to_string(value.size())
                      + " characters):\nthe name of the log file made from it may not exceed "
                        "259 characters.\n\n",
                  log());
    }
}

TEST_F(MainFlowTest, LogFilesNamesTheDirectoryOfTheLog)
{
    // The form ending in a backslash must reach the same directory, so openLogFile has to treat
    // '\' as a path separator when it opens the file.
    for (const std::string &value : {dir.path, dir.path + "/", dir.path + "\\"}) {
        SCOPED_TRACE(value);
        // Removed in every round, or the file of the round before would satisfy fileExists.
        unlink((dir / "vum.log").c_str());
        setenv("LOGFILES", value.c_str(), 1);
        std::string option = "/L";
        ASSERT_TRUE(openLogFile(option.data()));
        EXPECT_TRUE(isOpen(rs.hfLog));
        EXPECT_TRUE(fileExists(dir / "vum.log"));
        close(rs.hfLog);
        // Marks the log as closed, so that TearDown does not close the same number again.
        rs.hfLog = -1;
    }
}

TEST_F(MainFlowTest, TooLongLogFilesEndsTheRunBeforeTheCommand)
{
    setenv("LOGFILES", std::string(300, 'd').c_str(), 1);
    Args args{"vum", "S:2", "/L"};
    CaptureOutput capture;
    EXPECT_FALSE(prepareRun(args.argc(), args.argv()));
    capture.finish();
    EXPECT_EQ(ERROR_INVALID_PARAMETER, rs.rc);
    EXPECT_EQ(-1, rs.hfLog);
    // "S:2" comes first on the command line, yet its mode is not set: the log is opened before the
    // command is read.
    EXPECT_FALSE(rs.flRun & RS_SPLIT);
    // No log is open at this point, so the message is looked for on the error output.
    EXPECT_NE(std::string::npos, capture.err.find("LOGFILES is too long (300 characters)"));
}

struct RunCase {
    std::vector<std::string> args;   // after the program name; "/L" gets the test's log
    BOOL fReady;
    APIRET rc;
    ULONG flMode;
    std::string logged;              // what the log holds afterwards
};

void PrintTo(const RunCase &c, std::ostream *os)
{
    *os << joined(c.args);
}

// A macro, so that it can be joined with the literals around it in the table; the test swaps it
// for the real path, which is known only at run time.
#define LIST_NAME "<list>"

class PrepareRun : public MainFlowTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(PrepareRun, ReadsInOrderAndStopsAtTheFirstFailure)
{
    const RunCase &c = GetParam();
    // An empty list is refused, which gives the "/F" case its invalid data code.
    writeFile(dir / "empty.lst", "");
    Args args{"vum"};
    for (const std::string &s : c.args) {
        if (s == "/L")
            args.texts.push_back("/L:" + (dir / "log"));
        else if (s == "/F")
            args.texts.push_back("/F:" + (dir / "empty.lst"));
        else
            args.texts.push_back(s);
    }
    // Called after the last push, since a growing texts may move the strings that the argument
    // vector refers to.
    args.rebuild();

    CaptureOutput capture;
    EXPECT_EQ(c.fReady, prepareRun(args.argc(), args.argv()));
    capture.finish();
    EXPECT_EQ(c.rc, rs.rc);
    // Only the mode bits are compared; RS_UNATTENDED from a "/U" would otherwise disturb the
    // check.
    EXPECT_EQ(c.flMode, rs.flRun & RS_MODEMASK);
    EXPECT_FALSE(rs.flRun & RS_JOBSTARTED);
    EXPECT_EQ(nullptr, rs.pszBatchFile);   // no argument after the failure is read
    EXPECT_EQ(0u, rs.cbBuffer);
    std::string logged = c.logged;
    size_t at = logged.find(LIST_NAME);
    if (at != std::string::npos)
        logged.replace(at, sizeof LIST_NAME - 1, dir / "empty.lst");
    EXPECT_EQ(logged, log());
}

// In each case "/L" stands behind the argument that stops the reading, yet the log holds the
// report, because the pre-scan opened it first. The same goes for "/U" in the "J" case: it follows
// "/C" but already governs how that error is handled. In the "S:2" case "a" is taken as the file
// name and "b" is the surplus one.
INSTANTIATE_TEST_SUITE_P(, PrepareRun, ::testing::Values(
    // help: nothing after the command is read
    RunCase{{"?", "/B:x", "/Z", "/C", "/L"}, TRUE, NO_ERROR, RS_HELP, ""},
    RunCase{{"S:2", "a", "b", "/C", "/L"}, FALSE, ERROR_INVALID_PARAMETER, RS_SPLIT,
            "Error: unexpected parameter\nb\nduplicate parameter (name of file to be splitted)"
                + USAGE_END + "\n"},
    RunCase{{"X", "/C", "/L", "/U"}, FALSE, ERROR_INVALID_PARAMETER, 0,
            "Error: invalid command:\nX\nThe only valid commands are: ? (help), S (split) and J "
            "(join)." + USAGE_END + "\n"},
    // a continuable error in an unattended run ends it with 87
    RunCase{{"J", "/C", "/U", "/L"}, FALSE, ERROR_INVALID_PARAMETER, RS_JOIN,
            "Error: invalid option:\n/C\nis not compatible with file-joining" + USAGE_END},
    // the list file's own code is kept
    RunCase{{"J", "/F", "/C", "/L"}, FALSE, ERROR_INVALID_DATA, RS_JOIN,
            "Getting the list of the file pieces from:\n" LIST_NAME ".\n"
            "Error: the list of the file pieces contains just one or no entry.\n\n"}), CaseNames());

// DosSetPriority that only counts.
unsigned cPriorityCalls;
// Reports success without passing the call on, so the test process keeps its own priority.
APIRET countPriority(ULONG, ULONG, LONG, ULONG)
{
    cPriorityCalls++;
    return NO_ERROR;
}

TEST_F(MainFlowTest, PriorityChangesEvenWhenALaterArgumentFails)
{
    SysTable saved = sysTable;
    sysTable.pfnSetPriority = countPriority;
    cPriorityCalls = 0;
    // "/R:+" is valid and takes effect when it is read; "b" fails afterwards as a second file
    // name, and the change is not held back for it.
    Args args{"vum", "S:2", "/R:+", "a", "b"};
    CaptureOutput capture;
    EXPECT_FALSE(prepareRun(args.argc(), args.argv()));
    capture.finish();
    // Restored before the checks, and nothing in between can leave the test early.
    sysTable = saved;
    EXPECT_EQ(1u, cPriorityCalls);
    EXPECT_EQ(ERROR_INVALID_PARAMETER, rs.rc);
}

struct VerdictCase {
    ULONG flMode;
    APIRET rc;
    std::string verdict;
};

void PrintTo(const VerdictCase &c, std::ostream *os)
{
    *os << modeWords(c.flMode) + (c.rc == NO_ERROR ? " done" : " failed");
}

class Verdict : public MainFlowTest, public ::testing::WithParamInterface<VerdictCase> {};

TEST_P(Verdict, IsTheLastLineAndTheLogIsClosed)
{
    const VerdictCase &c = GetParam();
    openTestLog();
    // The numbers are noted because cleanUpRun resets the fields, and isOpen needs the old values.
    int fdLog = rs.hfLog;
    // Static, because rs still points to it after the test body has ended, until TearDown resets
    // rs.
    static char szWholeFile[] = "data.bin";
    // Without RS_JOBSTARTED there would be no verdict at all, as the next test shows.
    rs.flRun = c.flMode | RS_JOBSTARTED;
    rs.pszWholeFile = szWholeFile;
    rs.cPieces = 3;
    // Any open descriptor will do here; this one is a separate read-only opening of the log file
    // and does not disturb its contents.
    rs.hfWholeFile = open((dir / "log").c_str(), O_RDONLY | O_CLOEXEC);
    int fdWhole = rs.hfWholeFile;
    // TearDown does not free this block; its release is left to cleanUpRun.
    rs.pbBuffer = (PBYTE)memAlloc(65536);
    ASSERT_NE(nullptr, rs.pbBuffer);
    rs.rc = c.rc;

    CaptureOutput capture;
    cleanUpRun();
    capture.finish();
    EXPECT_EQ(c.verdict + "\n", capture.out);
    // The same text goes to the console and to the log, and it must be in the log before that is
    // closed.
    EXPECT_EQ(c.verdict + "\n", log());
    EXPECT_FALSE(isOpen(fdLog));
    EXPECT_FALSE(isOpen(fdWhole));
    EXPECT_EQ(-1, rs.hfLog);
    EXPECT_EQ(c.rc, rs.rc);
}

// The texts are compared character by character, spelling included. Any code other than NO_ERROR
// selects the "Failed" form, and the 3 is the piece count set in the test.
INSTANTIATE_TEST_SUITE_P(Texts, Verdict, ::testing::Values(
    VerdictCase{RS_SPLIT, NO_ERROR, "data.bin\n has been successfully splitted in 3 pieces"},
    VerdictCase{RS_SPLIT, ERROR_WRITE_FAULT, "Failed to split:\n data.bin\nin 3 pieces"},
    VerdictCase{RS_JOIN, NO_ERROR, "data.bin\n has been succesfully created from 3 pieces"},
    VerdictCase{RS_JOIN, ERROR_DISK_FULL, "Failed to create:\n data.bin\nfrom 3 pieces"}), CaseNames());

TEST_F(MainFlowTest, WithoutAStartedJobThereIsNoVerdictAndTheLogStaysOpen)
{
    openTestLog();
    rs.flRun = RS_JOIN;
    rs.hfWholeFile = open((dir / "log").c_str(), O_RDONLY | O_CLOEXEC);
    int fdWhole = rs.hfWholeFile;
    // A real block, so that freeing it is valid; the null pointer checked below keeps TearDown
    // from freeing it again.
    rs.apszPieces = (PSZ *)memAlloc(4096);
    ASSERT_NE(nullptr, rs.apszPieces);
    rs.rc = ERROR_INVALID_PARAMETER;

    CaptureOutput capture;
    cleanUpRun();
    capture.finish();
    EXPECT_EQ("", capture.out);
    EXPECT_EQ("", log());
    // The log stays open without a started job, and TearDown closes it.
    EXPECT_TRUE(isOpen(rs.hfLog));
    EXPECT_FALSE(isOpen(fdWhole));
    EXPECT_EQ(nullptr, rs.apszPieces);
    EXPECT_EQ(ERROR_INVALID_PARAMETER, rs.rc);
}

TEST_F(MainFlowTest, MainReturnsTheCodeAndIgnoresPipeAndFileSizeSignals)
{
    // Set to the default first, so that an ignored signal found afterwards can only be the work of
    // vumMain.
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    Args args{"vum", "X"};
    CaptureOutput capture;
    int status = vumMain(args.argc(), args.argv());
    capture.finish();
    // The process status is the run's return code itself: 87 is ERROR_INVALID_PARAMETER.
    EXPECT_EQ(87, status);
    EXPECT_EQ("", capture.out);
    EXPECT_NE(std::string::npos, capture.err.find("Error: invalid command:\nX\n"));
    struct sigaction sa = {};
    // A null new action makes this a query that leaves the handler as it is.
    sigaction(SIGPIPE, nullptr, &sa);
    EXPECT_EQ(SIG_IGN, sa.sa_handler);
    sigaction(SIGXFSZ, nullptr, &sa);
    EXPECT_EQ(SIG_IGN, sa.sa_handler);
    // Signal handling belongs to the whole process, so the defaults are put back for the tests
    // that follow.
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
}

}  // namespace
