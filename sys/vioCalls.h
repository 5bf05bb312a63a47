// The text console services: the video calls on a model of the screen that is
// drawn on the controlling terminal, the key input, the beep and the message
// output. Without a controlling terminal every video and keyboard call fails
// with ERROR_NOT_READY (21), DosBeep does nothing and DosPutMessage writes its
// bytes unchanged. A terminal that cannot address the cursor (TERM dumb or
// unset), or one smaller than 80 by 25 outside the full screen, is in line
// mode: the video calls fail with 21 and messages pass as a plain stream, but
// the keyboard answers.
#pragma once

#include "sys/dosCalls.h"

// Mode record; the program exchanges its first 8 bytes (cb = 8).
struct VIOMODEINFO {
    USHORT cb;
    BYTE fbType;
    BYTE color;
    USHORT col;
    USHORT row;
    USHORT hres;
    USHORT vres;
};

// Intensity request (cb = 6, type = 2): fs 0 blinking, 1 bright backgrounds.
struct VIOINTENSITY {
    USHORT cb;
    USHORT type;
    USHORT fs;
};

// One key event.
struct KBDKEYINFO {
    BYTE chChar;     // character code, 0 for keys without one
    BYTE chScan;     // PC scan code (set 1)
    BYTE fbStatus;
    BYTE bNlsShift;
    USHORT fsState;  // shift state
    ULONG time;
};

static const USHORT IO_WAIT = 0;

// PC scan codes (set 1) of the keys without a character, as KbdCharIn
// gives them in KBDKEYINFO::chScan.
enum : BYTE {
    SCAN_ESC = 0x01,
    SCAN_BACKSPACE = 0x0E,
    SCAN_TAB = 0x0F,
    SCAN_ENTER = 0x1C,
    SCAN_SPACE = 0x39,
    SCAN_F1 = 0x3B,
    SCAN_HOME = 0x47,
    SCAN_UP = 0x48,
    SCAN_PGUP = 0x49,
    SCAN_LEFT = 0x4B,
    SCAN_RIGHT = 0x4D,
    SCAN_END = 0x4F,
    SCAN_DOWN = 0x50,
    SCAN_PGDN = 0x51,
    SCAN_INSERT = 0x52,
    SCAN_DELETE = 0x53,
    SCAN_F11 = 0x85,
    SCAN_F12 = 0x86,
};


APIRET VioGetMode(VIOMODEINFO *pvioModeInfo, HVIO hvio);
APIRET VioSetMode(VIOMODEINFO *pvioModeInfo, HVIO hvio);
APIRET VioGetState(PVOID pState, HVIO hvio);
APIRET VioSetState(PVOID pState, HVIO hvio);
APIRET VioGetCurPos(USHORT *pusRow, USHORT *pusColumn, HVIO hvio);
APIRET VioSetCurPos(USHORT usRow, USHORT usColumn, HVIO hvio);
APIRET VioScrollUp(USHORT usTopRow, USHORT usLeftCol, USHORT usBotRow, USHORT usRightCol,
                   USHORT cbLines, const BYTE *pCell, HVIO hvio);
APIRET VioScrollDn(USHORT usTopRow, USHORT usLeftCol, USHORT usBotRow, USHORT usRightCol,
                   USHORT cbLines, const BYTE *pCell, HVIO hvio);
APIRET VioReadCellStr(PCH pchCellStr, USHORT *pcb, USHORT usRow, USHORT usColumn, HVIO hvio);
APIRET VioWrtCellStr(const char *pchCellStr, USHORT cb, USHORT usRow, USHORT usColumn, HVIO hvio);
APIRET VioWrtCharStr(const char *pchStr, USHORT cb, USHORT usRow, USHORT usColumn, HVIO hvio);
APIRET VioWrtCharStrAtt(const char *pchStr, USHORT cb, USHORT usRow, USHORT usColumn,
                        const BYTE *pAttr, HVIO hvio);

APIRET KbdCharIn(KBDKEYINFO *pkbci, USHORT fWait, HKBD hkbd);

// Discards the key input that waits to be read: the keys read ahead and what
// the terminal holds, so that the next KbdCharIn takes a key pressed after
// this call. Fails with ERROR_NOT_READY when there is no keyboard.
APIRET KbdFlushBuffer(HKBD hkbd);

// TRUE once the keyboard can no longer be read at all (no console, or the
// terminal is gone): a question then takes the second key of its set and the
// help viewer leaves its key loop.
BOOL keyboardGone();

// One update of the screen: the video calls and console messages between
// the two are drawn together, in one write, when the outermost update ends
// (or when a key is awaited in between). Updates nest.
void screenUpdateBegin();
void screenUpdateEnd();

// The help viewer's screen: the whole terminal, whatever its size, drawn on
// the terminal's alternate screen where it has one (entered at the first
// drawing), so that leaving gives the terminal's own screen back as it was.
// Without it the screen needs 80 by 25: a smaller terminal is in line mode.
void enterFullScreen();
void leaveFullScreen();

// TRUE once after the full screen took a new size from the terminal: the
// program reads it (VioGetMode) and paints its screen anew. A key wait on
// the full screen returns without a key (0) when that happens.
BOOL screenResized();

// TRUE when the handle writes to the console (the controlling terminal).
BOOL isConsoleHandle(HFILE hf);

// The terminal's handle while its keyboard answers (the user is at the
// terminal: the job screen is drawn there, or the terminal is in line mode);
// HFILE_NONE otherwise. A key wait's line, and a question that cannot be
// drawn, are shown there when standard output or error goes elsewhere.
HFILE userTerminal();

// DosBeep and DosPutMessage are services of the table (sys/dosCalls.h).
