// Bringing the terminal up to date with the model: ECMA-48 cursor moves and
// SGR colours, code page 437 characters as UTF-8 glyphs or ASCII stand-ins.
// Only cells that differ from what the terminal shows are sent.
#include "sys/posix/consoleModel.h"

#include <cstdio>
#include <cstring>


// ASCII stand-ins for the control glyphs (0x00-0x1F) and the upper half.
static const char achAsciiLow[] = " @@vvo*.o.o><!!*><|!PS-|^v><L-^v";
static const char achAsciiHigh[] =
    "CueaaaaceeeiiiAA" "EaAooouuyOUcLYPf" "aiounNao?--24!<>" ".:%|++++++|+++++"
    "++++-++++++++=++" "+++++++++++#####" "aBGpSsmtFTOd8fen" "=+><()/~o..vn2# ";

static_assert(sizeof achAsciiLow == 33, "32 stand-ins for the control glyphs");
static_assert(sizeof achAsciiHigh == 129, "128 stand-ins for the upper half");

ULONG glyphText(BYTE ch, BOOL fUtf8, char *psz)
{
    if (!fUtf8) {
        if (ch < 0x20)
            psz[0] = achAsciiLow[ch];
        else if (ch == 0x7F)
            psz[0] = '^';
        else if (ch >= 0x80)
            psz[0] = achAsciiHigh[ch - 0x80];
        else
            psz[0] = (char)ch;
        return 1;
    }
    return utf8Text(cp437ToUnicode(ch), psz);
}

// --- The output buffer: one write per update, unless a huge redraw fills it.

static void flushOut()
{
    if (cm.cbOut > 0 && cm.fdTerm >= 0)
        ttyWrite(cm.achOut, cm.cbOut);
    cm.cbOut = 0;
}

static void out(const char *pch, ULONG cb)
{
    if (cm.cbOut + cb > sizeof cm.achOut)
        flushOut();
    for (ULONG i = 0; i < cb && cm.cbOut < sizeof cm.achOut; i++)
        cm.achOut[cm.cbOut++] = pch[i];
}

static void outCursor(int iRow, int iCol)
{
    char ach[32];
    int cch = std::snprintf(ach, sizeof ach, "\x1b[%d;%dH", iRow + 1, iCol + 1);
    out(ach, (ULONG)cch);
    cm.iTermRow = iRow;
    cm.iTermCol = iCol;
}

static void outDefaultSgr()
{
    out("\x1b[0m", 4);
    cm.iSgrKey = VIO_ATTR_NORMAL;
}

// The attribute as the terminal shows it: 0x00 looks like 0x07, and the top
// bit counts apart when it gives a bright background.
static const int SGR_REVERSE = 0x200;

// Without colours a background other than black or bright white (the paper
// of a page) stands out in reverse video: the bars and the boxes.
static BOOL reversedWithoutColour(BYTE bAttr)
{
    BYTE bBack = (BYTE)((bAttr >> 4) & 7);
    BOOL fBright = cm.fsIntensity == 1 && (bAttr & 0x80);
    return bBack != 0 && !(bBack == 7 && fBright);
}

static int sgrKey(BYTE bAttr)
{
    if (cm.fNoColor)
        return reversedWithoutColour(bAttr) ? SGR_REVERSE : VIO_ATTR_NORMAL;
    if (bAttr == 0x00)
        return VIO_ATTR_NORMAL;
    return bAttr | ((cm.fsIntensity == 1 && (bAttr & 0x80)) ? 0x100 : 0);
}

static void outSgr(BYTE bAttr)
{
    static const int aiAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};   // CGA order to ANSI
    int iKey = sgrKey(bAttr);
    if (iKey == cm.iSgrKey)
        return;
    if (iKey == VIO_ATTR_NORMAL) {
        outDefaultSgr();
        return;
    }
    if (iKey == SGR_REVERSE) {
        out("\x1b[0;7m", 6);
        cm.iSgrKey = iKey;
        return;
    }
    int iFg = aiAnsi[bAttr & 7] + ((bAttr & 0x08) ? 90 : 30);
    int iBg = aiAnsi[(bAttr >> 4) & 7];
    BOOL fBlink = FALSE;
    if (bAttr & 0x80) {
        if (cm.fsIntensity == 1)
            iBg += 100;
        else {
            iBg += 40;
            fBlink = TRUE;
        }
    } else
        iBg += 40;
    char ach[32];
    int cch = std::snprintf(ach, sizeof ach, "\x1b[0;%s%d;%dm", fBlink ? "5;" : "", iFg, iBg);
    out(ach, (ULONG)cch);
    cm.iSgrKey = iKey;
}

