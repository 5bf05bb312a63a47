// UTF-8 names on the job screen and in a question box, read cell by cell
// from the terminal emulator: accented letters, wide characters in two
// cells, a combining mark on its letter; the bar's and the box's glyphs and
// colours as they always were.
#include "console/choice.h"
#include "console/progress.h"
#include "sys/runState.h"
#include "ptyHarness.h"
#include "sys/vioCalls.h"
#include "testFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// "Übung-café-日本-é.bin" with the last é as e and a combining acute.
const std::string NAME = "\xC3\x9C" "bung-caf\xC3\xA9-\xE6\x97\xA5\xE6\x9C\xAC-e\xCC\x81.bin";
// What its characters take, column by column: the character (PTY_RIGHT_HALF
// for the right half of a wide one) and its mark.
struct Column {
    uint32_t ch;
    uint32_t chMark;
};
const Column NAME_COLUMNS[] = {
    {0xDC, 0}, {'b', 0}, {'u', 0}, {'n', 0}, {'g', 0}, {'-', 0}, {'c', 0}, {'a', 0}, {'f', 0},
    {0xE9, 0}, {'-', 0}, {0x65E5, 0}, {PTY_RIGHT_HALF, 0}, {0x672C, 0}, {PTY_RIGHT_HALF, 0},
    {'-', 0}, {'e', 0x301}, {'.', 0}, {'b', 0}, {'i', 0}, {'n', 0},
};
const int NAME_WIDTH = (int)(sizeof NAME_COLUMNS / sizeof NAME_COLUMNS[0]);

// The name's cells from column c0 of the row, in the colours given, and the
// character after it.
void expectName(const PtyScreen &scr, int row, int c0, int fg, int bg, uint32_t chAfter = ' ')
{
    for (int i = 0; i < NAME_WIDTH; i++) {
        SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(c0 + i));
        PtyCell cell = scr.cell(row, c0 + i);
        EXPECT_EQ(cell.ch, NAME_COLUMNS[i].ch);
        EXPECT_EQ(cell.chMark, NAME_COLUMNS[i].chMark);
        // The emulator keeps a right half's colours from before: the
        // character's own are those of its left half.
        if (NAME_COLUMNS[i].ch == PTY_RIGHT_HALF)
            continue;
        bool wide = NAME_COLUMNS[i].ch == 0x65E5 || NAME_COLUMNS[i].ch == 0x672C;
        EXPECT_EQ(cell.width, wide ? 2 : 1);
        EXPECT_EQ(cell.fg, fg);
        EXPECT_EQ(cell.bg, bg);
    }
    EXPECT_EQ(scr.cell(row, c0 + NAME_WIDTH).ch, chAfter);
}

const std::string FULL = "\xe2\x96\x88";    // full block
const std::string LIGHT = "\xe2\x96\x91";   // light shade

std::string repeat(const std::string &s, int n)
{
    std::string out;
    for (int i = 0; i < n; i++)
        out += s;
    return out;
}

// A split of a file with a UTF-8 name, waiting for a key before each piece:
// the name line of the job screen, and the bar in its code page glyphs.
TEST(Utf8Screen, ANameOnTheJobScreen)
{
    SKIP_WITHOUT_VTERM();
    ScratchDir d;
    std::string src = patternBytes(300000, 3);
    writeFile(d / NAME, src);
    PtyScreen scr(80, 25);
    ASSERT_TRUE(scr.startVum({"S:3", NAME, "/P", "/W"}, {"LANG=C.UTF-8"}, d.path));
    ASSERT_TRUE(scr.waitForText("Press any key to continue ..."));
    EXPECT_EQ(scr.rowText(1).substr(0, 10), "Splitting:");
    EXPECT_EQ(scr.rowText(2).substr(0, NAME.size() + 1), " " + NAME);
    expectName(scr, 2, 1, -1, -1);
    EXPECT_EQ(scr.rowText(3).substr(0, 30), "in 3 pieces of 100000 bytes...");

    scr.send(" ");
    ASSERT_TRUE(scr.waitForText("Writing file part     2"));
    ASSERT_TRUE(scr.waitForText("Press any key"));
    EXPECT_EQ(scr.rowText(14).substr(0, 54 * 3), repeat(FULL, 53) + LIGHT);
    EXPECT_EQ(scr.cell(14, 0).fg, 10);
    EXPECT_EQ(scr.cell(14, 0).width, 1);
    scr.send(" ");
    ASSERT_TRUE(scr.waitForText("Writing file part     3"));
    scr.send(" ");
    ASSERT_TRUE(scr.waitForExit());
    EXPECT_EQ(scr.exitStatus(), 0);
    EXPECT_EQ(scr.rowText(12), repeat(FULL, 80));
    // The verdict names the file at the start of a row.
    EXPECT_EQ(scr.rowText(22).substr(0, NAME.size()), NAME);
    expectName(scr, 22, 0, -1, -1);
    EXPECT_EQ(scr.rowText(23).substr(0, 43), " has been successfully splitted in 3 pieces");
    EXPECT_EQ(readFile(d / "pie00001.vum") + readFile(d / "pie00002.vum") + readFile(d / "pie00003.vum"), src);
}

