// The piece list file of a join: line ends, limits, the NUL end, and every
// refusal with its report and return code.
#include "cmdline/commandLine.h"
#include "cmdline/listFile.h"
#include "sys/runState.h"
#include "logged/memBlocks.h"
#include "sys/sysTable.h"
#include "runStateTest.h"
#include "caseNames.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Compared after gettingMessage(), because the path is logged before the file's contents are
// judged.
const std::string TOO_FEW = "Error: the list of the file pieces contains just one or no entry.\n\n";

// The runs start in join mode, the mode in which /F is accepted. readList() leaves its result in
// the global rs, where entries() and the checks look it up. TearDown frees both blocks of that
// result, so a test that frees them itself must also set the pointers to null.
class ListFileTest : public LoggedRunTest {
protected:
    // A member, so that the characters handed to parseListOption stay in place after readList()
    // has returned.
    std::string option;
    ListFileTest() : LoggedRunTest(RS_QUIET | RS_JOIN) {}
    void TearDown() override
    {
        if (rs.pszListText)
            memFree(rs.pszListText);
        if (rs.apszPieces)
            memFree(rs.apszPieces);
        LoggedRunTest::TearDown();
    }
    // Writes the list and reads it with /F:path.
    BOOL readList(const std::string &bytes)
    {
        // The contents travel as a std::string, so a NUL among them reaches the file instead of
        // ending it.
        writeFile(dir / "list", bytes);
        option = "/F:" + (dir / "list");
        return parseListOption(option.data());
    }
    std::string gettingMessage() const
    {
        return "Getting the list of the file pieces from:\n" + (dir / "list") + ".\n";
    }
    std::vector<std::string> entries() const
    {
        std::vector<std::string> v;
        // Each name is copied into a std::string, so comparisons are by text and not by address.
        // With cPieces at 0 the table is not touched.
        for (ULONG i = 0; i < rs.cPieces; i++)
            v.push_back(rs.apszPieces[i]);
        return v;
    }
};

struct ListCase {
    std::string bytes;
    std::vector<std::string> entries;
};

void PrintTo(const ListCase &c, std::ostream *os)
{
    *os << shownBytes(c.bytes);
}

class ListLines : public ListFileTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ListLines, EachNonEmptyLineIsOneEntry)
{
    ASSERT_TRUE(readList(GetParam().bytes));
    EXPECT_EQ(GetParam().entries, entries());
    // RS_JOINLIST marks an accepted list; the refusals below check that it stays clear.
    EXPECT_TRUE(rs.flRun & RS_JOINLIST);
    EXPECT_EQ(NO_ERROR, rs.rc);
    // Equality, not a search: an accepted list logs the path message and nothing more.
    EXPECT_EQ(gettingMessage(), log());
}

// CR LF, a lone LF and a lone CR each end a line, and the last line needs no end. In "a\r\r\nb\r"
// the first CR ends "a", CR LF then closes an empty line, and "b" follows. Blanks are not trimmed,
// so a line of two spaces is an entry. In the last case the explicit length 10 carries the text
// past its inner NUL, and "c" and "d" behind that NUL are not read.
INSTANTIATE_TEST_SUITE_P(LineEnds, ListLines, ::testing::Values(
    ListCase{"a.001\r\na.002\r\n", {"a.001", "a.002"}},
    ListCase{"a.001\na.002\n", {"a.001", "a.002"}},
    ListCase{"a.001\ra.002\r", {"a.001", "a.002"}},
    ListCase{"a.001\r\na.002", {"a.001", "a.002"}},
    ListCase{"\r\n\r\na\r\n\r\n\nb\r\n\r\n", {"a", "b"}},
    ListCase{"a\n\rb", {"a", "b"}},
    ListCase{"a\r\r\nb\r", {"a", "b"}},
    ListCase{"  \nb c \n", {"  ", "b c "}},
    ListCase{std::string("a\nb\n\0c\nd\n", 10), {"a", "b"}}), CaseNames());

