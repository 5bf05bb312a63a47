// Placeholder until this module is written.
#include "sys/vioCalls.h"

// Gives each console call a fixed answer and keeps no state, so the calls may come in any order:
// the video, key, beep and message services return ERROR_NOT_READY without touching their
// arguments, and keyboardGone returns TRUE to match.
APIRET VioGetMode(VIOMODEINFO *, HVIO)
{
    return ERROR_NOT_READY;
}

APIRET VioSetMode(VIOMODEINFO *, HVIO)
{
    return ERROR_NOT_READY;
}

APIRET VioGetState(PVOID, HVIO)
{
    return ERROR_NOT_READY;
}

APIRET VioSetState(PVOID, HVIO)
{
    return ERROR_NOT_READY;
}

// Row and column keep whatever the caller had in them, so they mean nothing unless the result is
// checked first.
APIRET VioGetCurPos(USHORT *, USHORT *, HVIO)
{
    return ERROR_NOT_READY;
}

APIRET VioSetCurPos(USHORT, USHORT, HVIO)
{
    return ERROR_NOT_READY;
}

APIRET VioScrollUp(USHORT, USHORT, USHORT, USHORT, USHORT, const BYTE *, HVIO)
{
    return ERROR_NOT_READY;
}

APIRET VioScrollDn(USHORT, USHORT, USHORT, USHORT, USHORT, const BYTE *, HVIO)
{
    return ERROR_NOT_READY;
}

APIRET VioReadCellStr(PCH, USHORT *, USHORT, USHORT, HVIO)
{
    return ERROR_NOT_READY;
}

APIRET VioWrtCellStr(const char *, USHORT, USHORT, USHORT, HVIO)
{
    return ERROR_NOT_READY;
}

APIRET VioWrtCharStr(const char *, USHORT, USHORT, USHORT, HVIO)
{
    return ERROR_NOT_READY;
}

APIRET VioWrtCharStrAtt(const char *, USHORT, USHORT, USHORT, const BYTE *, HVIO)
{
    return ERROR_NOT_READY;
}

// Returns at once even with IO_WAIT and leaves the key record unfilled.
APIRET KbdCharIn(KBDKEYINFO *, USHORT, HKBD)
{
    return ERROR_NOT_READY;
}

APIRET DosBeep(ULONG, ULONG)
{
    return ERROR_NOT_READY;
}

APIRET DosPutMessage(HFILE, ULONG, const char *)
{
    return ERROR_NOT_READY;
}

// Has to agree with KbdCharIn, which never delivers a key: on FALSE, a loop that waits for one
// could spin forever.
BOOL keyboardGone()
{
    return TRUE;
}
