// The video calls and DosPutMessage on a model of the screen, without a
// terminal.
#include "console/choice.h"
#include "console/progress.h"
#include "sys/posix/consoleModel.h"
#include "sys/vioCalls.h"
#include "sys/runState.h"
#include "testFiles.h"
#include "viewer/textViewer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Checks the video calls, console messages and terminal output by comparing cells, cursor and
// bytes with expected ones. Most tests use an 80 by 25 model with no terminal descriptor, filled
// with a known pattern. The message tests read back from a pipe, and the last group puts the
// console on a socket pair to count its writes. The console and the run state are shared by the
// whole process, so a test resets and attaches first and detaches at its end.
const HFILE HF_CONSOLE = 991;   // counts as the console; never written

class VioModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetRunState();
        consoleAttach(-1, -1, 80, 25, FALSE, HF_CONSOLE);
    }
    void TearDown() override { consoleDetach(); }

    // Every cell gets its own character (by column) and attribute (by row).
    void fillPattern()
    {
        // Attributes run from 1 to 25 and characters from '0' to 'o', repeating after 64 columns.
        // The fill characters space, '*' and '.' all lie below '0', so a filled cell can't pass
        // for an untouched one.
        for (USHORT r = 0; r < 25; r++) {
            std::string cells;
            for (USHORT c = 0; c < 80; c++) {
                cells += (char)('0' + c % 64);
                cells += (char)(r + 1);
            }
            // A failed ASSERT here leaves only this helper; the calling test is marked as failed
            // but runs on.
            ASSERT_EQ(VioWrtCellStr(cells.data(), (USHORT)cells.size(), r, 0, 0), NO_ERROR);
        }
    }
    static char patternChar(USHORT c) { return (char)('0' + c % 64); }
    static std::string cellAt(USHORT r, USHORT c)
    {
        // Both bytes start at 0, so a cell that cannot be read fails the EXPECT and still gives a
        // defined two-byte string, character first and attribute second.
        BYTE ch = 0, bAttr = 0;
        EXPECT_TRUE(consoleGetCell(r, c, &ch, &bAttr));
        return std::string(1, (char)ch) + (char)bAttr;
    }
    static std::string pat(USHORT r, USHORT c) { return std::string(1, patternChar(c)) + (char)(r + 1); }
    static std::string rowChars(USHORT r, USHORT c0, USHORT n)
    {
        std::string s;
        for (USHORT c = c0; c < c0 + n; c++)
            s += cellAt(r, c)[0];
        return s;
    }
};

TEST_F(VioModel, ScrollUpMovesOnlyTheRectangleAndFillsWithTheCell)
{
    fillPattern();
    const BYTE fill[2] = {'*', 0x4E};
    // The rectangle is five rows high, 2 to 6. With a count of 2, rows 2 to 4 take the old rows 4
    // to 6, and rows 5 and 6 get the fill cell.
    ASSERT_EQ(VioScrollUp(2, 10, 6, 20, 2, fill, 0), NO_ERROR);
    for (USHORT r = 0; r < 25; r++)
        for (USHORT c = 0; c < 80; c++) {
            bool inside = r >= 2 && r <= 6 && c >= 10 && c <= 20;
            std::string want = !inside ? pat(r, c) : r <= 4 ? pat((USHORT)(r + 2), c) : std::string("*\x4E");
            ASSERT_EQ(cellAt(r, c), want) << r << "," << c;
        }
}

TEST_F(VioModel, ScrollDownMovesTheRectangleDownAndFillsTheTop)
{
    fillPattern();
    const BYTE fill[2] = {' ', 0x71};
    // Rows 3 to 9 move down by three: 3 to 5 become blank, row 6 takes old row 3 and row 9 takes
    // old row 6. Rows 2 and 10 are checked as the neighbours that must stay.
    ASSERT_EQ(VioScrollDn(3, 0, 9, 79, 3, fill, 0), NO_ERROR);
    EXPECT_EQ(cellAt(3, 0), std::string(" \x71"));
    EXPECT_EQ(cellAt(5, 79), std::string(" \x71"));
    EXPECT_EQ(cellAt(6, 7), pat(3, 7));
    EXPECT_EQ(cellAt(9, 40), pat(6, 40));
    EXPECT_EQ(cellAt(10, 40), pat(10, 40));
    EXPECT_EQ(cellAt(2, 40), pat(2, 40));
}

