// The console: finding and attaching the terminal, and the video calls on
// the model of the screen. Every call changes the model and then brings the
// terminal up to date (renderScreen) in one write.
#include "sys/posix/consoleModel.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

// The record at process start: no terminal looked for yet, nothing drawn.
static const ConsoleModel CM_FRESH = {};

ConsoleModel cm = CM_FRESH;

// --- Finding the terminal ----------------------------------------------------

static BOOL localeIsUtf8()
{
    static const char *const apszVars[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char *pszVar : apszVars) {
        const char *psz = std::getenv(pszVar);
        if (psz == nullptr || psz[0] == '\0')
            continue;
        for (const char *p = psz; *p; p++) {
            if ((p[0] | 0x20) == 'u' && (p[1] | 0x20) == 't' && (p[2] | 0x20) == 'f') {
                const char *pDigits = p[3] == '-' ? p + 4 : p + 3;
                if (pDigits[0] == '8')
                    return TRUE;
            }
        }
        return FALSE;
    }
    return FALSE;
}

// A terminal of unknown kind, or one that says it cannot move the cursor,
// is not drawn on.
static BOOL terminalAddressesCursor()
{
    const char *pszTerm = std::getenv("TERM");
    return pszTerm != nullptr && pszTerm[0] != '\0' && std::strcmp(pszTerm, "dumb") != 0;
}

static BOOL colourWanted()
{
    const char *psz = std::getenv("NO_COLOR");
    return psz == nullptr || psz[0] == '\0';
}

// The job screen and its questions need 80 by 25; a smaller terminal gets
// the plain stream (the help viewer takes any size, see enterFullScreen).
static BOOL lineModeWanted()
{
    return cm.fCursorless || cm.cTermCols < 80 || cm.cTermRows < 25;
}

BOOL consoleOpen()
{
    if (cm.fOpenTried)
        return cm.fPresent;
    cm.fOpenTried = TRUE;
    cm.fdTty = cm.fdKeys = cm.fdTerm = -1;
    cm.hfAlias = HFILE_NONE;
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    // A run in the background (started with &) leaves the terminal alone
    // for good, also once it is brought to the foreground: it draws
    // nothing, asks nothing and sets no mode (any of these could stop it),
    // and runs as without a terminal.
    if (fd >= 0 && tcgetpgrp(fd) != getpgrp()) {
        close(fd);
        fd = -1;
    }
    if (fd < 0) {
        cm.fPresent = FALSE;
        cm.fKbdGone = TRUE;
        return FALSE;
    }
    struct winsize ws = {};
    if (ioctl(fd, TIOCGWINSZ, &ws) != 0)
        ws.ws_col = ws.ws_row = 0;
    cm.fdTty = cm.fdKeys = cm.fdTerm = fd;
    cm.fUtf8 = localeIsUtf8();
    cm.fNoColor = !colourWanted();
    cm.fCursorless = !terminalAddressesCursor();
    cm.fKbdGone = FALSE;
    modelInit(ws.ws_col, ws.ws_row);
    cm.fLineMode = lineModeWanted();
    ttyTake(fd);
    ttyFollowSize();
    cm.fPresent = TRUE;
    return TRUE;
}

void consoleAttach(int fdKeys, int fdTerm, USHORT cCols, USHORT cRows, BOOL fUtf8, HFILE hfAlias)
{
    consoleDetach();
    cm.fOpenTried = TRUE;
    cm.fPresent = TRUE;
    cm.fAttached = TRUE;
    cm.fdTty = -1;
    cm.fdKeys = fdKeys;
    cm.fdTerm = fdTerm;
    cm.hfAlias = hfAlias;
    cm.fUtf8 = fUtf8;
    cm.fKbdGone = fdKeys < 0;
    modelInit(cCols, cRows);
    renderForgetTerminal();
}

void consoleSetAbsent()
{
    consoleDetach();
    cm.fOpenTried = TRUE;
    cm.fPresent = FALSE;
    cm.fKbdGone = TRUE;
    cm.fdTty = cm.fdKeys = cm.fdTerm = -1;
    cm.hfAlias = HFILE_NONE;
}

void consoleDetach()
{
    ttyRelease();
    cm = CM_FRESH;
}