// An option with a UTF-8 value that is refused with a question: the value
// in the box in the box's colours, then, after I, the split of the file
// with that name.
TEST(Utf8Screen, ANameInAQuestionBox)
{
    SKIP_WITHOUT_VTERM();
    ScratchDir d;
    writeFile(d / NAME, "0123456789");
    PtyScreen scr(80, 25);
    const std::string option = "/W:" + NAME;
    ASSERT_TRUE(scr.startVum({"S:3", NAME, option}, {"LANG=C.UTF-8"}, d.path));
    int iRow = -1;
    ASSERT_TRUE(scr.waitFor([&] {
        if (scr.bellCount() < 3)
            return false;
        for (int r = 8; r < 17; r++)
            if (scr.rowText(r).compare(0, option.size() + 1, option + ".") == 0)
                iRow = r;
        return iRow >= 0 && scr.screenText().find("terminate the program.") != std::string::npos;
    })) << scr.screenText();
    EXPECT_EQ(scr.rowText(iRow - 1).substr(0, 22), "Error: invalid option:");
    expectName(scr, iRow, 3, 4, 7, '.');
    // The rest of the row is the box's blank.
    EXPECT_EQ(scr.cell(iRow, 3 + NAME_WIDTH + 1).bg, 7);
    EXPECT_EQ(scr.cell(iRow, 79).bg, 7);

    scr.send("i");
    ASSERT_TRUE(scr.waitForExit());
    EXPECT_EQ(scr.exitStatus(), 0);
    expectName(scr, 22, 0, -1, -1);
    EXPECT_EQ(readFile(d / "pie00003.vum"), "89");
}

void writeAt(USHORT row, USHORT col, const std::string &text)
{
    VioWrtCharStr(text.data(), (USHORT)text.size(), row, col, 0);
}

// On the terminal: a name under a question box comes back whole after the
// answer; wide characters overwritten by half leave blanks; one that the
// right edge cuts goes on the next row.
TEST(Utf8Screen, WideCharactersCoveredCutOrOverwrittenShowAsTheModelHasThem)
{
    SKIP_WITHOUT_VTERM();
    const std::string wide2 = "\xE6\x97\xA5\xE6\x9C\xAC";
    PtyScreen scr(80, 25);
    ASSERT_TRUE(scr.startFunction([&] {
        resetRunState();
        clearScreen(0x0A);
        writeAt(9, 1, NAME);
        writeAt(3, 10, wide2);
        writeAt(3, 11, "x");
        writeAt(3, 20, wide2);
        writeAt(3, 22, "y");
        writeAt(4, 78, "a" + wide2);
        askChoice("Question...\r\n   [%c] ... yes,\r\n   [%c] ... no.", "YN");
        writeAt(0, 0, "done");
        return 0;
    }, {"LANG=C.UTF-8"}));
    ASSERT_TRUE(scr.waitForText("[N] ... no."));
    EXPECT_EQ(scr.cell(9, 1).bg, 7);
    EXPECT_EQ(scr.cell(9, 1).ch, (uint32_t)' ');
    scr.send("y");
    ASSERT_TRUE(scr.waitForText("done"));
    ASSERT_TRUE(scr.waitForExit());
    EXPECT_EQ(scr.exitStatus(), 0);
    expectName(scr, 9, 1, 10, 0);

    struct {
        int row, col;
        uint32_t ch;
        int width;
    } const cells[] = {
        {3, 10, ' ', 1}, {3, 11, 'x', 1}, {3, 12, 0x672C, 2}, {3, 13, PTY_RIGHT_HALF, 1},
        {3, 20, 0x65E5, 2}, {3, 21, PTY_RIGHT_HALF, 1}, {3, 22, 'y', 1}, {3, 23, ' ', 1},
        {4, 78, 'a', 1}, {4, 79, ' ', 1}, {5, 0, 0x65E5, 2}, {5, 2, 0x672C, 2}, {5, 4, ' ', 1},
    };
    for (const auto &k : cells) {
        SCOPED_TRACE(std::to_string(k.row) + "," + std::to_string(k.col));
        EXPECT_EQ(scr.cell(k.row, k.col).ch, k.ch);
        if (k.ch != PTY_RIGHT_HALF) {
            EXPECT_EQ(scr.cell(k.row, k.col).width, k.width);
        }
    }
}

} // namespace
