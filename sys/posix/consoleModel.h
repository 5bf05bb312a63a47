// Inside the console layer: the one record of the console (the terminal, the
// model of the screen, the key input state) and the functions the layer's
// files share. Tests use the attach/detach functions and the cell reader to
// run the video calls on a model of a chosen size without a terminal.
#pragma once

#include "sys/posix/os2types.h"
#include "sys/posix/vioCalls.h"

#include <cstdint>

// Bounds of the model; a larger terminal is used up to these.
static const USHORT VIO_MAXROWS = 200;
static const USHORT VIO_MAXCOLS = 400;

// The normal attribute of text written in teletype fashion.
static const BYTE VIO_ATTR_NORMAL = 0x07;

// A cell the terminal is not known to show (forces a redraw of the cell).
static const uint32_t VIO_SHOWN_UNKNOWN = 0xFFFFFFFFu;

// Bytes of key input waiting to be decoded.
static const ULONG KBD_PENDING_MAX = 64;

struct ConsoleModel {
    BOOL fOpenTried;      // the controlling terminal was looked for
    BOOL fPresent;        // there is a console
    BOOL fAttached;       // set up by consoleAttach (a test), not by the terminal
    BOOL fModelInUse;     // the first video call has been made
    BOOL fUtf8;           // characters go out as UTF-8 glyphs
    BOOL fKbdGone;        // the keyboard cannot be read any more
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
    BYTE abCell[VIO_MAXROWS][VIO_MAXCOLS][2];     // character, attribute
    uint32_t aulShown[VIO_MAXROWS][VIO_MAXCOLS];  // what the terminal shows
    BYTE abPending[KBD_PENDING_MAX];              // key bytes read ahead
    ULONG cbPending;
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

// Back to the state at process start: the terminal is looked for again at
// the next call. Descriptors given to consoleAttach are not closed.
void consoleDetach();

// One cell of the model; FALSE outside the screen.
BOOL consoleGetCell(USHORT usRow, USHORT usCol, BYTE *pch, BYTE *pbAttr);

// Decodes the first key in pb[0..cb). Returns the bytes it takes (0 when cb
// is 0). A sequence that is not known gives character 0 and scan code 0.
ULONG decodeKey(const BYTE *pb, ULONG cb, KBDKEYINFO *pkbci);

// The Unicode character shown for a code page 437 byte.
uint32_t cp437ToUnicode(BYTE ch);

// --- Shared inside the layer -------------------------------------------------

// Looks for the controlling terminal once; TRUE when there is a console.
BOOL consoleOpen();

// Sets the model to a blank screen of that size (also the terminal's size).
void modelInit(USHORT cCols, USHORT cRows);

// Teletype output of bytes through the model, then one render.
void modelTeletype(const BYTE *pb, ULONG cb);

// Makes the model the screen at the first video call (asks the terminal for
// the cursor). FALSE when there is no console.
BOOL consoleBegin();


// Text of one glyph for a code page 437 byte into psz (at least 4 bytes);
// returns its length.
ULONG glyphText(BYTE ch, BOOL fUtf8, char *psz);

// Brings the terminal up to date with the model in one write; fBell rings
// the bell with it.
void renderScreen(BOOL fBell);

// Marks every cell of the terminal as unknown, so the next render redraws
// all of it after erasing the terminal.
void renderInvalidate();

// Records that the terminal shows the screen scrolled: rows top..bottom
// across the full width move up (cLines > 0) or down (cLines < 0).
void renderScroll(USHORT usTop, USHORT usBottom, int cLines);

// Blanks the terminal outside the screen (after a mode switch to a smaller
// screen).
void renderBlankOutside();

// Writes bytes to the terminal, repeating on short writes.
void ttyWrite(const char *pch, ULONG cb);

// Terminal modes: raw for a key wait, then back. Both async-signal-safe.
void ttyEnterKeyMode();
void ttyLeaveKeyMode();

// Asks the terminal for the cursor position; FALSE without an answer.
BOOL ttyQueryCursor(USHORT *pusRow, USHORT *pusCol);

// TRUE once after the process was continued from a stop (Ctrl+Z).
BOOL ttyTakeRedraw();

// Cursor and SGR state of the renderer, forgotten when anything else wrote
// to the terminal.
void renderForgetTerminal();
