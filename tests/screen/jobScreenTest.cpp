// The job screen on a terminal of 80 by 25: where the job line, the piece
// line, the key prompt, the progress bar and the verdict stand, and the
// question box of a continuable error answered from the keyboard.
#include "ptyHarness.h"
#include "testFiles.h"

#include <gtest/gtest.h>

namespace {

const std::string SCALE = "0%    10%     20%     30%     40%     50%     60%     70%     80%     90%   100%";

std::string ruler()
{
    std::string s;
    for (int i = 0; i < 20; i++)
        s += "---+";
    return s;
}

std::string repeat(const std::string &glyph, int n)
{
    std::string s;
    for (int i = 0; i < n; i++)
        s += glyph;
    return s;
}

// A row's text padded with blanks to the full width.
std::string row(const std::string &text, size_t cGlyphs = 0)
{
    size_t n = cGlyphs ? cGlyphs : text.size();
    return text + std::string(80 - n, ' ');
}

// The continuable error of /C given twice, as the box shows it.
const std::vector<std::string> CONTINUABLE_BOX = {
    "Error: the option /C has already been specified.",
    "The previous option values are discarded.",
    "",
    "This error is not critical...",
    "   [I] ... ignore the error and go on,",
    "   [T] ... terminate the program.",
};

const std::string FULL = "\xe2\x96\x88";    // full block
const std::string LIGHT = "\xe2\x96\x91";   // light shade

// Each piece waits for a key (/W); the screen is read at each wait.
TEST(JobScreen, SplitWithProgressBar)
{
    SKIP_WITHOUT_VTERM();
    ScratchDir d;
    std::string src = patternBytes(300000, 7);
    writeFile(d / "data.bin", src);
    PtyScreen scr(80, 25);
    ASSERT_TRUE(scr.startVum({"S:3", "data.bin", "/P", "/W"}, {"LANG=C.UTF-8"}, d.path));

    // Before the first piece: nothing copied yet.
    ASSERT_TRUE(scr.waitForText("Press any key to continue ..."));
    EXPECT_EQ(scr.rowText(0), row("Allocating 300000 bytes for the read/write file buffer"));
    EXPECT_EQ(scr.rowText(1), row("Splitting:"));
    EXPECT_EQ(scr.rowText(2), row(" data.bin"));
    EXPECT_EQ(scr.rowText(3), row("in 3 pieces of 100000 bytes..."));
    EXPECT_EQ(scr.rowText(6), row("Writing file part     1"));
    EXPECT_EQ(scr.rowText(7), row("(pie00001.vum)..."));
    EXPECT_EQ(scr.rowText(8), row(""));
    EXPECT_EQ(scr.rowText(9), row("Press any key to continue ..."));
    EXPECT_EQ(scr.rowText(13), SCALE);
    EXPECT_EQ(scr.rowText(14), ruler());
    EXPECT_EQ(scr.rowText(15), row(""));
    // The scale is drawn in the job screen's light green on black.
    EXPECT_EQ(scr.cell(13, 0).fg, 10);
    EXPECT_EQ(scr.cell(13, 0).bg, 0);

    // Before the second piece: the one read of 300000 bytes and the write of
    // 100000 make 213 of 320 steps: 53 full cells and one light shade.
    scr.send(" ");
    ASSERT_TRUE(scr.waitForText("Writing file part     2"));
    ASSERT_TRUE(scr.waitForText("Press any key"));
    EXPECT_EQ(scr.rowText(6), row("Writing file part     2"));
    EXPECT_EQ(scr.rowText(7), row("(pie00002.vum)..."));
    EXPECT_EQ(scr.rowText(9), row("Press any key to continue ..."));
    EXPECT_EQ(scr.rowText(14), repeat(FULL, 53) + LIGHT + ruler().substr(54));
    EXPECT_EQ(scr.rowText(15), row(" current state :  66.56 %"));
    EXPECT_EQ(scr.cell(14, 0).fg, 10);

    scr.send("x");
    ASSERT_TRUE(scr.waitForText("Writing file part     3"));
    scr.send(KEY_ENTER);
    ASSERT_TRUE(scr.waitForExit());
    EXPECT_EQ(scr.exitStatus(), 0);

    // The verdict is written at the last row; its two line ends scroll the
    // job screen up by two rows.
    EXPECT_EQ(scr.rowText(0), row(" data.bin"));
    EXPECT_EQ(scr.rowText(1), row("in 3 pieces of 100000 bytes..."));
    EXPECT_EQ(scr.rowText(4), row("Writing file part     3"));
    EXPECT_EQ(scr.rowText(5), row("(pie00003.vum)..."));
    EXPECT_EQ(scr.rowText(7), row("Press any key to continue ..."));
    EXPECT_EQ(scr.rowText(11), SCALE);
    EXPECT_EQ(scr.rowText(12), repeat(FULL, 80));
    EXPECT_EQ(scr.rowText(13), row(" current state :  100.00 %"));
    EXPECT_EQ(scr.rowText(22), row("data.bin"));
    EXPECT_EQ(scr.rowText(23), row(" has been successfully splitted in 3 pieces"));
    EXPECT_EQ(scr.rowText(24), row(""));
    EXPECT_EQ(scr.cursorRow(), 24);
    EXPECT_EQ(scr.cursorCol(), 0);

    EXPECT_EQ(readFile(d / "pie00001.vum") + readFile(d / "pie00002.vum") + readFile(d / "pie00003.vum"), src);
}

// /C given twice: the box asks; a wrong key is refused with a beep, I lets
// the second value stand and the split goes on to success.
TEST(JobScreen, ContinuableErrorAnsweredWithIgnore)
{
    SKIP_WITHOUT_VTERM();
    ScratchDir d;
    writeFile(d / "data.bin", "0123456789");
    PtyScreen scr(80, 25);
    ASSERT_TRUE(scr.startVum({"S:3", "data.bin", "/C", "/C:x.cmd"}, {"LANG=C.UTF-8"}, d.path));
    ASSERT_TRUE(expectQuestionBox(scr, 3, CONTINUABLE_BOX));
    EXPECT_EQ(scr.rowText(7), row(""));
    EXPECT_EQ(scr.rowText(17), row(""));

    int cBells = scr.bellCount();
    scr.send("x");
    ASSERT_TRUE(scr.waitFor([&] { return scr.bellCount() > cBells; }));
    EXPECT_FALSE(scr.exited());
    EXPECT_EQ(scr.rowText(11), row("This error is not critical..."));

    scr.send("i");
    ASSERT_TRUE(scr.waitForExit());
    EXPECT_EQ(scr.exitStatus(), 0);
    EXPECT_EQ(scr.rowText(22), row("data.bin"));
    EXPECT_EQ(scr.rowText(23), row(" has been successfully splitted in 3 pieces"));
    EXPECT_EQ(readFile(d / "x.cmd"), "rem file created by vum.exe\n@echo off\nvum J:data.bin /I:3:pie?????.vum ");
    EXPECT_FALSE(fileExists(d / "join.cmd"));
    EXPECT_EQ(readFile(d / "pie00003.vum"), "89");
}

// A piece that cannot be measured under /W: T and S retry, the second time
// after the piece was put in place, and the join goes on.
TEST(JobScreen, MissingPieceRetriedWithTAndS)
{
    SKIP_WITHOUT_VTERM();
    ScratchDir d;
    writeFile(d / "a.1", "abc");
    PtyScreen scr(80, 25);
    ASSERT_TRUE(scr.startVum({"J:w", "a.1", "a.2", "/W"}, {"LANG=C.UTF-8"}, d.path));
    const std::vector<std::string> box = {
        "Failed to get the file size...",
        "   [S] ... retry (after having inserted the media with the missing file)",
        "   [R] ... terminate the program.",
    };
    ASSERT_TRUE(expectQuestionBox(scr, 3, box));

    // T asks the system again: still missing, so the question comes back.
    scr.send("t");
    ASSERT_TRUE(expectQuestionBox(scr, 6, box));
    EXPECT_FALSE(scr.exited());

    writeFile(d / "a.2", "de");
    scr.send("S");
    ASSERT_TRUE(scr.waitForText("Reading file part     1"));
    ASSERT_TRUE(scr.waitForText("Press any key"));
    scr.send(" ");
    ASSERT_TRUE(scr.waitForText("Reading file part     2"));
    ASSERT_TRUE(scr.waitForText("Press any key"));
    scr.send(" ");
    ASSERT_TRUE(scr.waitForExit());
    EXPECT_EQ(scr.exitStatus(), 0);
    EXPECT_EQ(scr.rowText(22), row("w"));
    EXPECT_EQ(scr.rowText(23), row(" has been succesfully created from 2 pieces"));
    EXPECT_EQ(readFile(d / "w"), "abcde");
}

} // namespace