TEST_F(VioModel, CountOfTheHeightOrMoreBlanksAndEdgesAreClamped)
{
    // Bottom, right and count 0xFFFF: the whole screen; a right column of 80
    // on an 80-column screen stands for the edge; a count past the height
    // blanks the rectangle.
    struct Case {
        USHORT top, left, bot, right, lines;
        USHORT r0, c0, r1, c1;   // the rectangle that must be blank
    } cases[] = {
        {0, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 24, 79},
        {7, 0, 17, 80, 11, 7, 0, 17, 79},
        {20, 5, 24, 300, 40, 20, 5, 24, 79},
        {1, 0, 23, 80, 23, 1, 0, 23, 79},
    };
    // Two cases use a count of exactly the height: rows 7 to 17 are 11 rows, and 1 to 23 are 23.
    // The case starting at column 5 also proves that columns 0 to 4 survive. The pattern is drawn
    // afresh because each case blanks part of it.
    for (const Case &k : cases) {
        fillPattern();
        const BYTE fill[2] = {'.', 0x05};
        ASSERT_EQ(VioScrollUp(k.top, k.left, k.bot, k.right, k.lines, fill, 0), NO_ERROR);
        for (USHORT r = 0; r < 25; r++)
            for (USHORT c = 0; c < 80; c++) {
                bool blank = r >= k.r0 && r <= k.r1 && c >= k.c0 && c <= k.c1;
                ASSERT_EQ(cellAt(r, c), blank ? std::string(".\x05") : pat(r, c))
                    << "case top " << k.top << " at " << r << "," << c;
            }
    }
    const BYTE fill[2] = {' ', 0};
    // Only the bottom and right edges are clamped. A top row of 25, one past the last row, is an
    // error.
    EXPECT_EQ(VioScrollUp(25, 0, 0xFFFF, 0xFFFF, 1, fill, 0), ERROR_INVALID_PARAMETER);
}

