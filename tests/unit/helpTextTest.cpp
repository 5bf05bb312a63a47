// The help text: line counting and the line index on the byte sequences that
// matter, the help file name beside the program, and loading with every
// failure leaving nothing held.
#include "viewer/helpText.h"

#include "captureOutput.h"
#include "sys/runState.h"
#include "logged/memBlocks.h"
#include "sysDouble.h"
#include "testFiles.h"
#include "caseNames.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Reads each index entry as a string up to its NUL, so a comparison with the expected lines also
// proves that the line breaks in the text no longer run one line into the next.
std::vector<std::string> linesOf(const HelpText &text)
{
    std::vector<std::string> lines;
    for (ULONG i = 0; i < text.cLines; i++)
        lines.push_back(text.apszLines[i]);
    return lines;
}

void resetForLoad()
{
    resetRunState();
}

// bytes is a std::string rather than a plain pointer so that a case can carry a NUL in the middle
// of its text.
struct LineCase {
    const char *name;
    std::string bytes;
    std::vector<std::string> lines;
};

// GoogleTest finds this by argument-dependent lookup and prints the case by its name; without it
// the failure output would show the raw bytes of the struct.
void PrintTo(const LineCase &c, std::ostream *os)
{
    *os << c.name;
}

class LineBreaks : public ::testing::TestWithParam<LineCase> {};

// Checks countLines and buildLineIndex against the same expected list, since an index sized by one
// count and filled by another rule would overrun or leave entries unset.
TEST_P(LineBreaks, CountAndIndexAgree)
{
    const LineCase &c = GetParam();
    resetForLoad();
    // A writable copy is needed because the index ends the lines inside the text itself. The NUL
    // pushed after it is the end that both functions look for.
    std::vector<char> block(c.bytes.begin(), c.bytes.end());
    block.push_back('\0');

    EXPECT_EQ(countLines(block.data()), c.lines.size());

    HelpText text = {};
    text.pchText = block.data();
    // Any value but 0 will do here: it shows that building the index sets the top line back rather
    // than leaving it as it was.
    text.iTopLine = 7;
    ASSERT_NE(buildLineIndex(&text), nullptr);
    EXPECT_EQ(text.iTopLine, 0u);
    // The index points into the text block and holds no copies, so the block must live as long as
    // the index is used.
    EXPECT_EQ(text.apszLines[0], block.data());
    EXPECT_EQ(linesOf(text), c.lines);
    // Only the index was allocated by the call; the text belongs to the vector.
    memFree(text.apszLines);
}

// CR LF is one break, while LF CR is two, and a break at the very end opens one more, empty line.
// "\r\r\n\n" therefore splits into CR, CR LF and LF: three breaks, four empty lines. The NUL case
// passes its length of 9, as a string built from the literal alone would stop at the NUL and never
// hold the bytes after it.
INSTANTIATE_TEST_SUITE_P(
    Texts, LineBreaks,
    ::testing::Values(
        LineCase{"Empty", "", {""}},
        LineCase{"CrLfWithFinalBreak", "a\r\nb\r\n", {"a", "b", ""}},
        LineCase{"LfCrIsTwoBreaks", "a\n\rb", {"a", "", "b"}},
        LineCase{"LoneCr", "a\rb", {"a", "b"}},
        LineCase{"LoneLf", "a\nb", {"a", "b"}},
        LineCase{"CrLf", "a\r\nb", {"a", "b"}},
        LineCase{"OnlyCrLf", "\r\n", {"", ""}},
        LineCase{"TwoLf", "\n\n", {"", "", ""}},
        LineCase{"CrThenCrLfThenLf", "\r\r\n\n", {"", "", "", ""}},
        LineCase{"NulCutsTheText", std::string("a\nb\0c\nd\r\n", 9), {"a", "b"}},
        LineCase{"ControlsStay", "\ta\tb\x1b[1m\x7f", {"\ta\tb\x1b[1m\x7f"}}),
    [](const ::testing::TestParamInfo<LineCase> &c) { return std::string(c.param.name); });