namespace {

// A resize during a key wait of the job: larger, the job screen stays 80 by
// 25 and is drawn again; smaller than that, the run goes on as the plain
// stream below what was drawn.
TEST(JobScreen, ResizeKeepsTheScreenOrFallsToLineMode)
{
    SKIP_WITHOUT_VTERM();
    ScratchDir d;
    std::string src = patternBytes(3000, 9);
    writeFile(d / "data.bin", src);
    PtyScreen scr(80, 25);
    ASSERT_TRUE(scr.startVum({"S:3", "data.bin", "/W"}, {"LANG=C.UTF-8"}, d.path));
    ASSERT_TRUE(scr.waitForText("Press any key to continue ..."));
    size_t cbBefore = scr.output().size();
    scr.resize(100, 30);
    ASSERT_TRUE(scr.waitFor([&] { return scr.output().find("\x1b[2J", cbBefore) != std::string::npos &&
                                         scr.rowText(9).substr(0, 29) == "Press any key to continue ..."; }));
    EXPECT_EQ(scr.rowText(6).substr(0, 24), "Writing file part     1 ");
    EXPECT_EQ(scr.rowText(6).substr(80), std::string(20, ' '));
    scr.send(" ");
    ASSERT_TRUE(scr.waitForText("Writing file part     2"));
    ASSERT_TRUE(scr.waitFor([&] { return scr.rowText(9).substr(0, 13) == "Press any key"; }));
    cbBefore = scr.output().size();
    scr.resize(60, 20);
    scr.send(" ");
    ASSERT_TRUE(scr.waitFor([&] { return scr.output().find("(pie00003.vum)...", cbBefore) != std::string::npos; }));
    scr.send(" ");
    ASSERT_TRUE(scr.waitForExit());
    EXPECT_EQ(scr.exitStatus(), 0);
    std::string after = scr.output().substr(cbBefore);
    // After leaving the screen, not one sequence more: the plain stream.
    size_t iPlain = after.find("Writing file part     3");
    ASSERT_NE(iPlain, std::string::npos) << after;
    EXPECT_EQ(after.find('\x1b', iPlain), std::string::npos) << after;
    EXPECT_NE(after.find(" has been successfully splitted in 3 pieces", iPlain), std::string::npos) << after;
    EXPECT_EQ(readFile(d / "pie00001.vum") + readFile(d / "pie00002.vum") + readFile(d / "pie00003.vum"), src);
}

} // namespace

