// KbdCharIn: one key from the terminal, its byte sequence (plain bytes, CSI
// and SS3 forms of the common terminals) decoded to the character and the PC
// scan code.
#include "sys/posix/consoleModel.h"
#include "sys/posix/dosPosix.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

// A lone ESC is the Esc key when nothing follows it this soon.
static const int msEscapeWait = 100;
// The longest key sequence kept; longer ones are read to their end and
// count as unknown.
static const ULONG cbSequenceMax = 32;

// Status byte of a key event: the character is final.
static const BYTE KBD_FINAL = 0x40;

// Shift state bits.
static const USHORT KBD_SHIFT = 0x0002;
static const USHORT KBD_CTRL = 0x0004;
static const USHORT KBD_ALT = 0x0008;


// Scan codes of the printable ASCII characters, 0x20 to 0x7E (the US layout
// of the PC keyboard, set 1).
static const BYTE abScanAscii[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,   // space ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,   // ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,   // 0-7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,   // 8 9 : ; < = > ?
    0x03,                                             // @
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23,   // A-H
    0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19,   // I-P
    0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D,   // Q-X
    0x15, 0x2C,                                       // Y Z
    0x1A, 0x2B, 0x1B, 0x07, 0x0C, 0x29,               // [ \ ] ^ _ `
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23,   // a-h
    0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19,   // i-p
    0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D,   // q-x
    0x15, 0x2C,                                       // y z
    0x1A, 0x2B, 0x1B, 0x29,                           // { | } ~
};

static void setKey(KBDKEYINFO *pkbci, BYTE chChar, BYTE chScan)
{
    pkbci->chChar = chChar;
    pkbci->chScan = chScan;
}

// The shift state of an xterm modifier parameter (1 + bits shift, alt, ctrl).
static USHORT modifierState(ULONG ulMod)
{
    if (ulMod < 2)
        return 0;
    ULONG ul = ulMod - 1;
    return (USHORT)(((ul & 1) ? KBD_SHIFT : 0) | ((ul & 2) ? KBD_ALT : 0) | ((ul & 4) ? KBD_CTRL : 0));
}

// A final letter of a CSI or SS3 key: the cursor keys, Home, End, F1-F4.
static BYTE scanOfFinal(BYTE bFinal)
{
    switch (bFinal) {
    case 'A': return SCAN_UP;
    case 'B': return SCAN_DOWN;
    case 'C': return SCAN_RIGHT;
    case 'D': return SCAN_LEFT;
    case 'H': return SCAN_HOME;
    case 'F': return SCAN_END;
    case 'P': return SCAN_F1;
    case 'Q': return SCAN_F1 + 1;
    case 'R': return SCAN_F1 + 2;
    case 'S': return SCAN_F1 + 3;
    default: return 0;
    }
}

// The number of an "ESC [ n ~" key.
static BYTE scanOfTilde(ULONG ulKey)
{
    switch (ulKey) {
    case 1: case 7: return SCAN_HOME;
    case 2: return SCAN_INSERT;
    case 3: return SCAN_DELETE;
    case 4: case 8: return SCAN_END;
    case 5: return SCAN_PGUP;
    case 6: return SCAN_PGDN;
    case 11: case 12: case 13: case 14: case 15:
        return (BYTE)(SCAN_F1 + (ulKey - 11));
    case 17: case 18: case 19: case 20: case 21:
        return (BYTE)(SCAN_F1 + 5 + (ulKey - 17));
    case 23: return SCAN_F11;
    case 24: return SCAN_F12;
    default: return 0;
    }
}

