// Inside the console layer: the one record of the console (the terminal, the
// model of the screen, the key input state) and the functions the layer's
// files share. Tests use the attach/detach functions and the cell reader to
// run the video calls on a model of a chosen size without a terminal.
#pragma once

#include "sys/os2types.h"
#include "sys/vioCalls.h"

#include <cstdint>

// Bounds of the model; a larger terminal is used up to these.
static const USHORT VIO_MAXROWS = 200;
static const USHORT VIO_MAXCOLS = 400;

// The normal attribute of text written in teletype fashion.
static const BYTE VIO_ATTR_NORMAL = 0x07;

// What a cell holds.
enum : BYTE {
    CELL_BYTE = 0,     // a code page 437 byte (ch)
    CELL_CHAR = 1,     // a character of one column (achText, UTF-8)
    CELL_WIDE = 2,     // a character of two columns; the next cell is its CELL_RIGHT
    CELL_RIGHT = 3,    // the right half of the wide character to its left
    CELL_UNKNOWN = 0xFF,   // (what the terminal shows) not known: drawn anew
};

// Bytes of a cell's character: the character and the combining marks that
// join it (marks beyond the room are dropped).
static const ULONG CB_CELL_TEXT = 11;

// One cell of the screen. ch is what VioReadCellStr gives for the cell: the
// byte written, or for a character the code page 437 byte of the same glyph
// ('?' when there is none; a blank for the right half of a wide character).
// Bytes of achText past cbText are zero, so that cells compare whole.
struct ConsoleCell {
    BYTE ch;
    BYTE bAttr;
    BYTE fbKind;
    BYTE fbLook;                 // what the terminal shows: how the attribute looked
    BYTE cbText;
    char achText[CB_CELL_TEXT];
};

// Bytes of key input waiting to be decoded.
static const ULONG KBD_PENDING_MAX = 64;

struct ConsoleModel {
    BOOL fOpenTried;      // the controlling terminal was looked for
    BOOL fPresent;        // there is a console
    BOOL fAttached;       // set up by consoleAttach (a test), not by the terminal
    BOOL fModelInUse;     // the first video call has been made
    BOOL fUtf8;           // characters go out as UTF-8 glyphs
    BOOL fKbdGone;        // the keyboard cannot be read any more
    BOOL fLineMode;       // nothing is drawn; messages go out as a plain stream
    BOOL fCursorless;     // the terminal cannot address the cursor
    BOOL fFullScreen;     // the screen is the whole terminal (the help viewer)
    BOOL fAltScreen;      // drawn on the terminal's alternate screen
    BOOL fResized;        // the full screen took a new size; not yet told
    BOOL fScreenLost;     // the job screen no longer fitted: line mode for good
    BOOL fNoColor;        // no colours: reverse video for coloured backgrounds
    int fdTty;            // the terminal; -1 none
    int fdKeys;           // where keys are read; -1 none
    int fdTerm;           // where the screen is drawn; -1 model only
    HFILE hfAlias;        // a handle that counts as the console (tests); -1 none
    USHORT cTermRows;     // size of the terminal
    USHORT cTermCols;
    USHORT cRows;         // size of the screen the program uses
    USHORT cCols;
    USHORT usRow;         // cursor
    USHORT usCol;
    BOOL fWrapPending;    // teletype output stands at the right edge
    USHORT fsIntensity;   // 0 blinking, 1 bright backgrounds
    ConsoleCell aCell[VIO_MAXROWS][VIO_MAXCOLS];   // the screen
    ConsoleCell aShown[VIO_MAXROWS][VIO_MAXCOLS];  // what the terminal shows
    // The cells the last VioReadCellStr gave, from cell iSavedFirst on: a
    // VioWrtCellStr that puts a pair back where it was read restores the
    // cell as it was, its character included.
    ConsoleCell aSaved[VIO_MAXROWS * VIO_MAXCOLS];
    ULONG iSavedFirst;
    ULONG cSaved;
    BYTE abPending[KBD_PENDING_MAX];              // key bytes read ahead
    ULONG cbPending;
    // The renderer's picture of the terminal and its output buffer.
    ULONG cUpdateDepth;   // open screenUpdateBegin calls
    BOOL fRenderDue;      // the model changed inside an update
    BOOL fBellDue;
    int iTermRow;         // where the terminal's cursor is; -1 not known
    int iTermCol;
    int iSgrKey;          // the attribute the terminal draws in; -1 not known
    ULONG cbOut;
    char achOut[128 * 1024];
};