namespace {

// Keys typed ahead: two keys at a prompt answer that prompt only. The next
// key wait waits for a key pressed after it, so that a medium is not taken
// as changed by a key meant for the one before.
struct TypedAheadCase {
    const char *pszName;
    std::vector<std::string> args;
    bool fQuestionFirst;   // the first prompt is the question box (I or T)
    std::string keys;      // typed at the first prompt, at once
    int iNextPiece;        // the piece whose key wait comes next
};

void PrintTo(const TypedAheadCase &c, std::ostream *os)
{
    *os << c.pszName;
}

class JobScreenTypedAhead : public ::testing::TestWithParam<TypedAheadCase> {};

TEST_P(JobScreenTypedAhead, NextWaitWaitsForANewKey)
{
    SKIP_WITHOUT_VTERM();
    const TypedAheadCase &k = GetParam();
    ScratchDir d;
    std::string src = patternBytes(3000, 4);
    writeFile(d / "data.bin", src);
    PtyScreen scr(80, 25);
    ASSERT_TRUE(scr.startVum(k.args, {"LANG=C.UTF-8"}, d.path));
    if (k.fQuestionFirst)
        ASSERT_TRUE(expectQuestionBox(scr, 3, CONTINUABLE_BOX));
    else
        ASSERT_TRUE(scr.waitForText("Press any key to continue ..."));
    scr.send(k.keys);
    const std::string part = "Writing file part     " + std::to_string(k.iNextPiece);
    const std::string piece = d / ("pie0000" + std::to_string(k.iNextPiece) + ".vum");
    ASSERT_TRUE(scr.waitFor([&] { return scr.rowText(6) == row(part) && scr.rowText(9) == row("Press any key to continue ..."); }))
        << scr.screenText();
    // The key typed ahead would let the piece be made at once.
    EXPECT_FALSE(scr.waitFor([&] { return fileExists(piece) || scr.exited(); }, 1500)) << scr.screenText();
    for (int i = k.iNextPiece; i <= 3; i++) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(scr.waitFor([&] { return scr.rowText(6) == row("Writing file part     " + std::to_string(i)) &&
                                             scr.rowText(9) == row("Press any key to continue ..."); }));
        scr.send(" ");
    }
    ASSERT_TRUE(scr.waitForExit());
    EXPECT_EQ(scr.exitStatus(), 0);
    EXPECT_EQ(readFile(d / "pie00001.vum") + readFile(d / "pie00002.vum") + readFile(d / "pie00003.vum"), src);
}