static ULONG decodeCsi(const BYTE *pb, ULONG cb, KBDKEYINFO *pkbci)
{
    // The Linux console's F1-F5: ESC [ [ A to E.
    if (cb >= 3 && pb[2] == '[') {
        if (cb >= 4 && pb[3] >= 'A' && pb[3] <= 'E')
            setKey(pkbci, 0, (BYTE)(SCAN_F1 + (pb[3] - 'A')));
        return cb >= 4 ? 4 : cb;
    }
    ULONG aulParam[2] = {0, 0};
    ULONG cParams = 0;
    BOOL fDigits = FALSE;
    ULONG i = 2;
    for (; i < cb; i++) {
        BYTE b = pb[i];
        if (b >= 0x40 && b <= 0x7E)
            break;
        if (b >= '0' && b <= '9') {
            if (cParams < 2 && aulParam[cParams] < 10000)
                aulParam[cParams] = aulParam[cParams] * 10 + (b - '0');
            fDigits = TRUE;
        } else if (b == ';') {
            cParams++;
            fDigits = FALSE;
        } else
            cParams = 3;   // private or intermediate bytes: no key of ours
    }
    if (i >= cb)
        return cb;   // no final byte: unknown
    if (fDigits || cParams > 0)
        cParams++;
    BYTE bFinal = pb[i];
    if (cParams <= 2) {
        BYTE bScan = 0;
        if (bFinal == '~')
            bScan = scanOfTilde(aulParam[0]);
        else if (bFinal == 'Z' && cParams == 0) {
            setKey(pkbci, 0, SCAN_TAB);
            pkbci->fsState = KBD_SHIFT;
            return i + 1;
        } else if (cParams == 0 || aulParam[0] == 1)
            bScan = scanOfFinal(bFinal);
        if (bScan != 0) {
            setKey(pkbci, 0, bScan);
            pkbci->fsState = modifierState(aulParam[1]);
        }
    }
    return i + 1;
}

static ULONG decodeSs3(const BYTE *pb, ULONG cb, KBDKEYINFO *pkbci)
{
    // ESC O, an optional modifier digit (older xterm), the final letter.
    ULONG i = 2;
    ULONG ulMod = 0;
    while (i < cb && pb[i] >= '0' && pb[i] <= '9') {
        ulMod = ulMod * 10 + (pb[i] - '0');
        i++;
        if (ulMod > 100)
            break;
    }
    if (i >= cb)
        return cb;
    BYTE bFinal = pb[i];
    if (bFinal == 'M')
        setKey(pkbci, 0x0D, SCAN_ENTER);   // keypad Enter
    else {
        BYTE bScan = scanOfFinal(bFinal);
        if (bScan != 0)
            setKey(pkbci, 0, bScan);
    }
    if (pkbci->chScan != 0)
        pkbci->fsState = modifierState(ulMod);
    return i + 1;
}

ULONG decodeKey(const BYTE *pb, ULONG cb, KBDKEYINFO *pkbci)
{
    std::memset(pkbci, 0, sizeof *pkbci);
    if (cb == 0)
        return 0;
    pkbci->fbStatus = KBD_FINAL;
    BYTE b = pb[0];
    if (b == 0x1B) {
        if (cb == 1) {
            setKey(pkbci, 0x1B, SCAN_ESC);
            return 1;
        }
        if (pb[1] == '[')
            return decodeCsi(pb, cb, pkbci);
        if (pb[1] == 'O')
            return decodeSs3(pb, cb, pkbci);
        return 2;   // ESC and a character: not a key of ours
    }
    if (b == '\r' || b == '\n')
        setKey(pkbci, 0x0D, SCAN_ENTER);
    else if (b == '\t')
        setKey(pkbci, 0x09, SCAN_TAB);
    else if (b == 0x7F || b == 0x08)
        setKey(pkbci, 0x08, SCAN_BACKSPACE);
    else if (b >= 0x01 && b <= 0x1A) {
        setKey(pkbci, b, abScanAscii['a' - 0x20 + b - 1]);
        pkbci->fsState = KBD_CTRL;
    } else if (b >= 0x20 && b <= 0x7E)
        setKey(pkbci, b, abScanAscii[b - 0x20]);
    else if (b >= 0xC0) {
        // A character beyond ASCII (UTF-8): taken whole, no key of ours.
        ULONG cbChar = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        ULONG i = 1;
        while (i < cb && i < cbChar && (pb[i] & 0xC0) == 0x80)
            i++;
        return i;
    }
    return 1;
}

// --- Reading the bytes of one key ---------------------------------------------

enum ReadResult { READ_BYTE, READ_TIMEOUT, READ_GONE, READ_RESIZED };

// Puts a byte back in front of the keys read ahead.
static void unreadByte(BYTE b)
{
    ULONG cbKeep = cm.cbPending < KBD_PENDING_MAX ? cm.cbPending : KBD_PENDING_MAX - 1;
    std::memmove(cm.abPending + 1, cm.abPending, cbKeep);
    cm.abPending[0] = b;
    if (cm.cbPending < KBD_PENDING_MAX)
        cm.cbPending++;
}

