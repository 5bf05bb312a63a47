// The characters in the cells of the screen model: UTF-8 text as characters
// (wide ones in two cells, combining marks joined), other bytes as code page
// 437 bytes, wide characters at the right edge and overwritten by half, and
// cells read and put back whole.
#include "sys/runState.h"
#include "ptyHarness.h"
#include "sys/posix/consoleModel.h"
#include "sys/vioCalls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const HFILE HF_CONSOLE = 991;   // counts as the console; never written
const std::string RIGHT = "<R>";   // the right half of a wide character

// What a cell shows: its character with its marks, the glyph of its code
// page byte, or RIGHT.
std::string shown(USHORT r, USHORT c)
{
    const ConsoleCell *p = consoleCellAt(r, c);
    if (p == nullptr)
        return "<outside>";
    switch (p->fbKind) {
    case CELL_CHAR:
    case CELL_WIDE:
        return std::string(p->achText, p->cbText);
    case CELL_RIGHT:
        return RIGHT;
    default:
        return utf8Of(cp437ToUnicode(p->ch));
    }
}

std::vector<std::string> shownRun(USHORT r, USHORT c, USHORT n)
{
    std::vector<std::string> v;
    for (USHORT i = 0; i < n; i++)
        v.push_back(shown(r, (USHORT)(c + i)));
    return v;
}

class VioCells : public ::testing::Test {
protected:
    void SetUp() override { attach(TRUE); }
    void TearDown() override { consoleDetach(); }
    void attach(BOOL fUtf8)
    {
        resetRunState();
        consoleAttach(-1, -1, 80, 25, fUtf8, HF_CONSOLE);
        const BYTE fill[2] = {'.', 0x07};
        ASSERT_EQ(VioScrollUp(0, 0, 0xFFFF, 0xFFFF, 0xFFFF, fill, 0), NO_ERROR);
    }
    static void write(const std::string &s, USHORT r, USHORT c)
    {
        ASSERT_EQ(VioWrtCharStr(s.data(), (USHORT)s.size(), r, c, 0), NO_ERROR);
    }
};

using Cells = std::vector<std::string>;

// Text written at column 2; what the cells from column 2 show (the last
// expected cell is the first one the text left alone).
TEST_F(VioCells, TextIsReadAsCharactersOrCodePageBytes)
{
    struct Case {
        const char *pszName;
        std::string text;
        Cells cells;
    } cases[] = {
        {"latin", "\xC3\x9C" "b-caf\xC3\xA9", {"\xC3\x9C", "b", "-", "c", "a", "f", "\xC3\xA9", "."}},
        {"wide", "\xE6\x97\xA5\xE6\x9C\xAC!", {"\xE6\x97\xA5", RIGHT, "\xE6\x9C\xAC", RIGHT, "!", "."}},
        {"mark", "e\xCC\x81x", {"e\xCC\x81", "x", "."}},
        {"two marks", "a\xCC\x81\xCC\xA3", {"a\xCC\x81\xCC\xA3", "."}},
        {"mark first", "\xCC\x81x", {" \xCC\x81", "x", "."}},
        // the program's glyph bytes written together, one pair of which
        // would form a UTF-8 character: the run is no UTF-8, all are bytes
        {"glyph bytes", "\xB0\xB1\xB2\xDB\x80", {"\u2591", "\u2592", "\u2593", "\u2588", "\u00C7", "."}},
        {"latin-1 name", "caf\xE9", {"c", "a", "f", "\u0398", "."}},
        {"cut at the end", "a\xE6\x97", {"a", "\u00B5", "\u00F9", "."}},
        // a name cut short by a limit: the characters before the cut stay
        {"name cut short", "\xE6\x97\xA5\xE6\x9C", {"\xE6\x97\xA5", RIGHT, "\u00B5", "\u00A3", "."}},
        {"name cut before a line end", "\xC3\xA9\xC3\r", {"\xC3\xA9", "\u251C", "\u266A", "."}},
        {"stray byte after a cut", "\xC3\xA9\xC3\xC3", {"\u251C", "\u2310", "\u251C", "\u251C", "."}},
        {"encoded C1", "\xC2\x9B" "1m", {"\u252C", "\u00A2", "1", "m", "."}},
        {"surrogate", "\xED\xA0\x80", {"\u03C6", "\u00E1", "\u00C7", "."}},
        {"overlong", "\xC0\xAF", {"\u2514", "\u00BB", "."}},
        {"unknown width", "\xCD\xB8z", {"\xEF\xBF\xBD", "z", "."}},
        {"control bytes", "\x1b[\x01", {"\u2190", "[", "\u263A", "."}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.pszName);
        attach(TRUE);
        write(k.text, 3, 2);
        EXPECT_EQ(shownRun(3, 2, (USHORT)k.cells.size()), k.cells);
        EXPECT_EQ(shown(3, 1), ".");
    }
}

TEST_F(VioCells, OutsideAUtf8LocaleEveryByteIsACodePageByte)
{
    attach(FALSE);
    write("\xC3\xA9\xE6\x97\xA5", 0, 0);
    EXPECT_EQ(shownRun(0, 0, 6), (Cells{"\u251C", "\u2310", "\u00B5", "\u00F9", "\u00D1", "."}));
}