const TypedAheadCase kTypedAheadCases[] = {
    {"TwoKeysAtTheFirstWait", {"S:3", "data.bin", "/W:1"}, false, "xx", 2},
    {"TwoKeysAtTheQuestion", {"S:3", "data.bin", "/C", "/C:x.cmd", "/W"}, true, "ix", 1},
};
INSTANTIATE_TEST_SUITE_P(, JobScreenTypedAhead, ::testing::ValuesIn(kTypedAheadCases),
                         [](const ::testing::TestParamInfo<TypedAheadCase> &i) { return std::string(i.param.pszName); });

// Standard output into a file: the key wait's line goes there and shows on
// the job screen as well, where the job line and the piece line stand, so
// that the run does not look hung.
TEST(JobScreen, KeyWaitShownWithStdoutElsewhere)
{
    SKIP_WITHOUT_VTERM();
    ScratchDir d;
    writeFile(d / "data.bin", "0123456789");
    const std::string outPath = d / "log.txt";
    PtyScreen scr(80, 25);
    ASSERT_TRUE(scr.startVum({"S:2", "data.bin", "/W"}, {"LANG=C.UTF-8"}, d.path, "", outPath));
    size_t cbSeen = 0;
    for (int i = 1; i <= 2; i++) {
        SCOPED_TRACE(i);
        // The line is drawn anew for each piece, after the band was blanked.
        ASSERT_TRUE(scr.waitFor([&] {
            return scr.output().find("Press any key to continue ...", cbSeen) != std::string::npos &&
                   scr.rowText(6) == row("Press any key to continue ...");
        })) << scr.screenText();
        EXPECT_FALSE(scr.exited());
        EXPECT_EQ(fileExists(d / "pie00001.vum"), i == 2);
        EXPECT_FALSE(fileExists(d / "pie00002.vum"));
        cbSeen = scr.output().size();
        scr.send(" ");
    }
    ASSERT_TRUE(scr.waitForExit());
    EXPECT_EQ(scr.exitStatus(), 0);
    std::string log = readFile(outPath);
    size_t iFirst = log.find("Press any key to continue ...");
    ASSERT_NE(iFirst, std::string::npos) << log;
    EXPECT_NE(log.find("Press any key to continue ...", iFirst + 1), std::string::npos) << log;
    EXPECT_EQ(readFile(d / "pie00002.vum"), "56789");
}

} // namespace