extern ConsoleModel cm;

// --- Test hooks --------------------------------------------------------------

// Makes the layer take a screen of cCols by cRows as the console, without the
// controlling terminal: keys are read from fdKeys (-1: none), the terminal
// output goes to fdTerm (-1: the model only), and DosPutMessage to hfAlias
// goes through the model. The model starts blank (0x20, 0x07); at the first
// video call the cursor goes to the last row, as with a terminal that does
// not answer its position.
void consoleAttach(int fdKeys, int fdTerm, USHORT cCols, USHORT cRows, BOOL fUtf8, HFILE hfAlias);

// Makes the layer act as without a controlling terminal.
void consoleSetAbsent();

// Back to the state at process start, the whole record (the renderer's
// state included): the terminal is looked for again at the next call.
// Descriptors given to consoleAttach are not closed.
void consoleDetach();

// One cell of the model; FALSE outside the screen. For a character, *pch is
// the byte VioReadCellStr gives for it.
BOOL consoleGetCell(USHORT usRow, USHORT usCol, BYTE *pch, BYTE *pbAttr);

// One cell of the model whole; nullptr outside the screen.
const ConsoleCell *consoleCellAt(USHORT usRow, USHORT usCol);

// Decodes the first key in pb[0..cb). Returns the bytes it takes (0 when cb
// is 0). A sequence that is not known gives character 0 and scan code 0.
ULONG decodeKey(const BYTE *pb, ULONG cb, KBDKEYINFO *pkbci);

// The Unicode character shown for a code page 437 byte.
uint32_t cp437ToUnicode(BYTE ch);

// --- Shared inside the layer -------------------------------------------------

// Looks for the controlling terminal once; TRUE when there is a console.
BOOL consoleOpen();

// Takes the terminal fd: saves its modes for giving them back.
void ttyTake(int fd);

// Lets go of the terminal (tests): its modes back, the descriptor closed.
void ttyRelease();

// Sets the model to a blank screen of that size (also the terminal's size).
void modelInit(USHORT cCols, USHORT cRows);

// Teletype output of bytes through the model, then one render.
void modelTeletype(const BYTE *pb, ULONG cb);

// TRUE when there is a console that can be drawn on (not in line mode);
// asks the terminal nothing.
BOOL consoleUsable();

// Makes the model the screen when something is first about to be drawn (asks
// the terminal for the cursor). FALSE when the console cannot be drawn on.
BOOL consoleBegin();


// Text of one glyph for a code page 437 byte into psz (at least 4 bytes);
// returns its length.
ULONG glyphText(BYTE ch, BOOL fUtf8, char *psz);

// --- The characters of the cells (cellText.cpp) --------------------------------

// A text taken apart into characters. In a UTF-8 locale a run of bytes from
// 0x80 up is read as its characters when it is well-formed UTF-8 through
// and through, or but for a character cut short at its end (by the limit of
// a buffer or a line); any other run, and every byte in another locale, is
// read as code page 437 bytes, and so are the bytes of a cut character and
// of an encoded C1 control (a terminal would act on it). So a file name in
// UTF-8 shows as its characters, while the code page glyphs the program
// writes (the bar's shades and blocks) and a name in another encoding show
// as before, even where two such bytes happen to form a UTF-8 sequence
// inside a longer run.
struct CellTextScan {
    const BYTE *pb;
    ULONG cb;
    ULONG i;          // the next byte
    BOOL fUtf8;       // the locale's text is UTF-8
    ULONG iRunEnd;    // end of the run of bytes from 0x80 up that was checked
    BOOL fRunUtf8;    // that run is well-formed UTF-8
};

// What scanText gives for a byte that is read as a code page 437 byte.
static const uint32_t SCAN_CODE_PAGE_BYTE = 0xFFFFFFFFu;

void scanStart(CellTextScan *pscan, const BYTE *pb, ULONG cb, BOOL fUtf8);

// The next piece of the text from pscan->i on, which it passes: the bytes of
// one character (*pu the character) or one code page byte (*pu is
// SCAN_CODE_PAGE_BYTE). Returns the bytes taken, 0 at the end.
ULONG scanText(CellTextScan *pscan, uint32_t *pu);