// A wide character that the right edge cuts: a blank there, the character
// on the next row; on the last row the write ends with the blank.
TEST_F(VioCells, AWideCharacterAtTheRightEdgeGoesToTheNextRow)
{
    write("a\xE6\x97\xA5" "b", 4, 78);
    EXPECT_EQ(shownRun(4, 78, 2), (Cells{"a", " "}));
    EXPECT_EQ(shownRun(5, 0, 4), (Cells{"\xE6\x97\xA5", RIGHT, "b", "."}));

    write("\xE6\x97\xA5" "c", 24, 79);
    EXPECT_EQ(shown(24, 79), " ");
    EXPECT_EQ(shownRun(0, 0, 2), (Cells{".", "."}));

    // Teletype output wraps it the same way.
    ASSERT_EQ(VioSetCurPos(10, 79, 0), NO_ERROR);
    ASSERT_EQ(DosPutMessage(HF_CONSOLE, 4, "\xE6\x9C\xAC" "d"), NO_ERROR);
    EXPECT_EQ(shown(10, 79), " ");
    EXPECT_EQ(shownRun(11, 0, 3), (Cells{"\xE6\x9C\xAC", RIGHT, "d"}));
    USHORT r = 0, c = 0;
    VioGetCurPos(&r, &c, 0);
    EXPECT_EQ(r, 11);
    EXPECT_EQ(c, 3);
}

// Half of a wide character overwritten: the other half is a blank.
TEST_F(VioCells, AHalfLeftOfAWideCharacterIsBlank)
{
    const std::string wide2 = "\xE6\x97\xA5\xE6\x9C\xAC";   // two wide characters
    write(wide2, 6, 10);
    write("x", 6, 11);   // on the right half of the first
    EXPECT_EQ(shownRun(6, 10, 4), (Cells{" ", "x", "\xE6\x9C\xAC", RIGHT}));
    write("y", 6, 12);   // on the left half of the second
    EXPECT_EQ(shownRun(6, 10, 5), (Cells{" ", "x", "y", " ", "."}));

    // A wide character written one column into another one.
    write(wide2, 7, 10);
    write("\xE4\xB8\xAD", 7, 11);
    EXPECT_EQ(shownRun(7, 10, 5), (Cells{" ", "\xE4\xB8\xAD", RIGHT, " ", "."}));

    // A scroll of a rectangle whose edge cuts wide characters.
    write(wide2, 8, 10);
    const BYTE fill[2] = {'-', 0x07};
    ASSERT_EQ(VioScrollDn(8, 11, 9, 20, 1, fill, 0), NO_ERROR);
    EXPECT_EQ(shownRun(8, 10, 2), (Cells{" ", "-"}));
    EXPECT_EQ(shownRun(9, 10, 4), (Cells{".", " ", "\xE6\x9C\xAC", RIGHT}));
}

// The write calls advance by the cells the characters take; VioWrtCharStr
// keeps the attributes, the wide character's right half takes its left's.
TEST_F(VioCells, CharactersTakeTheAttributeOfTheirCell)
{
    const BYTE attr = 0x1E;
    const std::string text = "\xC3\xA9\xE6\x97\xA5z";
    ASSERT_EQ(VioWrtCharStrAtt(text.data(), (USHORT)text.size(), 2, 0, &attr, 0), NO_ERROR);
    for (USHORT c = 0; c < 4; c++)
        EXPECT_EQ(consoleCellAt(2, c)->bAttr, attr) << c;
    EXPECT_EQ(consoleCellAt(2, 4)->bAttr, 0x07);
    EXPECT_EQ(shown(2, 4), ".");
}

// VioReadCellStr gives a byte per cell (the code page byte of the same
// glyph, '?' without one, a blank for a right half); what it gave, put back
// where it was read, is the cell as it was; put elsewhere, the bytes.
TEST_F(VioCells, CellsReadArePutBackWhole)
{
    const std::string text = "\xC3\x9C" "e\xCC\x81\xE6\x97\xA5";
    write(text, 8, 0);
    char ach[160];
    USHORT cb = sizeof ach;
    ASSERT_EQ(VioReadCellStr(ach, &cb, 8, 0, 0), NO_ERROR);
    ASSERT_EQ(cb, 160);
    EXPECT_EQ(std::string(ach, 10), std::string("\x9A\x07" "e\x07" "?\x07" " \x07" ".\x07", 10));

    const BYTE box[2] = {' ', 0x71};
    ASSERT_EQ(VioScrollUp(7, 0, 17, 80, 11, box, 0), NO_ERROR);
    ASSERT_EQ(VioWrtCellStr(ach, cb, 8, 0, 0), NO_ERROR);
    EXPECT_EQ(shownRun(8, 0, 5), (Cells{"\xC3\x9C", "e\xCC\x81", "\xE6\x97\xA5", RIGHT, "."}));

    ASSERT_EQ(VioWrtCellStr(ach, 8, 9, 0, 0), NO_ERROR);
    EXPECT_EQ(shownRun(9, 0, 5), (Cells{"\u00DC", "e", "?", " ", " "}));

    // A changed pair is the byte written.
    ach[0] = 'U';
    ASSERT_EQ(VioWrtCellStr(ach, 2, 8, 0, 0), NO_ERROR);
    EXPECT_EQ(shown(8, 0), "U");
}

}  // namespace