TEST_F(VioModel, CellStringsContinueOnTheNextRowAndStopAtTheEnd)
{
    fillPattern();
    // The literals are split because a hex escape takes in every hex digit after it: "\x11b" would
    // be one character. The eight bytes are four cells, two at the end of row 3 and two at the
    // start of row 4.
    ASSERT_EQ(VioWrtCellStr("a\x11" "b\x12" "c\x13" "d\x14", 8, 3, 78, 0), NO_ERROR);
    EXPECT_EQ(cellAt(3, 78), std::string("a\x11"));
    EXPECT_EQ(cellAt(3, 79), std::string("b\x12"));
    EXPECT_EQ(cellAt(4, 0), std::string("c\x13"));
    EXPECT_EQ(cellAt(4, 1), std::string("d\x14"));
    EXPECT_EQ(cellAt(4, 2), pat(4, 2));

    char buf[1760];
    // The count goes in as the size wanted in bytes and comes back as the bytes delivered, two for
    // each cell.
    USHORT cb = 6;
    ASSERT_EQ(VioReadCellStr(buf, &cb, 3, 79, 0), NO_ERROR);
    EXPECT_EQ(cb, 6);
    EXPECT_EQ(std::string(buf, 6), std::string("b\x12" "c\x13" "d\x14"));

    // A read near the end gives back only what the screen holds.
    cb = sizeof buf;
    // From column 40 of the last row 40 cells remain, so 80 bytes come back although 1760 were
    // asked for, and the last cell sits at offset 78.
    ASSERT_EQ(VioReadCellStr(buf, &cb, 24, 40, 0), NO_ERROR);
    EXPECT_EQ(cb, 80);
    EXPECT_EQ(std::string(buf + 78, 2), pat(24, 79));

    // A write past the end is cut there.
    std::string longRun(200, 'z');
    // Ten of the 200 characters fit. The untouched top left cell shows that the rest neither
    // wrapped to the top nor scrolled the screen.
    ASSERT_EQ(VioWrtCharStr(longRun.data(), 200, 24, 70, 0), NO_ERROR);
    EXPECT_EQ(rowChars(24, 70, 10), std::string(10, 'z'));
    EXPECT_EQ(cellAt(0, 0), pat(0, 0));

    cb = 4;
    EXPECT_EQ(VioReadCellStr(buf, &cb, 25, 0, 0), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(VioWrtCharStr("x", 1, 14, 80, 0), ERROR_INVALID_PARAMETER);
}

TEST_F(VioModel, CharStringsKeepOrSetTheAttribute)
{
    fillPattern();
    // The pattern gives row 5 the attribute 6, which must still be there under the new characters.
    ASSERT_EQ(VioWrtCharStr("keep", 4, 5, 10, 0), NO_ERROR);
    const BYTE attr = 0x71;
    ASSERT_EQ(VioWrtCharStrAtt("set", 3, 6, 10, &attr, 0), NO_ERROR);
    EXPECT_EQ(cellAt(5, 10), std::string("k\x06"));
    EXPECT_EQ(cellAt(5, 13), std::string("p\x06"));
    EXPECT_EQ(cellAt(6, 10), std::string("s\x71"));
    EXPECT_EQ(cellAt(6, 12), std::string("t\x71"));
    EXPECT_EQ(cellAt(6, 13), pat(6, 13));
}

TEST_F(VioModel, CursorMovesOnlyInsideTheScreenAndOnlyWhenSet)
{
    ASSERT_EQ(VioSetCurPos(10, 20, 0), NO_ERROR);
    // Row 25 and column 80 are the first values outside. Neither refused call may disturb the
    // position set before, which the end of the test reads back.
    EXPECT_EQ(VioSetCurPos(25, 0, 0), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(VioSetCurPos(0, 80, 0), ERROR_INVALID_PARAMETER);
    const BYTE fill[2] = {' ', 0};
    VioScrollUp(0, 0, 0xFFFF, 0xFFFF, 3, fill, 0);
    // The text is written exactly where the cursor stands, so a cursor that followed the output
    // would show up at column 23.
    VioWrtCharStr("abc", 3, 10, 20, 0);
    USHORT r = 0, c = 0;
    ASSERT_EQ(VioGetCurPos(&r, &c, 0), NO_ERROR);
    EXPECT_EQ(r, 10);
    EXPECT_EQ(c, 20);
}

TEST_F(VioModel, ModeSwitchFitsTheTerminalOrFails)
{
    VIOMODEINFO mode = {};
    mode.cb = 8;
    ASSERT_EQ(VioGetMode(&mode, 0), NO_ERROR);
    EXPECT_EQ(mode.col, 80);
    EXPECT_EQ(mode.row, 25);
    VioWrtCharStr("kept", 4, 0, 0, 0);

    mode.col = 40;
    mode.row = 10;
    ASSERT_EQ(VioSetMode(&mode, 0), NO_ERROR);
    VIOMODEINFO now = {};
    now.cb = 8;
    ASSERT_EQ(VioGetMode(&now, 0), NO_ERROR);
    EXPECT_EQ(now.col, 40);
    EXPECT_EQ(now.row, 10);
    // Row 10 was valid on 25 rows; the smaller mode makes it the first one outside.
    EXPECT_EQ(VioSetCurPos(10, 0, 0), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(rowChars(0, 0, 4), "kept");

    // The current mode is 40 by 10 by now, yet the limit is the attached size of 80 by 25. One
    // dimension at a time exceeds it, so each check is proved alone.
    mode.col = 81;
    mode.row = 25;
    EXPECT_EQ(VioSetMode(&mode, 0), ERROR_INVALID_PARAMETER);
    mode.col = 80;
    mode.row = 26;
    EXPECT_EQ(VioSetMode(&mode, 0), ERROR_INVALID_PARAMETER);
}

TEST_F(VioModel, IntensityStateIsKept)
{
    // The 9 is a marker: if the call left the field alone, the comparison with 0 would fail. The
    // second query uses it again.
    VIOINTENSITY vi = {6, 2, 9};
    ASSERT_EQ(VioGetState(&vi, 0), NO_ERROR);
    EXPECT_EQ(vi.fs, 0);
    vi.fs = 1;
    ASSERT_EQ(VioSetState(&vi, 0), NO_ERROR);
    vi.fs = 9;
    ASSERT_EQ(VioGetState(&vi, 0), NO_ERROR);
    EXPECT_EQ(vi.fs, 1);
}

TEST_F(VioModel, MessagesWrapAtTheEdgeAndScrollAtTheBottom)
{
    fillPattern();
    ASSERT_EQ(VioSetCurPos(24, 76, 0), NO_ERROR);
    ASSERT_EQ(DosPutMessage(HF_CONSOLE, 9, "ABCDEFG\r\n"), NO_ERROR);
    // "ABCD" filled row 24 up to the edge, "EFG" wrapped and scrolled the
    // screen; the line end scrolled it once more.
    EXPECT_EQ(rowChars(22, 76, 4), "ABCD");
    EXPECT_EQ(cellAt(22, 76), std::string("A\x07"));
    EXPECT_EQ(rowChars(23, 0, 3), "EFG");
    EXPECT_EQ(cellAt(23, 3), std::string(" \x07"));
    EXPECT_EQ(cellAt(24, 0), std::string(" \x07"));
    // Two scrolls in all, so the old row 2 is now row 0.
    EXPECT_EQ(cellAt(0, 5), pat(2, 5));
    USHORT r = 0, c = 0;
    VioGetCurPos(&r, &c, 0);
    EXPECT_EQ(r, 24);
    EXPECT_EQ(c, 0);

    // A line of exactly the width does not leave an empty line behind.
    VioSetCurPos(5, 0, 0);
    // The 80 characters end at the right edge of row 5. If the wrap happened at once, the line end
    // would then move from row 6 to row 7, and "next" would land one row too low.
    std::string line(80, 'w');
    line += "\r\nnext";
    DosPutMessage(HF_CONSOLE, (ULONG)line.size(), line.data());
    EXPECT_EQ(rowChars(5, 0, 80), std::string(80, 'w'));
    EXPECT_EQ(rowChars(6, 0, 4), "next");
}

TEST_F(VioModel, MessageControlsActLikeATerminalOrShowAsGlyphs)
{
    VioSetCurPos(3, 0, 0);
    // Traced by column: the backspace returns to 1, so X replaces b; the tab goes from 2 to 8 for
    // T; the escape character shows at 9, "[2J" at 10 to 12 and the byte 1 at 13, which leaves the
    // cursor at 14.
    const char msg[] = "ab\bX\tT\x1b[2J\x01\x07";
    DosPutMessage(HF_CONSOLE, sizeof msg - 1, msg);
    EXPECT_EQ(rowChars(3, 0, 2), "aX");
    EXPECT_EQ(cellAt(3, 8), std::string("T\x07"));
    EXPECT_EQ(cellAt(3, 9), std::string("\x1b\x07"));
    EXPECT_EQ(rowChars(3, 10, 3), "[2J");
    EXPECT_EQ(cellAt(3, 13), std::string("\x01\x07"));
    EXPECT_EQ(cellAt(3, 14), std::string(" \x07"));   // BEL rings, takes no cell
    USHORT r = 0, c = 0;
    VioGetCurPos(&r, &c, 0);
    EXPECT_EQ(c, 14);
}

// Reads what a pipe received.
std::string drain(int fd)
{
    std::string s;
    char buf[4096];
    int flags = fcntl(fd, F_GETFL);
    // The write end is still open in the test, so a blocking read on the emptied pipe would wait
    // forever. Without blocking, the loop stops once everything already written has been read.
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        s.append(buf, (size_t)n);
    return s;
}

TEST(VioMessages, BeforeTheScreenIsUsedTextPassesWithControlsAsGlyphs)
{
    struct Case {
        BOOL utf8;
        std::string in, out;
    } cases[] = {
        {FALSE, "a\x1b[31mb\r\n\t\x07", "a<[31mb\r\n\t\x07"},
        {TRUE, "a\x1b]0;x\x07\r\n", "a\xE2\x86\x90]0;x\x07\r\n"},
        // whole UTF-8 characters pass; an encoded C1 control does not
        {TRUE, "\xC3\xA9\xC2\x9B" "1m", "\xC3\xA9\xE2\x94\xAC\xC2\xA2" "1m"},
    };
    // In the last case the bytes C2 9B encode a C1 control, so each byte is shown as its code page
    // 437 glyph, U+252C and U+00A2, while the valid letter before them passes whole.
    for (const Case &k : cases) {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        resetRunState();
        // The pipe's write end is itself named as the console handle, so the message takes the
        // console's path and its output can be read back. No video call comes first, which keeps
        // the screen unused.
        consoleAttach(-1, -1, 80, 25, k.utf8, pipeFds[1]);
        ASSERT_EQ(DosPutMessage(pipeFds[1], (ULONG)k.in.size(), k.in.data()), NO_ERROR);
        EXPECT_EQ(drain(pipeFds[0]), k.out);
        consoleDetach();
        close(pipeFds[0]);
        close(pipeFds[1]);
    }
}

TEST(VioMessages, OtherHandlesGetTheBytesUnchanged)
{
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    resetRunState();
    consoleAttach(-1, -1, 80, 25, TRUE, 991);
    // This puts the screen into use, so the test shows that a handle other than the console's is
    // left alone even then.
    VioSetCurPos(0, 0, 0);
    const std::string msg("x\x1b[2J\x01\xDB\r\n", 8);
    ASSERT_EQ(DosPutMessage(pipeFds[1], (ULONG)msg.size(), msg.data()), NO_ERROR);
    EXPECT_EQ(drain(pipeFds[0]), msg);
    consoleDetach();
    close(pipeFds[0]);
    close(pipeFds[1]);
}

TEST(VioAbsent, WithoutAConsoleEveryCallFailsAndMessagesPassUnchanged)
{
    resetRunState();
    consoleSetAbsent();
    VIOMODEINFO mode = {};
    mode.cb = 8;
    VIOINTENSITY vi = {6, 2, 0};
    USHORT r = 0, c = 0, cb = 2;
    char buf[2];
    const BYTE cell[2] = {' ', 7};
    KBDKEYINFO key = {};
    // The arguments from here on would be valid on a real screen, so the error can come only from
    // the missing console.
    EXPECT_EQ(VioGetMode(&mode, 0), ERROR_NOT_READY);
    EXPECT_EQ(VioSetMode(&mode, 0), ERROR_NOT_READY);
    EXPECT_EQ(VioGetState(&vi, 0), ERROR_NOT_READY);
    EXPECT_EQ(VioSetState(&vi, 0), ERROR_NOT_READY);
    EXPECT_EQ(VioGetCurPos(&r, &c, 0), ERROR_NOT_READY);
    EXPECT_EQ(VioSetCurPos(0, 0, 0), ERROR_NOT_READY);
    EXPECT_EQ(VioScrollUp(0, 0, 1, 1, 1, cell, 0), ERROR_NOT_READY);
    EXPECT_EQ(VioScrollDn(0, 0, 1, 1, 1, cell, 0), ERROR_NOT_READY);
    EXPECT_EQ(VioReadCellStr(buf, &cb, 0, 0, 0), ERROR_NOT_READY);
    EXPECT_EQ(VioWrtCellStr("ab", 2, 0, 0, 0), ERROR_NOT_READY);
    EXPECT_EQ(VioWrtCharStr("a", 1, 0, 0, 0), ERROR_NOT_READY);
    EXPECT_EQ(VioWrtCharStrAtt("a", 1, 0, 0, cell + 1, 0), ERROR_NOT_READY);
    // Even with IO_WAIT the call must return with an error, and keyboardGone is what lets a key
    // loop end instead of retrying forever.
    EXPECT_NE(KbdCharIn(&key, IO_WAIT, 0), NO_ERROR);
    EXPECT_TRUE(keyboardGone());
    EXPECT_EQ(DosBeep(440, 100), NO_ERROR);

    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const std::string msg("a\x1b[1m\r\n", 7);
    DosPutMessage(pipeFds[1], (ULONG)msg.size(), msg.data());
    EXPECT_EQ(drain(pipeFds[0]), msg);
    close(pipeFds[0]);
    close(pipeFds[1]);
    consoleDetach();
}

// The console on a packet socket, so that every write to the terminal
// arrives as one packet; keys come from a pipe that ends after them.
class TerminalWrites : public ::testing::Test {
protected:
    // End 0 goes to the console and end 1 stays with the test. The value -1 marks a descriptor
    // that is not open, so TearDown also works after a SetUp that failed halfway.
    int afdTerm[2] = {-1, -1};
    int afdKeys[2] = {-1, -1};
    void SetUp() override
    {
        resetRunState();
        // This socket type keeps message boundaries; on a stream, two writes could be read as one
        // and the counts would mean nothing.
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, afdTerm), 0);
        ASSERT_EQ(pipe(afdKeys), 0);
    }
    void attach(const std::string &keys, USHORT cCols, USHORT cRows)
    {
        ASSERT_EQ(write(afdKeys[1], keys.data(), keys.size()), (ssize_t)keys.size());
        // Closing the write end makes the console read an end of input after the last key rather
        // than wait. The -1 keeps TearDown from closing the number a second time.
        close(afdKeys[1]);
        afdKeys[1] = -1;
        consoleAttach(afdKeys[0], afdTerm[0], cCols, cRows, FALSE, HF_CONSOLE);
    }
    void TearDown() override
    {
        // The console goes first, while the descriptors it was given are still open.
        consoleDetach();
        for (int fd : {afdTerm[0], afdTerm[1], afdKeys[0], afdKeys[1]})
            if (fd >= 0)
                close(fd);
    }
    // The writes so far, one string each.
    std::vector<std::string> writes()
    {
        std::vector<std::string> v;
        char ach[256 * 1024];
        ssize_t cb;
        // Reading empties the queue, so a bare call to writes() discards earlier output. A packet
        // larger than the buffer would lose its tail, hence the generous size.
        while ((cb = recv(afdTerm[1], ach, sizeof ach, MSG_DONTWAIT)) > 0)
            v.emplace_back(ach, (size_t)cb);
        return v;
    }
};

// The question box: three bells, the box with its text in one write, and
// after the key what it covered in one more.
TEST_F(TerminalWrites, AQuestionBoxIsOneWriteAndItsRestoreAnother)
{
    attach("t", 80, 25);
    clearScreen(0x0A);
    writes();
    // The letters fill the two placeholders in order, and the lower-case t selects the second of
    // "ST", index 1.
    EXPECT_EQ(askChoice("Failed to open...\r\n   [%c] ... retry,\r\n   [%c] ... stop.", "ST"), 1u);
    std::vector<std::string> v = writes();
    ASSERT_EQ(v.size(), 5u);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(v[i], "\a");
    EXPECT_NE(v[3].find("Failed to open..."), std::string::npos);
    EXPECT_NE(v[3].find("[T] ... stop."), std::string::npos);
    EXPECT_EQ(v[4].find("Failed"), std::string::npos);
}

// A detach gives the state at process start, the renderer's too: an update
// left open and its pending output do not carry over to the next console,
// which draws at once.
TEST_F(TerminalWrites, ADetachForgetsAnOpenUpdate)
{
    attach("", 80, 25);
    clearScreen(0x0A);
    screenUpdateBegin();
    VioWrtCharStr("LEFT OPEN", 9, 3, 0, 0);
    consoleDetach();
    // Drops whatever was sent up to and including the detach, so that only the new console's
    // output is counted.
    writes();
    // Attached directly, because attach() would write keys to a pipe end that is already closed.
    // If the open update carried over, the next text would be held back and no packet would
    // arrive.
    consoleAttach(afdKeys[0], afdTerm[0], 80, 25, FALSE, HF_CONSOLE);
    VioWrtCharStr("DRAWN NOW", 9, 5, 0, 0);
    std::vector<std::string> v = writes();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_NE(v[0].find("DRAWN"), std::string::npos) << v[0];
    EXPECT_EQ(v[0].find("LEFT"), std::string::npos) << v[0];
}

// The viewer: the first page in one write, a page down in one write.
TEST_F(TerminalWrites, AViewerPageIsOneWrite)
{
    attach(std::string("\x1b[6~"), 40, 10);
    TextViewer tv;
    ASSERT_TRUE(openViewer(&tv));
    std::string text;
    for (int i = 1; i <= 30; i++)
        text += "line " + std::to_string(i) + "\n";
    ScratchDir dir;
    writeFile(dir / "help.txt", text);
    ASSERT_TRUE(loadHelpText((dir / "help.txt").c_str(), &tv.text));
    EXPECT_FALSE(runViewer(&tv));   // the keys end after PgDn
    EXPECT_EQ(tv.text.iTopLine, 7u);
    // Collected before closeViewer, which clears the screen and would add to the count.
    std::vector<std::string> v = writes();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_NE(v[0].find("line 8"), std::string::npos);
    EXPECT_EQ(v[0].find("line 9"), std::string::npos);
    EXPECT_NE(v[1].find("line 15"), std::string::npos);
    EXPECT_NE(v[1].find("8"), std::string::npos);   // the status line's new number
    closeViewer(&tv);
}

}  // namespace
