// The full-screen help viewer. It paints the whole screen once, then moves
// the view by scrolling the text window and drawing only the lines that come
// into view; the status line is rewritten after every move.
#include "viewer/textViewer.h"

#include "console/choice.h"
#include "console/messages.h"
#include "console/progress.h"
#include "sys/runState.h"
#include "viewer/helpOutput.h"
#include "sys/vioCalls.h"

#include <cstdio>
#include <cstring>

static const char SZ_HINT[] =
    " Use the page and direction keys to scroll the text, press Esc to quit.";
static const char SZ_START_MARK[] = " [ start of file ]";
static const char SZ_END_MARK[] = " [ end of file ]";

// The hint and status lines are composed in a line of this many characters.
static const ULONG CCH_LINE = 256;

static const BYTE ATTR_BLANK = 0x00;
static const BYTE ATTR_PAPER = 0xF0;
static const BYTE ATTR_TEXT = 0xF9;
static const BYTE ATTR_BARS = 0x70;


// Height of the text window, cRows - 2; below 1 on a screen of fewer than
// three rows, where nothing of the text fits.
static LONGLONG windowHeight(const TextViewer *ptv)
{
    return (LONGLONG)ptv->cRows - 2;
}

// A row, column or count for the video services; 0xFFFF already stands for
// "all" there, so larger values keep that meaning instead of wrapping.
static USHORT videoCount(LONGLONG ll)
{
    if (ll < 0)
        return 0;
    return ll > 0xFFFF ? (USHORT)0xFFFF : (USHORT)ll;
}

static ULONG nonNegative(LONGLONG ll)
{
    return ll < 0 ? 0 : (ULONG)ll;
}

static void beep()
{
    DosBeep(440, 100);
}

// Writes the composed line on a row, blank-filled, at most CCH_LINE columns.
static void writeBarLine(PCH achLine, ULONG cchText, ULONG cColumns, ULONG iRow)
{
    if (cchText > CCH_LINE)
        cchText = CCH_LINE;
    std::memset(achLine + cchText, ' ', CCH_LINE - cchText);
    ULONG cch = cColumns < CCH_LINE ? cColumns : CCH_LINE;
    VioWrtCharStrAtt(achLine, (USHORT)cch, videoCount(iRow), 0, &ATTR_BARS, 0);
}

void drawHintLine(ULONG cColumns)
{
    char achLine[CCH_LINE + 1];
    int cch = std::snprintf(achLine, sizeof(achLine), "%s", SZ_HINT);
    writeBarLine(achLine, (ULONG)cch, cColumns, 0);
}

void drawStatusLine(const TextViewer *ptv)
{
    char achLine[CCH_LINE + 1];
    const HelpText *pText = &ptv->text;
    int cch = std::snprintf(achLine, sizeof(achLine), " Line %4d of %4d",
                            (int)(pText->iTopLine + 1), (int)pText->cLines);
    PCSZ pszMark = nullptr;
    if (pText->iTopLine == 0)
        pszMark = SZ_START_MARK;
    else if ((LONGLONG)pText->iTopLine + windowHeight(ptv) == (LONGLONG)pText->cLines)
        pszMark = SZ_END_MARK;
    if (pszMark)
        cch += std::snprintf(achLine + cch, sizeof(achLine) - (ULONG)cch, "%s", pszMark);
    writeBarLine(achLine, (ULONG)cch, ptv->cColumns, ptv->cRows - 1);
}

ULONG drawLines(const TextViewer *ptv, ULONG iLine, ULONG iRow, ULONG cCount)
{
    const HelpText *pText = &ptv->text;
    if (iLine >= pText->cLines)
        return 0;
    if (cCount > pText->cLines - iLine)
        cCount = pText->cLines - iLine;
    for (ULONG i = 0; i < cCount; i++) {
        PCSZ pszLine = pText->apszLines[iLine + i];
        ULONG cch = (ULONG)strnlen(pszLine, ptv->cColumns);
        if (cch)
            VioWrtCharStrAtt(pszLine, videoCount(cch), videoCount((LONGLONG)iRow + i), 0,
                             &ATTR_TEXT, 0);
    }
    return cCount;
}