struct NameCase {
    const char *program;
    const char *help;
};

// Only a dot after the last slash starts an extension, and only the last such dot: my.dir keeps
// its dot and vum gains .txt, while tool.v2.bin loses just .bin. With a slash at the end the last
// component is empty, so .txt is appended to it.
TEST(HelpFileName, ExtensionOfTheLastComponentBecomesTxt)
{
    const NameCase cases[] = {
        {"/usr/local/bin/vum", "/usr/local/bin/vum.txt"},
        {"/opt/my.dir/vum", "/opt/my.dir/vum.txt"},
        {"/opt/tool.v2.bin", "/opt/tool.v2.txt"},
        {"/opt/VUM.EXE", "/opt/VUM.txt"},
        {"/a.b\\c", "/a.txt"},  // only the slash separates
        {"vum", "vum.txt"},
        {"dir.x/", "dir.x/.txt"},
        {"", ".txt"},
    };
    for (const NameCase &c : cases) {
        // The name is changed in place and the function is given no size, so the caller's buffer
        // must have the full CCHMAXPATH characters even for a short name.
        char achPath[CCHMAXPATH];
        std::snprintf(achPath, sizeof(achPath), "%s", c.program);
        EXPECT_TRUE(helpFileNameFromPath(achPath)) << c.program;
        EXPECT_STREQ(achPath, c.help) << c.program;
    }
}

TEST(HelpFileName, NameThatWouldNotFitIsRefusedUnchanged)
{
    // 255 characters without an extension leave exactly room for ".txt".
    std::string fits(255, 'a');
    char achPath[CCHMAXPATH];
    std::snprintf(achPath, sizeof(achPath), "%s", fits.c_str());
    EXPECT_TRUE(helpFileNameFromPath(achPath));
    EXPECT_EQ(std::string(achPath), fits + ".txt");

    // One character more than the name above: 256 + 4 for ".txt" + 1 for the NUL makes 261, where
    // 260 still fitted.
    std::string tooLong = "/" + std::string(255, 'b');
    // The eight bytes past CCHMAXPATH are a guard: they must still be '#' afterwards, which shows
    // that the refusal comes before any write beyond the limit.
    char achGuarded[CCHMAXPATH + 8];
    std::memset(achGuarded, '#', sizeof(achGuarded));
    std::snprintf(achGuarded, CCHMAXPATH, "%s", tooLong.c_str());
    EXPECT_FALSE(helpFileNameFromPath(achGuarded));
    EXPECT_EQ(std::string(achGuarded), tooLong);
    EXPECT_EQ(std::string(achGuarded + CCHMAXPATH, 8), std::string(8, '#'));

    // A long name whose extension makes room is fine.
    std::string longWithExt = std::string(254, 'c') + ".exe";
    // The name has 258 characters and keeps that length when .exe gives way to .txt. Adding 4 to
    // the full length would give 262 and refuse it, so the fit has to be judged after the
    // extension is dropped.
    std::snprintf(achPath, sizeof(achPath), "%s", longWithExt.c_str());
    EXPECT_TRUE(helpFileNameFromPath(achPath));
    EXPECT_EQ(std::string(achPath), std::string(254, 'c') + ".txt");
}

TEST(LoadHelpText, LoadsAndIndexesAFileAndReleasesItTwice)
{
    ScratchDir dir;
    writeFile(dir / "help.txt", "one\r\ntwo\tcols\nthree\r\n");
    resetForLoad();
    HelpText text = {};
    ASSERT_TRUE(loadHelpText((dir / "help.txt").c_str(), &text));
    EXPECT_EQ(rs.rc, 0u);
    EXPECT_EQ(text.iTopLine, 0u);
    // The three breaks, of both kinds, give four lines, the last one empty; the tab stays in its
    // line.
    EXPECT_EQ(linesOf(text), (std::vector<std::string>{"one", "two\tcols", "three", ""}));
    releaseHelpText(&text);
    EXPECT_EQ(text.pchText, nullptr);
    EXPECT_EQ(text.apszLines, nullptr);
    // The first release set both pointers to null, and that is what lets a second one find nothing
    // to free.
    releaseHelpText(&text);
}