TEST_F(ListFileTest, ThreeMebibytesAreReadOneByteMoreIsRefused)
{
    std::string bytes = "a\r\nb\r\n";
    // The first two lines take 6 bytes, so the third entry is 3145722 times 'x' with no line end
    // after it. Measuring it as a C string also shows that a NUL follows the text when the file
    // fills the limit exactly.
    bytes.resize(3145728, 'x');
    ASSERT_TRUE(readList(bytes));
    EXPECT_EQ(3u, rs.cPieces);
    EXPECT_EQ(3145728u - 6, std::string(rs.apszPieces[2]).size());
    memFree(rs.pszListText);
    memFree(rs.apszPieces);
    rs.pszListText = nullptr;
    rs.apszPieces = nullptr;
    // With the flag still set, the second call would be refused as a repeated /F before it looked
    // at the size.
    rs.flRun &= ~RS_JOINLIST;
    // The log is emptied so that the comparison below sees only the second call's messages.
    ASSERT_EQ(0, ftruncate(rs.hfLog, 0));

    bytes.push_back('x');
    EXPECT_FALSE(readList(bytes));
    EXPECT_EQ(ERROR_INVALID_DATA, rs.rc);
    EXPECT_FALSE(rs.flRun & RS_JOINLIST);
    EXPECT_EQ(gettingMessage()
                  + "Error: the file size of the list of file pieces exceeds 3 MBs (3145729).\n\n",
              log());
}

TEST_F(ListFileTest, LinesAreCountedWithTheEmptyOnes)
{
    std::string bytes = "a\nb" + std::string(99997, '\n');   // 99999 lines
    ASSERT_TRUE(readList(bytes));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), entries());
    memFree(rs.pszListText);
    memFree(rs.apszPieces);
    rs.pszListText = nullptr;
    rs.apszPieces = nullptr;
    rs.flRun &= ~RS_JOINLIST;
    ASSERT_EQ(0, ftruncate(rs.hfLog, 0));

    // One more line end gives 100000 and a refusal, although only two lines hold a name.
    EXPECT_FALSE(readList(bytes + "\n"));
    EXPECT_EQ(ERROR_INVALID_DATA, rs.rc);
    EXPECT_EQ(gettingMessage()
                  + "Error: the list of file pieces contains too many entries (100000).\n\n",
              log());
}

TEST_F(ListFileTest, FewerThanTwoEntriesAreRefusedWithCode13)
{
    // No line, one name, only empty lines, and a second name hidden behind a NUL: none of them
    // yields two entries.
    for (const std::string &bytes : {std::string(""), std::string("a.001\r\n"),
                                     std::string("\n\n\r\n"), std::string("a\n\0b\n", 5)}) {
        SCOPED_TRACE(bytes);
        // Reset in each round, or the code left by the round before would satisfy the check.
        rs.rc = NO_ERROR;
        ASSERT_EQ(0, ftruncate(rs.hfLog, 0));
        EXPECT_FALSE(readList(bytes));
        EXPECT_EQ(ERROR_INVALID_DATA, rs.rc);
        EXPECT_EQ(gettingMessage() + TOO_FEW, log());
        // Whatever a refused list has left in rs is freed here, and the pointers are cleared so
        // that neither the next round nor TearDown frees it again.
        if (rs.pszListText)
            memFree(rs.pszListText);
        if (rs.apszPieces)
            memFree(rs.apszPieces);
        rs.pszListText = nullptr;
        rs.apszPieces = nullptr;
        rs.flRun &= ~RS_JOINLIST;
    }
}

TEST_F(ListFileTest, ListReplacesTheNamesGivenBeforeAndRefusesLaterOnes)
{
    std::string a = "x.1", b = "x.2", c = "x.3";
    // Two names given singly come first; the list then takes their place and is not appended, so
    // three entries remain and not five.
    ASSERT_TRUE(addParameter(a.data()));
    ASSERT_TRUE(addParameter(b.data()));
    ASSERT_TRUE(readList("a.001\na.002\na.003\n"));
    EXPECT_EQ((std::vector<std::string>{"a.001", "a.002", "a.003"}), entries());

    // A continuable error ends an unattended run, so the refused name makes addParameter return
    // FALSE.
    rs.flRun |= RS_UNATTENDED;
    EXPECT_FALSE(addParameter(c.data()));
    EXPECT_EQ(3u, rs.cPieces);
}

struct ListRefusal {
    ULONG flRun;           // besides RS_QUIET
    const char *pszOption;
    std::string report;    // as the log receives it
};

void PrintTo(const ListRefusal &c, std::ostream *os)
{
    *os << std::string(c.pszOption) + " in " + modeWords(c.flRun);
}

class ListRefused : public ListFileTest, public ::testing::WithParamInterface<ListRefusal> {};