// The next piece of the text as a cell's character: its width in columns
// (0 for a combining mark, or another character of no width, that joins
// the character before it). A character whose width the system does not
// know shows as U+FFFD. *pCell gets the character (its attribute is left as
// it is). Returns the bytes taken, 0 at the end.
ULONG scanCellChar(CellTextScan *pscan, ConsoleCell *pCell, int *pcColumns);

// The UTF-8 bytes of a character into pch (at least 4 bytes); returns
// their number.
ULONG utf8Text(uint32_t u, char *pch);

// Joins a mark (from scanCellChar, width 0) to the character of the cell
// before it (a code page byte there becomes its glyph's character).
void joinMark(ConsoleCell *pBase, const ConsoleCell *pMark);

// A mark with no character before it: it stands on a blank of its own.
void markOnBlank(ConsoleCell *pMark);

// Sets the cell to the code page 437 byte in the attribute.
void setByteCell(ConsoleCell *pCell, BYTE ch, BYTE bAttr);

// Blanks halves of wide characters whose other half was overwritten (or
// that the right edge cut) in the rows usFirst..usLast of the screen.
void repairWideCells(USHORT usFirst, USHORT usLast);

// Brings the terminal up to date with the model in one write; fBell rings
// the bell with it. Inside an update (screenUpdateBegin) only noted, and
// done at its end.
void renderScreen(BOOL fBell);

// Draws what an open update holds so far (before a key is awaited).
void renderDue();

// Marks every cell of the terminal as unknown, so the next render redraws
// all of it after erasing the terminal.
void renderInvalidate();

// Records that the terminal shows the screen scrolled: rows top..bottom
// across the full width move up (cLines > 0) or down (cLines < 0).
void renderScroll(USHORT usTop, USHORT usBottom, int cLines);

// Blanks the terminal outside the screen (after a mode switch to a smaller
// screen).
void renderBlankOutside();

// Tells the terminal layer where "below the screen" is now (after the first
// drawing and after a mode switch).
void renderNoteScreenSize();

// Leaves the screen for line mode: the cursor goes below what was drawn.
void renderLeaveScreen();

// Leaves the alternate screen, if it was entered.
void renderLeaveFullScreen();

// The colours and the cursor are the terminal's own again: nothing of them
// needs giving back unless more sequences go out.
void ttyNoteGivenBack();

// Whether the alternate screen is shown, for giving the terminal back.
void ttyNoteAltScreen(BOOL fShown);

// Writes bytes to the terminal, repeating on short writes.
void ttyWrite(const char *pch, ULONG cb);

// The bytes (at most 32) that put the cursor below the drawn screen when a
// signal ends or stops the run; cb 0: none.
void ttySetCursorBelow(const char *pch, ULONG cb);

// Terminal modes: raw for a key wait, then back. Both async-signal-safe.
void ttyEnterKeyMode();
void ttyLeaveKeyMode();

// Discards what the terminal holds of key input (not a test's key source
// from consoleAttach: its bytes stand for keys typed later). Nothing from
// the background.
void ttyFlushInput();

// Asks the terminal for the cursor position; FALSE without an answer.
BOOL ttyQueryCursor(USHORT *pusRow, USHORT *pusCol);

// TRUE once after the process was continued from a stop (Ctrl+Z).
BOOL ttyTakeRedraw();

// Notes each change of the terminal's size (SIGWINCH); ttyTakeResize is
// TRUE once after one.
void ttyFollowSize();
BOOL ttyTakeResize();

// Follows a change of the terminal's size. TRUE when the full screen took
// the new size and must be painted anew (cm.fResized is set for the program).
BOOL consoleFollowResize();

// Before a key is awaited: what an open update holds is drawn, so that the
// key answers the screen as it stands, and a new size is followed. TRUE
// when the full screen took a new size and is to be painted anew first.
BOOL consoleBeforeKeyWait();

// After a signal ended a key wait early: the screen drawn again after a stop
// (Ctrl+Z) and a new size followed. TRUE as consoleBeforeKeyWait.
BOOL consoleFollowSignals();

// Cursor and SGR state of the renderer, forgotten when anything else wrote
// to the terminal.
void renderForgetTerminal();