BOOL planScrollForward(const TextViewer *ptv, ULONG ulAmount, ULONG *pcMove, ULONG *piFirst,
                       ULONG *pcScroll)
{
    LONGLONG llWindow = windowHeight(ptv);
    LONGLONG llTop = ptv->text.iTopLine;
    LONGLONG llBelow = (LONGLONG)ptv->text.cLines - (llTop + llWindow);
    if (llBelow <= 0)
        return FALSE;

    LONGLONG llFirst = llTop + llWindow;
    LONGLONG llMove = 1;
    LONGLONG llScroll = 1;
    if (ulAmount == SCROLL_PAGE) {
        // The old bottom line stays on the screen as the new top line.
        llMove = llBelow < llWindow ? llBelow : llWindow - 1;
        llScroll = llMove;
    } else if (ulAmount == SCROLL_ALL) {
        llMove = llBelow;
        llScroll = llBelow;
        if (llBelow > llWindow) {
            llFirst = (LONGLONG)ptv->text.cLines - llWindow;
            llScroll = llWindow;
        }
    }
    *pcMove = nonNegative(llMove);
    *piFirst = nonNegative(llFirst);
    *pcScroll = nonNegative(llScroll);
    return TRUE;
}

BOOL planScrollBackward(const TextViewer *ptv, ULONG ulAmount, ULONG *pcMove)
{
    ULONG iTop = ptv->text.iTopLine;
    if (iTop == 0)
        return FALSE;
    LONGLONG llMove = 1;
    if (ulAmount == SCROLL_PAGE) {
        llMove = windowHeight(ptv) - 1;
        if (llMove > (LONGLONG)iTop)
            llMove = iTop;
    } else if (ulAmount == SCROLL_ALL) {
        llMove = iTop;
    }
    *pcMove = nonNegative(llMove);
    return TRUE;
}

BOOL scrollForward(TextViewer *ptv, ULONG ulAmount)
{
    ULONG cMove, iFirst, cScroll;
    if (windowHeight(ptv) < 1)
        return FALSE;   // no text window on a screen of fewer than 3 rows
    if (!planScrollForward(ptv, ulAmount, &cMove, &iFirst, &cScroll))
        return FALSE;
    ptv->text.iTopLine += cMove;
    LONGLONG llWindow = windowHeight(ptv);
    static const BYTE abCell[2] = {' ', ATTR_TEXT};
    VioScrollUp(1, 0, videoCount(llWindow), videoCount(ptv->cColumns), videoCount(cScroll),
                abCell, 0);
    drawLines(ptv, iFirst, nonNegative(llWindow - cScroll + 1), cScroll);
    return TRUE;
}

BOOL scrollBackward(TextViewer *ptv, ULONG ulAmount)
{
    ULONG cMove;
    if (windowHeight(ptv) < 1)
        return FALSE;
    if (!planScrollBackward(ptv, ulAmount, &cMove))
        return FALSE;
    LONGLONG llWindow = windowHeight(ptv);
    static const BYTE abCell[2] = {' ', ATTR_TEXT};
    APIRET rcScroll = VioScrollDn(1, 0, videoCount(llWindow), videoCount(ptv->cColumns),
                                  videoCount(cMove), abCell, 0);
    LONGLONG llDraw = llWindow < (LONGLONG)cMove ? llWindow : (LONGLONG)cMove;
    drawLines(ptv, ptv->text.iTopLine - cMove, 1, nonNegative(llDraw));
    ptv->text.iTopLine -= cMove;
    return rcScroll == NO_ERROR;
}

BOOL queryScreenSize(TextViewer *ptv)
{
    VIOMODEINFO mode;
    std::memset(&mode, 0, sizeof(mode));
    mode.cb = 8;
    rs.rc = VioGetMode(&mode, 0);
    if (rs.rc != NO_ERROR) {
        showError(SE_STOP, SE_USAGE, "unknown screen size (VioGetMode returned %d)", (int)rs.rc);
        return FALSE;
    }
    ptv->cColumns = mode.col;
    ptv->cRows = mode.row;
    return TRUE;
}