// The cell as the terminal shows it once drawn: with how its attribute
// looks (a bright background or reverse video counts apart).
static ConsoleCell shownCell(const ConsoleCell *pCell)
{
    ConsoleCell cell = *pCell;
    cell.fbLook = (BYTE)((sgrKey(pCell->bAttr) & 0x300) >> 8);
    return cell;
}

static BOOL sameCell(const ConsoleCell *pA, const ConsoleCell *pB)
{
    return std::memcmp(pA, pB, sizeof *pA) == 0;
}

// A cell's glyph: its character as it is (checked when it was written), or
// the glyph of its code page byte.
static void outCellText(const ConsoleCell *pCell)
{
    if (pCell->fbKind == CELL_CHAR || pCell->fbKind == CELL_WIDE) {
        out(pCell->achText, pCell->cbText);
        return;
    }
    char achGlyph[4];
    out(achGlyph, glyphText(pCell->ch, cm.fUtf8, achGlyph));
}

void renderForgetTerminal()
{
    cm.iTermRow = -1;
    cm.iTermCol = -1;
    cm.iSgrKey = -1;
}

// The full screen goes on the terminal's alternate screen, so that the
// terminal's own screen comes back as it was; a terminal without one ignores
// the request. Entered again after a stop gave the terminal back.
static void outAlternateScreen()
{
    out("\x1b[?1049h", 8);
    cm.fAltScreen = TRUE;
    ttyNoteAltScreen(TRUE);
}

void renderInvalidate()
{
    if (cm.fdTerm >= 0) {
        if (cm.fAltScreen)
            outAlternateScreen();
        outDefaultSgr();
        out("\x1b[2J", 4);
    }
    for (USHORT r = 0; r < VIO_MAXROWS; r++)
        for (USHORT c = 0; c < VIO_MAXCOLS; c++)
            setByteCell(&cm.aShown[r][c], 0x20, VIO_ATTR_NORMAL);
    cm.iTermRow = -1;
}

void renderScroll(USHORT usTop, USHORT usBottom, int cLines)
{
    int cMove = cLines < 0 ? -cLines : cLines;
    int cHeight = usBottom - usTop + 1;
    if (cMove == 0 || cMove >= cHeight)
        return;
    for (int i = 0; i < cHeight; i++) {
        int r = cLines > 0 ? usTop + i : usBottom - i;
        int rFrom = cLines > 0 ? r + cMove : r - cMove;
        BOOL fFill = cLines > 0 ? rFrom > usBottom : rFrom < usTop;
        for (USHORT c = 0; c < cm.cTermCols; c++) {
            if (fFill)
                setByteCell(&cm.aShown[r][c], 0x20, VIO_ATTR_NORMAL);
            else
                cm.aShown[r][c] = cm.aShown[rFrom][c];
        }
    }
    if (cm.fdTerm < 0)
        return;
    char ach[32];
    outDefaultSgr();
    int cch = std::snprintf(ach, sizeof ach, "\x1b[%d;%dr", usTop + 1, usBottom + 1);
    out(ach, (ULONG)cch);
    outCursor(cLines > 0 ? usBottom : usTop, 0);
    for (int i = 0; i < cMove; i++)
        out(cLines > 0 ? "\x1b" "D" : "\x1b" "M", 2);
    out("\x1b[r", 3);
    cm.iTermRow = -1;
}

void renderBlankOutside()
{
    if (cm.fdTerm < 0)
        return;
    outDefaultSgr();
    if (cm.cCols < cm.cTermCols)
        for (USHORT r = 0; r < cm.cRows; r++) {
            outCursor(r, cm.cCols);
            out("\x1b[K", 3);
        }
    if (cm.cRows < cm.cTermRows) {
        outCursor(cm.cRows, 0);
        out("\x1b[J", 3);
    }
}