TEST_P(ListRefused, ReportsWithoutReadingAnything)
{
    const ListRefusal &c = GetParam();
    // Assigned, not or-ed: the fixture's RS_JOIN must not remain set in the RS_SPLIT case.
    rs.flRun = RS_QUIET | c.flRun;
    option = c.pszOption;
    EXPECT_FALSE(parseListOption(option.data()));
    EXPECT_EQ(c.report, log());
    // These refusals leave the return code alone; in the PrepareRun tests a refused argument ends
    // in 87.
    EXPECT_EQ(NO_ERROR, rs.rc);
    EXPECT_EQ(nullptr, rs.pszListText);
}

// The first two are continuable errors and need RS_UNATTENDED to end in FALSE. The switch is
// quoted as typed, so "-f:list" is reported as (-f).
INSTANTIATE_TEST_SUITE_P(, ListRefused, ::testing::Values(
    ListRefusal{RS_SPLIT | RS_UNATTENDED, "/F:list",
                "Error: invalid option:\n/F:list\nis not compatible with file-splitting" + USAGE_END},
    ListRefusal{RS_JOIN | RS_JOINMASK | RS_UNATTENDED, "-f:list",
                "Error: this option (-f) is not compatible with /I" + USAGE_END},
    ListRefusal{RS_JOIN | RS_JOINLIST, "/F:list",
                "Error: the option /F has already been specified.\n\n"},
    ListRefusal{RS_JOIN, "/F",
                "Error: the name of the file containing the list of the file pieces has not\n"
                "been specified" + USAGE_END + "\n"},
    ListRefusal{RS_JOIN, "/F:",
                "Error: the name of the file containing the list of the file pieces has not\n"
                "been specified" + USAGE_END + "\n"}), CaseNames());

TEST_F(ListFileTest, MissingFileEndsTheRunWithTheSystemCode)
{
    option = "/F:" + (dir / "none");
    EXPECT_FALSE(parseListOption(option.data()));
    // The system's own code is kept, unlike the invalid data code of a list that was read and
    // refused.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, rs.rc);
    EXPECT_FALSE(rs.flRun & RS_JOINLIST);
}

// Base services that stand in for a file that changes under the program.
unsigned cCloses;
APIRET (*pfnRealClose)(HFILE);
// Counts and then really closes, so no descriptor is left open by the tests.
APIRET countingClose(HFILE hf)
{
    cCloses++;
    return pfnRealClose(hf);
}
APIRET failingFileInfo(HFILE, ULONG, PVOID, ULONG)
{
    return ERROR_ACCESS_DENIED;
}
// Success with zero bytes is how a read reports the end of the file. The size was asked for
// earlier, so the two answers disagree.
APIRET emptyRead(HFILE, PVOID, ULONG, ULONG *pcbActual)
{
    *pcbActual = 0;
    return NO_ERROR;
}

class ListFileFaults : public ListFileTest {
protected:
    // Copied when the test object is built, before SetUp puts countingClose into the table.
    SysTable saved = sysTable;
    void SetUp() override
    {
        ListFileTest::SetUp();
        cCloses = 0;
        // Must be taken before the next line replaces the entry; otherwise countingClose would
        // call itself without end.
        pfnRealClose = sysTable.pfnClose;
        sysTable.pfnClose = countingClose;
    }
    void TearDown() override
    {
        // The table is restored first, so that the base clean-up runs with the real services.
        sysTable = saved;
        ListFileTest::TearDown();
    }
};

TEST_F(ListFileFaults, FailedSizeQueryClosesTheFileAndKeepsItsCode)
{
    sysTable.pfnQueryFileInfo = failingFileInfo;
    EXPECT_FALSE(readList("a\nb\n"));
    EXPECT_EQ(ERROR_ACCESS_DENIED, rs.rc);
    // Exactly one close: the file is not left open on the error path, nor closed twice.
    EXPECT_EQ(1u, cCloses);
}

TEST_F(ListFileFaults, FileEmptiedAfterItWasMeasuredIsNoList)
{
    sysTable.pfnRead = emptyRead;
    // The file is measured at 4 bytes but delivers none. What counts is what was read, so the
    // result is that of an empty list.
    EXPECT_FALSE(readList("a\nb\n"));
    EXPECT_EQ(ERROR_INVALID_DATA, rs.rc);
    EXPECT_FALSE(rs.flRun & RS_JOINLIST);
    EXPECT_EQ(1u, cCloses);
    EXPECT_EQ(gettingMessage() + TOO_FEW, log());
}

}  // namespace
