// Message lines to standard output, where it is a file (or a device such as
// /dev/null that is no terminal), held for one write of up to 64 KiB while
// they come quickly (a split into many small pieces writes a line for each).
// A pipe or a socket has a reader that may follow the lines as they come
// (and hold the writer back by its pace): there every line goes out at once.
// Lines that come at a slower pace go out at once too, so a job of large
// pieces shows each line as it starts; held lines go
// out before anything is written to another handle, before a key is read or
// a beep sounds, at a message of no bytes, at the program's end and at an
// ending signal, in the order they came.
#include "sys/posix/dosPosix.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

const ULONG CB_HELD = 65536;
// Lines closer together than this are quick ones.
const LONGLONG NS_MOMENT = 50000000;
// Lines are held only after this many quick ones in a row.
const ULONG C_QUICK_LEAST = 16;

char achHeld[CB_HELD];
volatile sig_atomic_t cbHeld = 0;     // set only after the bytes are in place
volatile sig_atomic_t fWriting = 0;   // a write of what is held is under way
LONGLONG nsLastLine = 0;
LONGLONG nsFirstHeld = 0;
ULONG cQuick = 0;
int iPlain = -1;                      // standard output: 1 a file, 0 anything else, -1 not yet known

const int aiEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction asaBefore[sizeof aiEndingSignals / sizeof aiEndingSignals[0]];

LONGLONG nowNs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return (LONGLONG)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

void writeHeldAtExit()
{
    writeHeldMessages();
}

// Writes what is held, then does what was to be done with the signal before.
void writeHeldAndPassOn(int iSig)
{
    int iErrno = errno;
    writeHeldMessages();
    errno = iErrno;
    for (size_t i = 0; i < sizeof aiEndingSignals / sizeof aiEndingSignals[0]; ++i) {
        if (aiEndingSignals[i] != iSig)
            continue;
        sigaction(iSig, &asaBefore[i], nullptr);
        if (asaBefore[i].sa_handler != SIG_DFL && asaBefore[i].sa_handler != SIG_IGN
            && !(asaBefore[i].sa_flags & SA_SIGINFO)) {
            asaBefore[i].sa_handler(iSig);
            return;
        }
        raise(iSig);
        return;
    }
}

// At the first line held: the end of the program and its ending signals
// write what is held. A signal the caller ignores stays ignored.
void hookEnds()
{
    static BOOL fHooked = FALSE;
    if (fHooked)
        return;
    fHooked = TRUE;
    std::atexit(writeHeldAtExit);
    for (size_t i = 0; i < sizeof aiEndingSignals / sizeof aiEndingSignals[0]; ++i) {
        if (sigaction(aiEndingSignals[i], nullptr, &asaBefore[i]) != 0 || asaBefore[i].sa_handler == SIG_IGN)
            continue;
        struct sigaction sa = {};
        sa.sa_handler = writeHeldAndPassOn;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESETHAND;
        sigaction(aiEndingSignals[i], &sa, nullptr);
    }
}

} // namespace

BOOL holdMessage(const char *pch, ULONG cb)
{
    if (iPlain < 0) {
        struct stat st;
        iPlain = fstat(1, &st) == 0 && (S_ISREG(st.st_mode) || (S_ISCHR(st.st_mode) && !isatty(1))) ? 1 : 0;
    }
    if (!iPlain)
        return FALSE;
    LONGLONG ns = nowNs();
    cQuick = ns - nsLastLine < NS_MOMENT ? cQuick + 1 : 0;
    nsLastLine = ns;
    if (cQuick < C_QUICK_LEAST || fWriting)
        return FALSE;
    ULONG cbNow = (ULONG)cbHeld;
    if (cb > CB_HELD - cbNow || (cbNow > 0 && ns - nsFirstHeld >= NS_MOMENT))
        return FALSE;
    hookEnds();
    if (cbNow == 0)
        nsFirstHeld = ns;
    memcpy(achHeld + cbNow, pch, cb);
    cbHeld = (sig_atomic_t)(cbNow + cb);
    return TRUE;
}

APIRET writeHeldMessages()
{
    if (cbHeld == 0 || fWriting)
        return NO_ERROR;
    fWriting = 1;
    APIRET rc = writeAll(1, achHeld, (ULONG)cbHeld);
    cbHeld = 0;
    fWriting = 0;
    return rc;
}