BOOL isConsoleHandle(HFILE hf)
{
    if (!consoleOpen() || hf < 0)
        return FALSE;
    if (hf == cm.hfAlias)
        return TRUE;
    if (cm.fAttached)
        return FALSE;
    // A terminal that is our controlling terminal answers with our session.
    if (!isatty(hf))
        return FALSE;
    pid_t sid = tcgetsid(hf);
    return sid != (pid_t)-1 && sid == getsid(0);
}

HFILE userTerminal()
{
    if (consoleOpen() && !cm.fKbdGone && cm.fdTty >= 0)
        return cm.fdTty;
    return HFILE_NONE;
}

void enterFullScreen()
{
    if (!consoleOpen() || cm.fCursorless)
        return;
    cm.fFullScreen = TRUE;
    cm.fLineMode = FALSE;
}

void leaveFullScreen()
{
    if (!cm.fFullScreen)
        return;
    cm.fFullScreen = FALSE;
    cm.fLineMode = !cm.fAttached && lineModeWanted();
    if (!cm.fAltScreen)
        return;
    renderLeaveFullScreen();
    // The terminal shows its own screen again, which the model does not
    // know: it starts anew, as at the first video call.
    USHORT fsIntensity = cm.fsIntensity;
    modelInit(cm.cTermCols, cm.cTermRows);
    cm.fsIntensity = fsIntensity;
}

// --- The model -----------------------------------------------------------------

// A blank cell as the model starts: space in the normal attribute.
static const BYTE abBlankNormal[2] = {0x20, VIO_ATTR_NORMAL};

static void fillRow(USHORT usRow, USHORT usLeft, USHORT usRight, const BYTE *pCell)
{
    for (USHORT c = usLeft; c <= usRight; c++)
        setByteCell(&cm.aCell[usRow][c], pCell[0], pCell[1]);
}

static void copyRow(USHORT usTo, USHORT usFrom, USHORT usLeft, USHORT usRight)
{
    std::memmove(&cm.aCell[usTo][usLeft], &cm.aCell[usFrom][usLeft],
                 (size_t)(usRight - usLeft + 1) * sizeof(ConsoleCell));
}

static BOOL insideScreen(USHORT usRow, USHORT usCol)
{
    return usRow < cm.cRows && usCol < cm.cCols;
}

void modelInit(USHORT cCols, USHORT cRows)
{
    if (cCols > VIO_MAXCOLS)
        cCols = VIO_MAXCOLS;
    if (cRows > VIO_MAXROWS)
        cRows = VIO_MAXROWS;
    if (cCols == 0)
        cCols = 80;
    if (cRows == 0)
        cRows = 25;
    cm.cTermCols = cm.cCols = cCols;
    cm.cTermRows = cm.cRows = cRows;
    for (USHORT r = 0; r < VIO_MAXROWS; r++)
        for (USHORT c = 0; c < VIO_MAXCOLS; c++) {
            setByteCell(&cm.aCell[r][c], abBlankNormal[0], abBlankNormal[1]);
            // What the terminal showed before is not known; it is taken as
            // blank so that only what the program draws is sent.
            setByteCell(&cm.aShown[r][c], abBlankNormal[0], abBlankNormal[1]);
        }
    cm.cSaved = 0;
    cm.usRow = 0;
    cm.usCol = 0;
    cm.fWrapPending = FALSE;
    cm.fsIntensity = 0;
    cm.fModelInUse = FALSE;
}

BOOL consoleUsable()
{
    if (!consoleOpen())
        return FALSE;
    consoleFollowResize();
    return !cm.fLineMode;
}

// The screen takes a new size: the cells both sizes share keep their
// contents; cells that come into the screen are blank and drawn anew.
static void resizeScreen(USHORT cCols, USHORT cRows)
{
    for (USHORT r = 0; r < cRows; r++)
        for (USHORT c = 0; c < cCols; c++)
            if (r >= cm.cRows || c >= cm.cCols) {
                setByteCell(&cm.aCell[r][c], abBlankNormal[0], abBlankNormal[1]);
                cm.aShown[r][c].fbKind = CELL_UNKNOWN;
            }
    cm.cCols = cCols;
    cm.cRows = cRows;
    cm.cSaved = 0;
    repairWideCells(0, (USHORT)(cRows - 1));
    if (cm.usRow >= cRows)
        cm.usRow = (USHORT)(cRows - 1);
    if (cm.usCol >= cCols)
        cm.usCol = (USHORT)(cCols - 1);
    cm.fWrapPending = FALSE;
}

