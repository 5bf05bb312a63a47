// The progress bar of the job screen (row 14, 160 steps per file size, four
// shades a cell), its percentage line (row 15), and the screen clear.
#include "console/progress.h"

#include "sys/runState.h"
#include "sys/vioCalls.h"

#include <chrono>
#include <cstdio>

namespace {

// A stream's progress is redrawn at most this often.
const std::chrono::milliseconds MS_STREAM_REDRAW(250);
// The most bytes of a stream one copy moves where the progress is shown.
const LONGLONG CB_STREAM_STEP = 16 * 1048576;

} // namespace

void updateProgress(ULONG cb)
{
    if (!(rs.flRun & RS_PROGRESS))
        return;
    rs.cbProgress += cb;
    if (rs.cbWholeFile == 0)
        return;   // nothing to measure against (a stream: showStreamProgress)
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

void showStreamProgress(ULONGLONG cbRead, BOOL fNow)
{
    if (!(rs.flRun & RS_PROGRESS))
        return;
    typedef std::chrono::steady_clock Clock;
    static Clock::time_point tStart, tLast;
    static ULONGLONG cbLast = 0;
    Clock::time_point tNow = Clock::now();
    if (cbRead < cbLast || cbLast == 0)
        tStart = tNow;   // the first bytes of this job
    else if (!fNow && tNow - tLast < MS_STREAM_REDRAW)
        return;
    tLast = tNow;
    cbLast = cbRead;
    double dSeconds = std::chrono::duration<double>(tNow - tStart).count();
    double dRate = dSeconds > 0 ? cbRead / dSeconds / 1048576.0 : 0.0;
    char achLine[81];
    int cch = std::snprintf(achLine, sizeof achLine, "%llu bytes so far, %.1f MiB/s", (unsigned long long)cbRead,
                            dRate);
    if (cch < 0)
        return;
    while (cch < 80)
        achLine[cch++] = ' ';
    screenUpdateBegin();
    VioWrtCharStr(achLine, 80, 14, 0, 0);
    screenUpdateEnd();
}

LONGLONG progressStepBytes()
{
    BOOL fStream = rs.flRun & RS_STREAM ? TRUE : FALSE;
    if (!(rs.flRun & RS_PROGRESS) || (rs.cbWholeFile <= 0 && !fStream))
        return 0;
    VIOMODEINFO mode = {};
    mode.cb = 8;
    if (VioGetMode(&mode, 0) != NO_ERROR)
        return 0;   // no screen: the bar is never drawn
    if (fStream)
        return CB_STREAM_STEP;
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