TEST(LoadHelpText, EmptyFileIsOneEmptyLine)
{
    ScratchDir dir;
    writeFile(dir / "empty.txt", "");
    resetForLoad();
    HelpText text = {};
    ASSERT_TRUE(loadHelpText((dir / "empty.txt").c_str(), &text));
    ASSERT_EQ(text.cLines, 1u);
    // Even without a byte of text there is one line to show: it points at the start of the block,
    // where the terminating NUL stands.
    EXPECT_EQ(text.apszLines[0], text.pchText);
    EXPECT_EQ(text.apszLines[0][0], '\0');
    releaseHelpText(&text);
}

TEST(LoadHelpText, MissingFileReportsTheOpenAndHoldsNothing)
{
    ScratchDir dir;
    std::string name = dir / "absent.txt";
    resetForLoad();
    HelpText text = {};
    CaptureOutput cap;
    // No failure is set on the double here; it only counts the calls, and the open fails because
    // the file is really absent.
    SysDouble sys;
    EXPECT_FALSE(loadHelpText(name.c_str(), &text));
    cap.finish();
    EXPECT_EQ(rs.rc, (APIRET)ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(text.pchText, nullptr);
    EXPECT_EQ(text.apszLines, nullptr);
    EXPECT_EQ(sys.calls(SC_ALLOCMEM), 0u);
    EXPECT_EQ(sys.calls(SC_CLOSE), 0u);
    EXPECT_NE(cap.err.find("failed to open the file:\n" + name + ".\n"), std::string::npos)
        << cap.err;
}

TEST(LoadHelpText, OwnHelpFileIsLookedForBesideTheProgram)
{
    // The test program has no help file beside it: the report names the
    // one that was looked for.
    resetForLoad();
    HelpText text = {};
    CaptureOutput cap;
    // A null name makes loadHelpText derive the name from the path of the running program.
    EXPECT_FALSE(loadHelpText(nullptr, &text));
    cap.finish();
    EXPECT_EQ(rs.rc, (APIRET)ERROR_FILE_NOT_FOUND);
    // Only the end of the path is compared, because its directory depends on where the test
    // program was put.
    EXPECT_NE(cap.err.find("/vum_unit_tests.txt.\n"), std::string::npos) << cap.err;
}

// One call made to fail, nth telling which one of its kind, with the calls that must have been
// made by the time the load gives up.
struct LoadFailure {
    const char *name;
    SysCall call;
    APIRET rc;
    unsigned nth;
    unsigned cAllocs;  // allocation calls made, the failed one included
    unsigned cFrees;
    unsigned cCloses;
};

void PrintTo(const LoadFailure &c, std::ostream *os)
{
    *os << "failed " << c.name;
}

class LoadFailures : public ::testing::TestWithParam<LoadFailure> {};

TEST_P(LoadFailures, LeaveNothingAllocatedAndTheFileClosed)
{
    const LoadFailure &f = GetParam();
    ScratchDir dir;
    writeFile(dir / "help.txt", "a\nb\nc\n");
    resetForLoad();
    HelpText text = {};
    CaptureOutput cap;
    SysDouble sys;
    sys.failCall(f.call, f.rc, f.nth);
    EXPECT_FALSE(loadHelpText((dir / "help.txt").c_str(), &text));
    cap.finish();
    // The code must still be that of the failed call after the cleanup, whose own calls succeed.
    EXPECT_EQ(rs.rc, f.rc);
    EXPECT_EQ(text.pchText, nullptr);
    EXPECT_EQ(text.apszLines, nullptr);
    EXPECT_EQ(sys.calls(SC_ALLOCMEM), f.cAllocs);
    EXPECT_EQ(sys.calls(SC_FREEMEM), f.cFrees);
    EXPECT_EQ(sys.calls(SC_CLOSE), f.cCloses);
    EXPECT_NE(cap.err.find("Error: "), std::string::npos);
}

// The counts follow the order of the load: open, size, text block, read, index block. A failed
// read has one block to free and no second allocation yet; a failed index block is the second
// allocation and leaves the text block to free. From the size query on, the open file must be
// closed once.
INSTANTIATE_TEST_SUITE_P(
    Calls, LoadFailures,
    ::testing::Values(LoadFailure{"Open", SC_OPEN, ERROR_ACCESS_DENIED, 1, 0, 0, 0},
                      LoadFailure{"Size", SC_QUERYFILEINFO, ERROR_INVALID_HANDLE, 1, 0, 0, 1},
                      LoadFailure{"TextBlock", SC_ALLOCMEM, ERROR_NOT_ENOUGH_MEMORY, 1, 1, 0, 1},
                      LoadFailure{"IndexBlock", SC_ALLOCMEM, ERROR_NOT_ENOUGH_MEMORY, 2, 2, 1, 1},
                      LoadFailure{"Read", SC_READ, ERROR_READ_FAULT, 1, 1, 1, 1}),
    [](const ::testing::TestParamInfo<LoadFailure> &c) { return std::string(c.param.name); });

TEST(LoadHelpText, TextTooLargeToIndexIsRefusedBeforeAnyAllocation)
{
    ScratchDir dir;
    std::string name = dir / "huge.txt";
    writeFile(name, "");
    ASSERT_EQ(truncate(name.c_str(), (off_t)CB_HELPTEXT_MAX + 1), 0);   // sparse
    resetForLoad();
    HelpText text = {};
    CaptureOutput cap;
    SysDouble sys;
    EXPECT_FALSE(loadHelpText(name.c_str(), &text));
    cap.finish();
    // The limit is reported with the code for lack of memory although no allocation was tried. The
    // file had to be opened to learn its size, hence the one close below.
    EXPECT_EQ(rs.rc, (APIRET)ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(text.pchText, nullptr);
    EXPECT_EQ(sys.calls(SC_ALLOCMEM), 0u);
    EXPECT_EQ(sys.calls(SC_CLOSE), 1u);
    EXPECT_NE(cap.err.find("is too large to be shown (536870911 bytes)"), std::string::npos) << cap.err;
}

// Blocks that do not come zero-filled, as the system need not give them: a
// text must end where the bytes read end, not where the block was cleared.
APIRET allocDirty(PVOID *ppb, ULONG cb, ULONG)
{
    *ppb = std::malloc(cb ? cb : 1);
    // With every byte an 'x', a terminator that was not written shows up as extra characters in
    // the last line.
    std::memset(*ppb, 'x', cb);
    return NO_ERROR;
}

// The counterpart of allocDirty: its blocks come from malloc, so the two table entries have to be
// replaced together.
APIRET freeDirty(PVOID pb)
{
    std::free(pb);
    return NO_ERROR;
}

TEST(LoadHelpText, ShortReadEndsTheTextAfterTheBytesRead)
{
    ScratchDir dir;
    writeFile(dir / "help.txt", "abc\ndefgh\nij");
    resetForLoad();
    HelpText text = {};
    SysDouble sys;
    // The file has 12 bytes but the read delivers 5, "abc\nd", so the second line must end after
    // the d, with neither the rest of the file nor the block's filling behind it.
    sys.shortCount(SC_READ, 5);
    sysTable.pfnAllocMem = allocDirty;
    sysTable.pfnFreeMem = freeDirty;
    ASSERT_TRUE(loadHelpText((dir / "help.txt").c_str(), &text));
    EXPECT_EQ(linesOf(text), (std::vector<std::string>{"abc", "d"}));
    // Released while freeDirty is still in the table, since these blocks must go back to free.
    releaseHelpText(&text);
}

}  // namespace