BOOL consoleFollowResize()
{
    if (!ttyTakeResize() || cm.fAttached || cm.fdTty < 0)
        return FALSE;
    struct winsize ws = {};
    if (ioctl(cm.fdTty, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0)
        return FALSE;
    USHORT cCols = ws.ws_col < VIO_MAXCOLS ? ws.ws_col : VIO_MAXCOLS;
    USHORT cRows = ws.ws_row < VIO_MAXROWS ? ws.ws_row : VIO_MAXROWS;
    cm.cTermCols = cCols;
    cm.cTermRows = cRows;
    if (cm.fFullScreen) {
        // The viewer's screen is the terminal: it paints itself anew.
        resizeScreen(cCols, cRows);
        if (cm.fModelInUse)
            renderInvalidate();
        cm.fResized = TRUE;
        return TRUE;
    }
    if (!cm.fModelInUse) {
        // Nothing drawn: the size decides what comes.
        if (!cm.fScreenLost) {
            resizeScreen(cCols, cRows);
            cm.fLineMode = lineModeWanted();
        }
        return FALSE;
    }
    if (cm.cCols <= cCols && cm.cRows <= cRows) {
        // The job screen still fits: drawn again from the model.
        renderInvalidate();
        renderNoteScreenSize();
        renderScreen(FALSE);
        return FALSE;
    }
    // Too small now: rather than drawn cut or wrapped, the run goes on as a
    // plain stream below what was drawn.
    renderLeaveScreen();
    cm.fModelInUse = FALSE;
    cm.fLineMode = TRUE;
    cm.fScreenLost = TRUE;
    return FALSE;
}

BOOL consoleBeforeKeyWait()
{
    renderDue();
    consoleFollowResize();
    return cm.fResized;
}

BOOL consoleFollowSignals()
{
    if (ttyTakeRedraw() && cm.fModelInUse) {
        renderInvalidate();
        renderScreen(FALSE);
    }
    return consoleFollowResize();
}

BOOL screenResized()
{
    BOOL f = cm.fResized;
    cm.fResized = FALSE;
    return f;
}

BOOL consoleBegin()
{
    if (!consoleUsable())
        return FALSE;
    if (!cm.fModelInUse) {
        cm.fModelInUse = TRUE;
        // The full screen is drawn from the top left corner and needs no
        // position from the terminal.
        USHORT usRow = cm.fFullScreen ? 0 : (USHORT)(cm.cRows - 1);
        USHORT usCol = 0;
        if (!cm.fAttached && !cm.fFullScreen && ttyQueryCursor(&usRow, &usCol)) {
            if (usRow >= cm.cRows)
                usRow = (USHORT)(cm.cRows - 1);
            if (usCol >= cm.cCols)
                usCol = (USHORT)(cm.cCols - 1);
        }
        cm.usRow = usRow;
        cm.usCol = usCol;
        renderForgetTerminal();
        renderNoteScreenSize();
    }
    if (ttyTakeRedraw())
        renderInvalidate();
    return TRUE;
}

BOOL consoleGetCell(USHORT usRow, USHORT usCol, BYTE *pch, BYTE *pbAttr)
{
    if (!cm.fPresent || !insideScreen(usRow, usCol))
        return FALSE;
    *pch = cm.aCell[usRow][usCol].ch;
    *pbAttr = cm.aCell[usRow][usCol].bAttr;
    return TRUE;
}

const ConsoleCell *consoleCellAt(USHORT usRow, USHORT usCol)
{
    if (!cm.fPresent || !insideScreen(usRow, usCol))
        return nullptr;
    return &cm.aCell[usRow][usCol];
}

APIRET VioGetMode(VIOMODEINFO *pvioModeInfo, HVIO)
{
    if (!consoleUsable())
        return ERROR_NOT_READY;
    if (pvioModeInfo == nullptr || pvioModeInfo->cb < 8)
        return ERROR_INVALID_PARAMETER;
    pvioModeInfo->fbType = 1;   // text, colour
    pvioModeInfo->color = 4;    // 16 colours
    pvioModeInfo->col = cm.cCols;
    pvioModeInfo->row = cm.cRows;
    if (pvioModeInfo->cb >= 12) {
        pvioModeInfo->hres = (USHORT)(cm.cCols * 8);
        pvioModeInfo->vres = (USHORT)(cm.cRows * 16);
    }
    return NO_ERROR;
}

APIRET VioSetMode(VIOMODEINFO *pvioModeInfo, HVIO)
{
    if (!consoleUsable())
        return ERROR_NOT_READY;
    if (pvioModeInfo == nullptr || pvioModeInfo->cb < 8)
        return ERROR_INVALID_PARAMETER;
    USHORT cCols = pvioModeInfo->col;
    USHORT cRows = pvioModeInfo->row;
    if (cCols == 0 || cRows == 0 || cCols > cm.cTermCols || cRows > cm.cTermRows)
        return ERROR_INVALID_PARAMETER;
    if (!consoleBegin())
        return ERROR_NOT_READY;
    BOOL fShrinks = cCols < cm.cCols || cRows < cm.cRows;
    resizeScreen(cCols, cRows);
    if (fShrinks)
        renderBlankOutside();
    renderNoteScreenSize();
    renderScreen(FALSE);
    return NO_ERROR;
}

APIRET VioGetState(PVOID pState, HVIO)
{
    if (!consoleUsable())
        return ERROR_NOT_READY;
    VIOINTENSITY *pvi = (VIOINTENSITY *)pState;
    if (pvi == nullptr || pvi->cb < 6 || pvi->type != 2)
        return ERROR_INVALID_PARAMETER;
    pvi->fs = cm.fsIntensity;
    return NO_ERROR;
}

APIRET VioSetState(PVOID pState, HVIO)
{
    if (!consoleUsable())
        return ERROR_NOT_READY;
    const VIOINTENSITY *pvi = (const VIOINTENSITY *)pState;
    if (pvi == nullptr || pvi->cb < 6 || pvi->type != 2 || pvi->fs > 1)
        return ERROR_INVALID_PARAMETER;
    // Cells with the top bit set look different now; the renderer sees that
    // in their shown value and redraws them. Before anything was drawn
    // there is nothing to redraw.
    cm.fsIntensity = pvi->fs;
    if (cm.fModelInUse)
        renderScreen(FALSE);
    return NO_ERROR;
}

APIRET VioGetCurPos(USHORT *pusRow, USHORT *pusColumn, HVIO)
{
    if (!consoleBegin())
        return ERROR_NOT_READY;
    if (pusRow == nullptr || pusColumn == nullptr)
        return ERROR_INVALID_PARAMETER;
    *pusRow = cm.usRow;
    *pusColumn = cm.usCol;
    return NO_ERROR;
}

APIRET VioSetCurPos(USHORT usRow, USHORT usColumn, HVIO)
{
    if (!consoleUsable())
        return ERROR_NOT_READY;
    if (!insideScreen(usRow, usColumn))
        return ERROR_INVALID_PARAMETER;
    if (!consoleBegin())
        return ERROR_NOT_READY;
    cm.usRow = usRow;
    cm.usCol = usColumn;
    cm.fWrapPending = FALSE;
    renderScreen(FALSE);
    return NO_ERROR;
}

// Moves the rectangle's contents up (fUp) or down by cbLines rows and fills
// the rows left behind with the cell.
static APIRET scrollRect(USHORT usTopRow, USHORT usLeftCol, USHORT usBotRow, USHORT usRightCol,
                         USHORT cbLines, const BYTE *pCell, BOOL fUp)
{
    if (!consoleBegin())
        return ERROR_NOT_READY;
    if (pCell == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (usBotRow >= cm.cRows)
        usBotRow = (USHORT)(cm.cRows - 1);
    if (usRightCol >= cm.cCols)
        usRightCol = (USHORT)(cm.cCols - 1);
    if (usTopRow > usBotRow || usLeftCol > usRightCol)
        return ERROR_INVALID_PARAMETER;
    if (cbLines == 0)
        return NO_ERROR;
    USHORT cHeight = (USHORT)(usBotRow - usTopRow + 1);
    USHORT cMove = cbLines >= cHeight ? cHeight : cbLines;
    if (fUp) {
        for (USHORT r = usTopRow; r + cMove <= usBotRow; r++)
            copyRow(r, (USHORT)(r + cMove), usLeftCol, usRightCol);
        for (USHORT r = (USHORT)(usBotRow - cMove + 1); r <= usBotRow; r++)
            fillRow(r, usLeftCol, usRightCol, pCell);
    } else {
        for (USHORT r = usBotRow; r >= usTopRow + cMove; r--)
            copyRow(r, (USHORT)(r - cMove), usLeftCol, usRightCol);
        for (USHORT r = usTopRow; r < usTopRow + cMove; r++)
            fillRow(r, usLeftCol, usRightCol, pCell);
    }
    repairWideCells(usTopRow, usBotRow);
    // A move across the whole width of the terminal can use its own scroll;
    // anything else is drawn cell by cell.
    if (cMove < cHeight && usLeftCol == 0 && usRightCol == cm.cTermCols - 1)
        renderScroll(usTopRow, usBotRow, fUp ? cMove : -(int)cMove);
    renderScreen(FALSE);
    return NO_ERROR;
}

APIRET VioScrollUp(USHORT usTopRow, USHORT usLeftCol, USHORT usBotRow, USHORT usRightCol,
                   USHORT cbLines, const BYTE *pCell, HVIO)
{
    return scrollRect(usTopRow, usLeftCol, usBotRow, usRightCol, cbLines, pCell, TRUE);
}

APIRET VioScrollDn(USHORT usTopRow, USHORT usLeftCol, USHORT usBotRow, USHORT usRightCol,
                   USHORT cbLines, const BYTE *pCell, HVIO)
{
    return scrollRect(usTopRow, usLeftCol, usBotRow, usRightCol, cbLines, pCell, FALSE);
}

APIRET VioReadCellStr(PCH pchCellStr, USHORT *pcb, USHORT usRow, USHORT usColumn, HVIO)
{
    if (!consoleUsable())
        return ERROR_NOT_READY;
    if (pchCellStr == nullptr || pcb == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (!insideScreen(usRow, usColumn)) {
        *pcb = 0;
        return ERROR_INVALID_PARAMETER;
    }
    ULONG iFirst = (ULONG)usRow * cm.cCols + usColumn;
    ULONG cbLeft = ((ULONG)cm.cRows * cm.cCols - iFirst) * 2;
    ULONG cb = *pcb < cbLeft ? *pcb : cbLeft;
    for (ULONG i = 0; i < cb; i++) {
        ULONG iCell = iFirst + i / 2;
        const ConsoleCell *pCell = &cm.aCell[iCell / cm.cCols][iCell % cm.cCols];
        pchCellStr[i] = (char)(i % 2 == 0 ? pCell->ch : pCell->bAttr);
    }
    // Kept whole, so that the cells can be put back as they were.
    cm.iSavedFirst = iFirst;
    cm.cSaved = (cb + 1) / 2;
    for (ULONG i = 0; i < cm.cSaved; i++)
        cm.aSaved[i] = cm.aCell[(iFirst + i) / cm.cCols][(iFirst + i) % cm.cCols];
    *pcb = (USHORT)cb;
    return NO_ERROR;
}

// The three write calls: cells (character and attribute pairs), characters
// only, or characters in one attribute; from a position on, continuing on
// the next row at the right edge and stopping at the end of the screen.
enum WriteKind { WRITE_CELLS, WRITE_CHARS, WRITE_CHARSATT };

// A cell pair of VioWrtCellStr: the cell as VioReadCellStr gave it when the
// pair is the one read there, else the byte in the attribute.
static void putCellPair(ULONG iCell, BYTE ch, BYTE bAttr)
{
    ConsoleCell *pCell = &cm.aCell[iCell / cm.cCols][iCell % cm.cCols];
    if (iCell >= cm.iSavedFirst && iCell - cm.iSavedFirst < cm.cSaved) {
        const ConsoleCell *pSaved = &cm.aSaved[iCell - cm.iSavedFirst];
        if (pSaved->ch == ch && pSaved->bAttr == bAttr) {
            *pCell = *pSaved;
            return;
        }
    }
    setByteCell(pCell, ch, bAttr);
}

// A character (from scanCellChar) into the cell at iCell, and its right half
// into the next one for a wide character, in the attribute of the cell.
static void putChar(ULONG iCell, const ConsoleCell *pChar, BYTE bAttr)
{
    ConsoleCell *pCell = &cm.aCell[iCell / cm.cCols][iCell % cm.cCols];
    *pCell = *pChar;
    pCell->bAttr = bAttr;
    if (pChar->fbKind == CELL_WIDE) {
        ConsoleCell *pRight = pCell + 1;
        setByteCell(pRight, ' ', bAttr);
        pRight->fbKind = CELL_RIGHT;
    }
}

// The next character of the text and its columns. A combining mark joins
// pPrev, the character before it (FALSE: nothing is left to place), or with
// none before stands on a blank of its own.
static BOOL scanPlacedChar(CellTextScan *pScan, ConsoleCell *pPrev, ConsoleCell *pChar, int *pcColumns)
{
    *pChar = {};
    *pcColumns = 1;
    scanCellChar(pScan, pChar, pcColumns);
    if (*pcColumns == 0 && pPrev != nullptr) {
        joinMark(pPrev, pChar);
        return FALSE;
    }
    if (*pcColumns == 0) {
        markOnBlank(pChar);
        *pcColumns = 1;
    }
    return TRUE;
}

static APIRET writeRun(const char *pch, USHORT cb, USHORT usRow, USHORT usColumn,
                       WriteKind kind, const BYTE *pAttr)
{
    if (!consoleBegin())
        return ERROR_NOT_READY;
    if ((pch == nullptr && cb != 0) || (kind == WRITE_CHARSATT && pAttr == nullptr))
        return ERROR_INVALID_PARAMETER;
    if (!insideScreen(usRow, usColumn))
        return ERROR_INVALID_PARAMETER;
    const BYTE *pb = (const BYTE *)pch;
    ULONG iCell = (ULONG)usRow * cm.cCols + usColumn;
    ULONG cCells = (ULONG)cm.cRows * cm.cCols;
    ConsoleCell *pPrev = nullptr;   // the character before, for a mark
    CellTextScan scan;
    scanStart(&scan, pb, cb, cm.fUtf8);
    while (scan.i < cb && iCell < cCells) {
        if (kind == WRITE_CELLS) {
            ULONG i = scan.i;
            BYTE bAttr = i + 1 < cb ? pb[i + 1] : cm.aCell[iCell / cm.cCols][iCell % cm.cCols].bAttr;
            putCellPair(iCell++, pb[i], bAttr);
            scan.i += 2;
            continue;
        }
        ConsoleCell cellChar;
        int cColumns;
        if (!scanPlacedChar(&scan, pPrev, &cellChar, &cColumns))
            continue;
        BYTE bAttr = kind == WRITE_CHARSATT ? *pAttr : cm.aCell[iCell / cm.cCols][iCell % cm.cCols].bAttr;
        if (cColumns == 2 && iCell % cm.cCols == (ULONG)cm.cCols - 1) {
            // The right edge cuts it: a blank there, the character on the
            // next row.
            setByteCell(&cm.aCell[iCell / cm.cCols][iCell % cm.cCols], ' ', bAttr);
            if (++iCell >= cCells)
                break;
            if (kind == WRITE_CHARS)
                bAttr = cm.aCell[iCell / cm.cCols][iCell % cm.cCols].bAttr;
        }
        putChar(iCell, &cellChar, bAttr);
        pPrev = &cm.aCell[iCell / cm.cCols][iCell % cm.cCols];
        iCell += cColumns == 2 ? 2 : 1;
    }
    ULONG iLast = iCell < cCells ? iCell : cCells - 1;
    repairWideCells(usRow, (USHORT)(iLast / cm.cCols));
    renderScreen(FALSE);
    return NO_ERROR;
}

APIRET VioWrtCellStr(const char *pchCellStr, USHORT cb, USHORT usRow, USHORT usColumn, HVIO)
{
    return writeRun(pchCellStr, cb, usRow, usColumn, WRITE_CELLS, nullptr);
}

APIRET VioWrtCharStr(const char *pchStr, USHORT cb, USHORT usRow, USHORT usColumn, HVIO)
{
    return writeRun(pchStr, cb, usRow, usColumn, WRITE_CHARS, nullptr);
}

APIRET VioWrtCharStrAtt(const char *pchStr, USHORT cb, USHORT usRow, USHORT usColumn,
                        const BYTE *pAttr, HVIO)
{
    return writeRun(pchStr, cb, usRow, usColumn, WRITE_CHARSATT, pAttr);
}

// Teletype output through the model (DosPutMessage to the console).

static void lineFeed()
{
    if (cm.usRow + 1 < cm.cRows) {
        cm.usRow++;
        return;
    }
    for (USHORT r = 0; r + 1 < cm.cRows; r++)
        copyRow(r, (USHORT)(r + 1), 0, (USHORT)(cm.cCols - 1));
    fillRow((USHORT)(cm.cRows - 1), 0, (USHORT)(cm.cCols - 1), abBlankNormal);
    if (cm.cRows > 1 && cm.cCols == cm.cTermCols)
        renderScroll(0, (USHORT)(cm.cRows - 1), 1);
}

// Teletype output of one character: the wrap that waits at the right edge
// is done first, as a terminal does, so that a line of exactly the screen's
// width is not followed by an empty one; a wide character that the edge
// would cut leaves a blank there and goes to the next line. Returns the
// cell the character took, nullptr when there is none.
static ConsoleCell *teletypeChar(const ConsoleCell *pChar, int cColumns)
{
    if (cm.fWrapPending) {
        cm.fWrapPending = FALSE;
        cm.usCol = 0;
        lineFeed();
    }
    if (cColumns == 2 && cm.usCol + 1 >= cm.cCols) {
        setByteCell(&cm.aCell[cm.usRow][cm.usCol], ' ', VIO_ATTR_NORMAL);
        repairWideCells(cm.usRow, cm.usRow);
        if (cm.cCols < 2)
            return nullptr;
        cm.usCol = 0;
        lineFeed();
    }
    ConsoleCell *pCell = &cm.aCell[cm.usRow][cm.usCol];
    putChar((ULONG)cm.usRow * cm.cCols + cm.usCol, pChar, VIO_ATTR_NORMAL);
    repairWideCells(cm.usRow, cm.usRow);
    USHORT usNext = (USHORT)(cm.usCol + cColumns);
    if (usNext < cm.cCols)
        cm.usCol = usNext;
    else {
        cm.usCol = (USHORT)(cm.cCols - 1);
        cm.fWrapPending = TRUE;
    }
    return pCell;
}

void modelTeletype(const BYTE *pb, ULONG cb)
{
    BOOL fBell = FALSE;
    ConsoleCell *pPrev = nullptr;   // the character just written, for a mark
    CellTextScan scan;
    scanStart(&scan, pb, cb, cm.fUtf8);
    while (scan.i < cb) {
        BYTE b = pb[scan.i];
        switch (b) {
        case '\r':
            cm.usCol = 0;
            cm.fWrapPending = FALSE;
            break;
        case '\n':
            cm.usCol = 0;
            cm.fWrapPending = FALSE;
            lineFeed();
            break;
        case '\b':
            cm.fWrapPending = FALSE;
            if (cm.usCol > 0)
                cm.usCol--;
            break;
        case '\t':
            cm.fWrapPending = FALSE;
            cm.usCol = (USHORT)((cm.usCol / 8 + 1) * 8);
            if (cm.usCol >= cm.cCols)
                cm.usCol = (USHORT)(cm.cCols - 1);
            break;
        case 0x07:
            fBell = TRUE;
            break;
        default: {
            ConsoleCell cellChar;
            int cColumns;
            if (!scanPlacedChar(&scan, pPrev, &cellChar, &cColumns))
                continue;
            pPrev = teletypeChar(&cellChar, cColumns);
            continue;
        }
        }
        pPrev = nullptr;
        scan.i++;
    }
    renderScreen(fBell);
}