// One byte: from the bytes read ahead, else from the terminal; msWait -1
// waits without end. A signal that ends the wait early is followed by the
// screen (a redraw after Ctrl+Z, a new size).
static ReadResult readByte(BYTE *pb, int msWait)
{
    if (cm.cbPending > 0) {
        *pb = cm.abPending[0];
        std::memmove(cm.abPending, cm.abPending + 1, --cm.cbPending);
        return READ_BYTE;
    }
    for (;;) {
        struct pollfd pfd = {cm.fdKeys, POLLIN, 0};
        int iReady = poll(&pfd, 1, msWait);
        if (iReady < 0) {
            if (errno != EINTR)
                return READ_GONE;
            if (consoleFollowSignals())
                return READ_RESIZED;   // the full screen is painted anew first
            continue;
        }
        if (iReady == 0)
            return READ_TIMEOUT;
        ssize_t cbRead = read(cm.fdKeys, pb, 1);
        if (cbRead == 1)
            return READ_BYTE;
        if (cbRead < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        return READ_GONE;   // end of file, hang-up or a read error
    }
}

// The bytes of one key into ab; FALSE when the keyboard is gone.
static BOOL readKeyBytes(BYTE *ab, ULONG *pcb, int msFirst)
{
    ULONG cb = 0;
    ReadResult res = readByte(&ab[0], msFirst);
    if (res == READ_GONE)
        return FALSE;
    if (res == READ_TIMEOUT || res == READ_RESIZED) {
        *pcb = 0;
        return TRUE;
    }
    cb = 1;
    if (ab[0] == 0x1B) {
        BYTE b;
        if (readByte(&b, msEscapeWait) != READ_BYTE) {
            *pcb = 1;
            return TRUE;
        }
        if (b == 0x1B) {
            // Esc pressed twice: the second one is the next key.
            unreadByte(b);
            *pcb = 1;
            return TRUE;
        }
        ab[cb++] = b;
        if (b == '[' || b == 'O') {
            BOOL fSs3 = b == 'O';
            BOOL fLinuxF = FALSE;
            for (;;) {
                if (readByte(&b, msEscapeWait) != READ_BYTE)
                    break;
                if (cb < cbSequenceMax)
                    ab[cb++] = b;
                if (cb == 3 && !fSs3 && b == '[') {
                    fLinuxF = TRUE;   // ESC [ [ and one letter
                    continue;
                }
                if (fLinuxF || (b >= 0x40 && b <= 0x7E))
                    break;
                if (fSs3 && !(b >= '0' && b <= '9'))
                    break;
            }
        }
    } else if (ab[0] >= 0xC0) {
        ULONG cbChar = ab[0] >= 0xF0 ? 4 : ab[0] >= 0xE0 ? 3 : 2;
        BYTE b;
        while (cb < cbChar && readByte(&b, msEscapeWait) == READ_BYTE) {
            if ((b & 0xC0) != 0x80) {
                unreadByte(b);   // not part of this character: the next key
                break;
            }
            ab[cb++] = b;
        }
    }
    *pcb = cb;
    return TRUE;
}

APIRET KbdCharIn(KBDKEYINFO *pkbci, USHORT fWait, HKBD)
{
    writeHeldMessages();   // every line before the key is read
    if (!consoleOpen() || cm.fKbdGone || cm.fdKeys < 0) {
        cm.fKbdGone = TRUE;
        return ERROR_NOT_READY;
    }
    if (pkbci == nullptr)
        return ERROR_INVALID_PARAMETER;
    BYTE ab[cbSequenceMax];
    ULONG cb = 0;
    if (consoleBeforeKeyWait()) {
        decodeKey(ab, 0, pkbci);   // no key: the full screen is painted anew first
        return NO_ERROR;
    }
    ttyEnterKeyMode();
    BOOL fRead = readKeyBytes(ab, &cb, fWait == IO_WAIT ? -1 : 0);
    ttyLeaveKeyMode();
    if (!fRead) {
        cm.fKbdGone = TRUE;
        return ERROR_NOT_READY;
    }
    decodeKey(ab, cb, pkbci);
    return NO_ERROR;
}

APIRET KbdFlushBuffer(HKBD)
{
    if (!consoleOpen() || cm.fKbdGone || cm.fdKeys < 0)
        return ERROR_NOT_READY;
    cm.cbPending = 0;
    ttyFlushInput();
    return NO_ERROR;
}

BOOL keyboardGone()
{
    if (!consoleOpen())
        return TRUE;
    return cm.fKbdGone;
}