BOOL openViewer(TextViewer *ptv)
{
    std::memset(ptv, 0, sizeof(*ptv));
    enterFullScreen();
    if (!queryScreenSize(ptv)) {
        leaveFullScreen();
        return FALSE;
    }
    VIOINTENSITY intensity = {6, 2, 0};
    if (VioGetState(&intensity, 0) == NO_ERROR && intensity.fs == 0) {
        intensity.fs = 1;
        VioSetState(&intensity, 0);
        ptv->fbState |= TVS_BRIGHTBG;
    }
    return TRUE;
}

void closeViewer(TextViewer *ptv)
{
    releaseHelpText(&ptv->text);
    if (ptv->fbState & TVS_BRIGHTBG) {
        VIOINTENSITY intensity = {6, 2, 0};
        VioSetState(&intensity, 0);
    }
    if (ptv->fbState & TVS_PAINTED)
        clearScreen(ATTR_BLANK);
    leaveFullScreen();
}

// The whole screen: paper, hint line, status line, the lines from the top
// line on, the cursor at the window's top left; one update.
static void paintViewer(const TextViewer *ptv)
{
    screenUpdateBegin();
    clearScreen(ATTR_PAPER);
    drawHintLine(ptv->cColumns);
    drawStatusLine(ptv);
    LONGLONG llWindow = windowHeight(ptv);
    LONGLONG llBelow = (LONGLONG)ptv->text.cLines - ptv->text.iTopLine;
    LONGLONG llShown = llWindow < llBelow ? llWindow : llBelow;
    drawLines(ptv, ptv->text.iTopLine, 1, nonNegative(llShown));
    VioSetCurPos(1, 0, 0);
    screenUpdateEnd();
}

// The move of a key (its scan code); FALSE when it moves nothing.
static BOOL moveView(TextViewer *ptv, BYTE chScan)
{
    switch (chScan) {
    case SCAN_UP:
        return scrollBackward(ptv, SCROLL_LINE);
    case SCAN_DOWN:
        return scrollForward(ptv, SCROLL_LINE);
    case SCAN_PGUP:
        return scrollBackward(ptv, SCROLL_PAGE);
    case SCAN_PGDN:
        return scrollForward(ptv, SCROLL_PAGE);
    case SCAN_HOME:
        return scrollBackward(ptv, SCROLL_ALL);
    case SCAN_END:
        return scrollForward(ptv, SCROLL_ALL);
    default:
        return FALSE;
    }
}

BOOL runViewer(TextViewer *ptv)
{
    ptv->fbState |= TVS_PAINTED;
    paintViewer(ptv);

    for (;;) {
        ULONG ulKey = waitKey();
        // A keyboard that is gone for good would fail every read from now
        // on; the viewer cannot be left with Esc then, so it ends here.
        if (ulKey == 0 && keyboardGone())
            return FALSE;
        // A new size of the terminal: the window, the hint and the status
        // line for it, from the same first line.
        if (screenResized()) {
            if (queryScreenSize(ptv))
                paintViewer(ptv);
            continue;
        }
        // q and Q leave as Esc does, Space pages down as PgDn does.
        BYTE chChar = (BYTE)ulKey;
        BYTE chScan = (BYTE)(ulKey >> 8);
        if (chChar == 'q' || chChar == 'Q')
            chScan = SCAN_ESC;
        else if (chChar == ' ')
            chScan = SCAN_PGDN;
        if (chScan == SCAN_ESC)
            return TRUE;
        // The move and its status line are one update of the screen.
        screenUpdateBegin();
        BOOL fMoved = moveView(ptv, chScan);
        if (fMoved)
            drawStatusLine(ptv);
        screenUpdateEnd();
        if (!fMoved)
            beep();
    }
}

BOOL showHelp()
{
    if (helpGoesAsText())
        return writeHelpText();   // a pipe, a file or a plain terminal gets the text itself
    TextViewer tv;
    if (!openViewer(&tv))
        return FALSE;
    BOOL fShown = FALSE;
    if (loadHelpText(nullptr, &tv.text))
        fShown = runViewer(&tv);
    closeViewer(&tv);
    return fShown;
}
