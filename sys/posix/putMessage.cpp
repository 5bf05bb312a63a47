// DosPutMessage and DosBeep. A message to the console goes through the model
// once the screen is in use, and before that straight to the terminal with
// its control bytes shown as glyphs; to any other handle the bytes go
// unchanged.
//
// Standard output that is no terminal gets the lines of a quick run (many
// small pieces) in writes of up to 64 KiB: a message that comes within a
// moment of the one before is held (heldMessages.cpp) until the room is
// full, the moment is over, another handle is written, a key is read, a beep
// sounds, the program ends or an ending signal comes.
#include "sys/posix/consoleModel.h"
#include "sys/posix/dosPosix.h"

#include <cerrno>
#include <time.h>
#include <unistd.h>

APIRET writeAll(HFILE hf, const char *pch, ULONG cb)
{
    while (cb > 0) {
        ssize_t cbDone = write(hf, pch, cb);
        if (cbDone < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EPIPE)
                return ERROR_BROKEN_PIPE;   // the reader is gone
            return errno == EBADF ? ERROR_INVALID_HANDLE : ERROR_WRITE_FAULT;
        }
        pch += cbDone;
        cb -= (ULONG)cbDone;
    }
    return NO_ERROR;
}

// The text before the screen is in use: CR, LF, BS, TAB and BEL pass, every
// other control byte is shown as its glyph. In a UTF-8 locale whole UTF-8
// characters pass (file names), read as the screen's cells read them; any
// other high byte shows as its code page glyph. Elsewhere the bytes
// 0x80-0x9F, controls in 8-bit terminals, show as stand-ins.
static APIRET passText(HFILE hf, const BYTE *pb, ULONG cb)
{
    char ach[1024];
    ULONG cch = 0;
    APIRET rc = NO_ERROR;
    CellTextScan scan;
    scanStart(&scan, pb, cb, cm.fUtf8);
    for (ULONG i = 0; i < cb;) {
        if (cch + 8 > sizeof ach) {
            rc = writeAll(hf, ach, cch);
            cch = 0;
        }
        BYTE b = pb[i];
        if (b == '\r' || b == '\n' || b == '\b' || b == '\t' || b == 0x07 || (b >= 0x20 && b < 0x7F)) {
            ach[cch++] = (char)b;
            i++;
            continue;
        }
        if (b >= 0x80 && cm.fUtf8) {
            uint32_t u = 0;
            scan.i = i;
            ULONG cbChar = scanText(&scan, &u);
            if (u != SCAN_CODE_PAGE_BYTE) {
                for (ULONG j = 0; j < cbChar; j++)
                    ach[cch++] = (char)pb[i + j];
                i += cbChar;
                continue;
            }
        }
        if (b >= 0xA0 && !cm.fUtf8)
            ach[cch++] = (char)b;
        else
            cch += glyphText(b, cm.fUtf8, ach + cch);
        i++;
    }
    if (cch > 0)
        rc = writeAll(hf, ach, cch);
    renderForgetTerminal();
    return rc;
}

APIRET posixPutMessage(HFILE hf, ULONG cbMsg, const char *pchMsg)
{
    if (pchMsg == nullptr && cbMsg != 0)
        return ERROR_INVALID_PARAMETER;
    // What is held goes out first, before anything the user sees beside it
    // (standard error, the terminal); a message of no bytes to standard
    // output asks for just that, and gives the result of its write.
    if (hf == 1 && cbMsg != 0 && holdMessage(pchMsg, cbMsg))
        return NO_ERROR;
    BOOL fConsole = hf >= 0 ? isConsoleHandle(hf) : FALSE;
    APIRET rcHeld = hf <= 2 || fConsole ? writeHeldMessages() : NO_ERROR;
    if (cbMsg == 0)
        return hf == 1 ? rcHeld : NO_ERROR;
    if (!fConsole) {
        APIRET rc = writeAll(hf, pchMsg, cbMsg);
        return rcHeld != NO_ERROR ? rcHeld : rc;
    }
    if (!cm.fModelInUse)
        return passText(hf, (const BYTE *)pchMsg, cbMsg);
    if (!consoleBegin())
        return ERROR_NOT_READY;
    modelTeletype((const BYTE *)pchMsg, cbMsg);
    return NO_ERROR;
}

APIRET posixBeep(ULONG, ULONG ulDuration)
{
    writeHeldMessages();
    if (!consoleOpen())
        return NO_ERROR;
    ttyWrite("\a", 1);
    struct timespec ts;
    ts.tv_sec = ulDuration / 1000;
    ts.tv_nsec = (long)(ulDuration % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
    return NO_ERROR;
}
