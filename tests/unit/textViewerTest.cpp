// The viewer's scroll arithmetic on a record: how far each key moves the
// view, which lines come into view and how many rows scroll; and the help
// command without a terminal.
#include "viewer/textViewer.h"

#include "runVum.h"
#include "testFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A screen of 12 rows: a text window of 10.
const ULONG C_ROWS = 12;

TextViewer viewerAt(ULONG cLines, ULONG iTopLine)
{
    TextViewer tv = {};
    tv.cColumns = 80;
    tv.cRows = C_ROWS;
    tv.text.cLines = cLines;
    tv.text.iTopLine = iTopLine;
    return tv;
}

struct ForwardCase {
    ULONG cLines, iTop, ulAmount;
    BOOL fMoves;
    ULONG cMove, iFirst, cScroll;
};

TEST(ScrollForward, StepsFirstLineAndScrollCount)
{
    const ForwardCase cases[] = {
        {10, 0, SCROLL_LINE, FALSE, 0, 0, 0},   // the text fits the window
        {10, 0, SCROLL_PAGE, FALSE, 0, 0, 0},
        {10, 0, SCROLL_ALL, FALSE, 0, 0, 0},
        {11, 0, SCROLL_LINE, TRUE, 1, 10, 1},   // one line longer than the window
        {11, 1, SCROLL_LINE, FALSE, 0, 0, 0},   // at the end
        {30, 0, SCROLL_PAGE, TRUE, 9, 10, 9},   // old bottom line becomes the top
        {30, 10, SCROLL_PAGE, TRUE, 9, 20, 9},  // exactly a window below
        {30, 15, SCROLL_PAGE, TRUE, 5, 25, 5},  // fewer than a window below
        {30, 0, SCROLL_ALL, TRUE, 20, 20, 10},  // the whole window is replaced
        {30, 10, SCROLL_ALL, TRUE, 10, 20, 10},
        {30, 12, SCROLL_ALL, TRUE, 8, 22, 8},
        {30, 20, SCROLL_ALL, FALSE, 0, 0, 0},
    };
    for (const ForwardCase &c : cases) {
        TextViewer tv = viewerAt(c.cLines, c.iTop);
        ULONG cMove = 0, iFirst = 0, cScroll = 0;
        BOOL fMoves = planScrollForward(&tv, c.ulAmount, &cMove, &iFirst, &cScroll);
        SCOPED_TRACE(testing::Message() << "lines " << c.cLines << " top " << c.iTop
                                        << " amount " << c.ulAmount);
        EXPECT_EQ(fMoves, c.fMoves);
        if (c.fMoves) {
            EXPECT_EQ(cMove, c.cMove);
            EXPECT_EQ(iFirst, c.iFirst);
            EXPECT_EQ(cScroll, c.cScroll);
            // After the move the window never runs past the last line.
            EXPECT_LE(c.iTop + cMove + (C_ROWS - 2), std::max(c.cLines, C_ROWS - 2));
        }
    }
}

struct BackwardCase {
    ULONG iTop, ulAmount;
    BOOL fMoves;
    ULONG cMove;
};

TEST(ScrollBackward, Steps)
{
    const BackwardCase cases[] = {
        {0, SCROLL_LINE, FALSE, 0},
        {0, SCROLL_PAGE, FALSE, 0},
        {0, SCROLL_ALL, FALSE, 0},
        {5, SCROLL_LINE, TRUE, 1},
        {5, SCROLL_PAGE, TRUE, 5},   // fewer than a page above: to the start
        {9, SCROLL_PAGE, TRUE, 9},
        {20, SCROLL_PAGE, TRUE, 9},  // window height less one
        {20, SCROLL_ALL, TRUE, 20},
        {70000, SCROLL_ALL, TRUE, 70000},
    };
    for (const BackwardCase &c : cases) {
        TextViewer tv = viewerAt(100000, c.iTop);
        ULONG cMove = 0;
        SCOPED_TRACE(testing::Message() << "top " << c.iTop << " amount " << c.ulAmount);
        EXPECT_EQ(planScrollBackward(&tv, c.ulAmount, &cMove), c.fMoves);
        if (c.fMoves) {
            EXPECT_EQ(cMove, c.cMove);
        }
    }
}

TEST(ScrollOnTinyScreen, NoTextWindowMeansNoMove)
{
    // Two rows hold only the hint and the status line: nothing may be drawn
    // over them, and every move is refused (the key then beeps).
    for (ULONG cRows : {1u, 2u}) {
        TextViewer tv = viewerAt(10, 3);
        tv.cRows = cRows;
        for (ULONG ulAmount : {SCROLL_LINE, SCROLL_PAGE, SCROLL_ALL}) {
            EXPECT_FALSE(scrollForward(&tv, ulAmount));
            EXPECT_FALSE(scrollBackward(&tv, ulAmount));
            EXPECT_EQ(tv.text.iTopLine, 3u);
        }
    }
}


// The help command run without a terminal: every way of asking for it writes
// the help text to standard output as it stands and ends with success.
TEST(HelpWithoutTerminal, EveryFormWritesTheHelpFileAsItStands)
{
    std::string text = readFile(std::string(VUM_SOURCE_DIR) + "/viewer/vum.txt");
    ASSERT_FALSE(text.empty());
    const std::vector<std::vector<std::string>> forms = {
        {}, {"?"}, {"h"}, {"H"}, {"help"}, {"?", "/B:x", "/Z"},
    };
    for (const auto &args : forms) {
        VumRun run;
        run.args = args;
        VumResult r = runVum(run);
        std::string shown = args.empty() ? "(none)" : args[0];
        EXPECT_EQ(r.status, 0) << shown;
        EXPECT_EQ(r.err, "") << shown;
        EXPECT_TRUE(r.out == text) << shown << ": standard output differs from viewer/vum.txt";
    }
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
}

}  // namespace