// The cursor below the screen, on a line of its own: the row under it where
// the terminal has one, else the last row, scrolled up by a line end.
static ULONG belowScreenText(char *pch, ULONG cb)
{
    if (cm.fFullScreen)
        return 0;   // the alternate screen goes, the terminal's own comes back
    int cch;
    if (cm.cRows < cm.cTermRows)
        cch = std::snprintf(pch, cb, "\x1b[%d;1H", cm.cRows + 1);
    else
        cch = std::snprintf(pch, cb, "\x1b[%d;1H\r\n", cm.cTermRows);
    return cch > 0 && (ULONG)cch < cb ? (ULONG)cch : 0;
}

void renderLeaveFullScreen()
{
    if (!cm.fAltScreen)
        return;
    cm.fAltScreen = FALSE;
    if (cm.fdTerm >= 0) {
        outDefaultSgr();
        out("\x1b[?1049l", 8);
        flushOut();
    }
    ttyNoteAltScreen(FALSE);
    renderForgetTerminal();
}

void renderNoteScreenSize()
{
    char ach[32];
    ttySetCursorBelow(ach, belowScreenText(ach, sizeof ach));
}

void renderLeaveScreen()
{
    ttySetCursorBelow("", 0);
    if (cm.fdTerm < 0)
        return;
    char ach[32];
    outDefaultSgr();
    out(ach, belowScreenText(ach, sizeof ach));
    out("\x1b[?25h", 6);
    flushOut();
    ttyNoteGivenBack();
    renderForgetTerminal();
}

void renderScreen(BOOL fBell)
{
    if (cm.cUpdateDepth > 0) {
        // Inside an update: drawn once, at its end.
        cm.fRenderDue = TRUE;
        cm.fBellDue = cm.fBellDue || fBell;
        return;
    }
    fBell = fBell || cm.fBellDue;
    cm.fRenderDue = FALSE;
    cm.fBellDue = FALSE;
    if (cm.fdTerm < 0) {
        cm.cbOut = 0;
        return;
    }
    if (cm.fFullScreen && !cm.fAltScreen) {
        outAlternateScreen();
        renderInvalidate();
    }
    BOOL fChanged = FALSE;
    for (USHORT r = 0; r < cm.cRows; r++)
        for (USHORT c = 0; c < cm.cCols; c++) {
            const ConsoleCell *pCell = &cm.aCell[r][c];
            if (pCell->fbKind == CELL_RIGHT)
                continue;   // drawn with its left half
            USHORT cColumns = pCell->fbKind == CELL_WIDE ? 2 : 1;
            ConsoleCell aNew[2] = {shownCell(pCell), {}};
            if (cColumns == 2)
                aNew[1] = shownCell(pCell + 1);
            if (sameCell(&aNew[0], &cm.aShown[r][c]) &&
                (cColumns == 1 || sameCell(&aNew[1], &cm.aShown[r][c + 1])))
                continue;
            if (!fChanged) {
                out("\x1b[?25l", 6);   // no cursor flicker while drawing
                fChanged = TRUE;
            }
            if (cm.iTermRow != r || cm.iTermCol != c)
                outCursor(r, c);
            outSgr(pCell->bAttr);
            outCellText(pCell);
            // Drawn over half of a wide character, the terminal blanks its
            // other half.
            USHORT cEnd = (USHORT)(c + cColumns);
            if (cEnd < cm.cTermCols && cm.aShown[r][cEnd].fbKind == CELL_RIGHT)
                cm.aShown[r][cEnd].fbKind = CELL_UNKNOWN;
            for (USHORT k = 0; k < cColumns; k++)
                cm.aShown[r][c + k] = aNew[k];
            cm.iTermCol += cColumns;
            if (cm.iTermCol >= cm.cTermCols)
                cm.iTermRow = -1;   // the terminal holds a wrap pending here
        }
    if (cm.iSgrKey != VIO_ATTR_NORMAL)
        outDefaultSgr();
    if (fBell)
        out("\a", 1);
    outCursor(cm.usRow, cm.usCol);
    if (fChanged)
        out("\x1b[?25h", 6);
    flushOut();
}

void renderDue()
{
    if (!cm.fRenderDue)
        return;
    ULONG cDepth = cm.cUpdateDepth;
    cm.cUpdateDepth = 0;
    renderScreen(FALSE);
    cm.cUpdateDepth = cDepth;
}

void screenUpdateBegin()
{
    cm.cUpdateDepth++;
}

void screenUpdateEnd()
{
    if (cm.cUpdateDepth > 0)
        cm.cUpdateDepth--;
    if (cm.cUpdateDepth == 0)
        renderDue();
}
