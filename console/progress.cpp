// The progress bar of the job screen (row 14, 160 steps per file size, four
// shades a cell), its percentage line (row 15), and the screen clear.
#include "console/progress.h"

#include "frame/runState.h"
#include "sys/posix/vioCalls.h"

#include <cstdio>

void updateProgress(ULONG cb)
{
    if (!(rs.flRun & RS_PROGRESS))
        return;
    rs.cbProgress += cb;
    if (rs.cbWholeFile == 0)
        return;   // nothing to measure against
    ULONG q = (ULONG)((rs.cbProgress * 160) / (ULONGLONG)rs.cbWholeFile);
    if (q <= rs.cProgressSteps)
        return;
    // Step n darkens its cell by n mod 4: light, medium, dark shade, full.
    static const char achShade[4] = {(char)0xDB, (char)0xB0, (char)0xB1, (char)0xB2};
    screenUpdateBegin();
    while (rs.cProgressSteps < q) {
        ULONG n = ++rs.cProgressSteps;
        ULONG iColumn = (n - 1) / 4;
        if (iColumn > 0xFFFF) {
            // Far past every screen's edge: nothing more to draw, and the
            // column must not wrap around to the left.
            rs.cProgressSteps = q;
            break;
        }
        VioWrtCharStr(&achShade[n % 4], 1, 14, (USHORT)iColumn, 0);
    }
    char achLine[64];
    int cch = std::snprintf(achLine, sizeof achLine, "current state : % 6.2f %%", q * 5.0 * 0.0625);
    if (cch > 0)
        VioWrtCharStr(achLine, (USHORT)(cch < (int)sizeof achLine ? cch : (int)sizeof achLine - 1), 15, 1, 0);
    screenUpdateEnd();
}

LONGLONG progressStepBytes()
{
    if (!(rs.flRun & RS_PROGRESS) || rs.cbWholeFile <= 0)
        return 0;
    VIOMODEINFO mode = {};
    mode.cb = 8;
    if (VioGetMode(&mode, 0) != NO_ERROR)
        return 0;   // no screen: the bar is never drawn
    LONGLONG cb = rs.cbWholeFile / 320;
    return cb > 0 ? cb : 1;
}

BOOL clearScreen(BYTE bAttr)
{
    BYTE abCell[2] = {0x20, bAttr};
    screenUpdateBegin();
    BOOL fCleared = VioScrollUp(0, 0, 0xFFFF, 0xFFFF, 0xFFFF, abCell, 0) == NO_ERROR;
    if (fCleared)
        VioSetCurPos(0, 0, 0);
    screenUpdateEnd();
    return fCleared;
}
