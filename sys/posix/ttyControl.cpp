// The controlling terminal: its modes saved, the key mode (non-canonical, no
// echo, signals left on), the cursor position query, the size changes, and
// giving back what was changed at exit, on the ending signals and on Ctrl+Z.
// While the screen is in use the terminal does not echo either, also between
// key reads, so that keys typed ahead are not painted over the screen.
#include "sys/posix/consoleModel.h"
#include "sys/posix/dosPosix.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

static struct termios tioOrig;
static struct termios tioKeys;
static struct termios tioScreen;           // between key reads: no echo
static BOOL fTioSaved;
static volatile sig_atomic_t fKeyMode;     // the terminal is in key mode now
static volatile sig_atomic_t fScreenMode;  // the terminal is in screen mode now
static volatile sig_atomic_t fChanged;     // escape sequences went to the terminal
static volatile sig_atomic_t fModesSet;    // the mode was changed at least once
static volatile sig_atomic_t fRedrawDue;   // continued after a stop
static volatile sig_atomic_t fResizeDue;   // the terminal's size changed
static int fdRestore = -1;                 // the terminal, for the handlers

// Bytes that put the colours and the cursor back; written by the handlers.
static const char achRestore[] = "\x1b[0m\x1b[?25h";

// Bytes that put the cursor below the drawn screen, for a signal that ends or
// stops the run: two slots, so that a handler never reads one half written.
static char aachBelow[2][32];
static ULONG acbBelow[2];
static volatile sig_atomic_t iBelow = -1;   // the slot in force; -1 none
static volatile sig_atomic_t fAltScreen;    // the alternate screen is shown
static const char achLeaveAlt[] = "\x1b[?1049l";

void ttyTake(int fd)
{
    fdRestore = fd;
    if (tcgetattr(fd, &tioOrig) == 0) {
        fTioSaved = TRUE;
        tioKeys = tioOrig;
        tioKeys.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
        tioKeys.c_lflag |= ISIG;
        tioKeys.c_cc[VMIN] = 1;
        tioKeys.c_cc[VTIME] = 0;
        tioScreen = tioOrig;
        tioScreen.c_lflag &= ~(tcflag_t)(ECHO | ECHONL);
    }
}

void ttyRelease()
{
    // Before the first look for the terminal the record is still zero, and
    // descriptor 0 is not ours.
    if (cm.fOpenTried && cm.fdTty >= 0 && !cm.fAttached) {
        // Only a test lets go of a real terminal; give it back first.
        if (fTioSaved)
            tcsetattr(cm.fdTty, TCSANOW, &tioOrig);
        close(cm.fdTty);
    }
    fdRestore = -1;
    fTioSaved = FALSE;
    fKeyMode = 0;
    fScreenMode = 0;
}

static void catchEndingSignals();

static BOOL inForeground(int fd);

void ttyWrite(const char *pch, ULONG cb)
{
    int fd = cm.fdTerm;
    if (fd < 0)
        return;
    // Moved to the background after a stop (Ctrl+Z, then bg): nothing is
    // drawn, since the write could stop the run where the terminal stops
    // background writers. The screen is drawn anew once the run is
    // continued in the foreground.
    if (fd == cm.fdTty && !inForeground(fd))
        return;
    // A bell alone changes nothing that needs giving back.
    if (fd == cm.fdTty && std::memchr(pch, 0x1B, cb) != nullptr) {
        fChanged = 1;
        catchEndingSignals();
    }
    while (cb > 0) {
        ssize_t cbDone = write(fd, pch, cb);
        if (cbDone < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN) {
                struct pollfd pfd = {fd, POLLOUT, 0};
                poll(&pfd, 1, 100);
                continue;
            }
            return;   // the terminal is gone; what it misses is lost
        }
        pch += cbDone;
        cb -= (ULONG)cbDone;
    }
}

// --- Giving the terminal back -----------------------------------------------

// A process outside the terminal's foreground group (a job started with &,
// or one put there after a stop) would be stopped by a mode change, or by
// its output where the terminal stops background writers; such a process
// leaves the terminal alone. Async-signal-safe.
static BOOL inForeground(int fd)
{
    return fd >= 0 && tcgetpgrp(fd) == getpgrp();
}

// Gives back what was changed: the colours and the cursor when escape
// sequences went out, the mode when it was set. Nothing from the
// background, and SIGTTOU is held off meanwhile, so that the restore never
// stops the process (a move to the background in between included).
void ttyNoteGivenBack()
{
    fChanged = 0;
}

void ttyNoteAltScreen(BOOL fShown)
{
    fAltScreen = fShown ? 1 : 0;
}

void ttySetCursorBelow(const char *pch, ULONG cb)
{
    int iSlot = iBelow == 0 ? 1 : 0;
    if (cb > sizeof aachBelow[0])
        cb = 0;
    std::memcpy(aachBelow[iSlot], pch, cb);
    acbBelow[iSlot] = cb;
    iBelow = iSlot;
}

static void restoreTerminal(BOOL fSignal)
{
    int fd = fdRestore;
    if (fd < 0 || (!fChanged && !fModesSet))
        return;
    sigset_t setTtou, setOld;
    sigemptyset(&setTtou);
    sigaddset(&setTtou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &setTtou, &setOld);
    if (inForeground(fd)) {
        if (fChanged) {
            ssize_t cb = write(fd, achRestore, sizeof achRestore - 1);
            int iSlot = iBelow;
            if (fAltScreen)
                cb = write(fd, achLeaveAlt, sizeof achLeaveAlt - 1);
            else if (fSignal && iSlot >= 0 && acbBelow[iSlot] > 0)
                cb = write(fd, aachBelow[iSlot], acbBelow[iSlot]);
            (void)cb;
        }
        if (fModesSet && fTioSaved)
            tcsetattr(fd, TCSANOW, &tioOrig);
    }
    sigprocmask(SIG_SETMASK, &setOld, nullptr);
}

static void restoreAtExit()
{
    restoreTerminal(FALSE);
}

// Gives the terminal back and lets the signal take its default action.
static void restoreAndRaise(int iSig)
{
    if (iSig != SIGTSTP)
        giveBackReservations();   // a stop goes on later: the files keep theirs
    writeHeldMessages();
    restoreTerminal(TRUE);
    signal(iSig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, iSig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(iSig);
}

// Continued after a stop: the mode the terminal had, and a redraw.
static void retakeTerminal()
{
    if (fTioSaved && (fKeyMode || fScreenMode) && inForeground(fdRestore))
        tcsetattr(fdRestore, TCSANOW, fKeyMode ? &tioKeys : &tioScreen);
    fRedrawDue = 1;
}

static void onStop(int iSig)
{
    int iErrno = errno;
    restoreAndRaise(iSig);
    // Continued: take the terminal again.
    struct sigaction sa = {};
    sa.sa_handler = onStop;
    sigemptyset(&sa.sa_mask);
    sigaction(iSig, &sa, nullptr);
    retakeTerminal();
    errno = iErrno;
}

static void onContinue(int)
{
    int iErrno = errno;
    retakeTerminal();
    errno = iErrno;
}

static void catchSignal(int iSig, void (*pfn)(int))
{
    struct sigaction saOld = {};
    if (sigaction(iSig, nullptr, &saOld) == 0 && saOld.sa_handler == SIG_IGN)
        return;   // the caller wants it ignored; leave it so
    struct sigaction sa = {};
    sa.sa_handler = pfn;
    sigemptyset(&sa.sa_mask);
    sigaction(iSig, &sa, nullptr);
}

// From the first change of the terminal on, it is given back at exit and on
// the ending signals.
static void catchEndingSignals()
{
    static BOOL fCaught = FALSE;
    if (fCaught)
        return;
    fCaught = TRUE;
    std::atexit(restoreAtExit);
    catchSignalsThatEnd();
    catchSignal(SIGTSTP, onStop);
    catchSignal(SIGCONT, onContinue);
}

void catchSignalsThatEnd()
{
    static BOOL fCaught = FALSE;
    if (fCaught)
        return;
    fCaught = TRUE;
    catchSignal(SIGINT, restoreAndRaise);
    catchSignal(SIGTERM, restoreAndRaise);
    catchSignal(SIGHUP, restoreAndRaise);
    catchSignal(SIGQUIT, restoreAndRaise);
}

static void onResize(int)
{
    fResizeDue = 1;
}

void ttyFollowSize()
{
    // System calls go on after it; only a key wait's poll returns early.
    struct sigaction sa = {};
    sa.sa_handler = onResize;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGWINCH, &sa, nullptr);
}

BOOL ttyTakeResize()
{
    if (!fResizeDue)
        return FALSE;
    fResizeDue = 0;
    return TRUE;
}

BOOL ttyTakeRedraw()
{
    if (!fRedrawDue)
        return FALSE;
    fRedrawDue = 0;
    return TRUE;
}

static BOOL ttyInForeground()
{
    return inForeground(cm.fdTty);
}

void ttyEnterKeyMode()
{
    if (cm.fAttached || cm.fdKeys < 0 || !fTioSaved || !ttyInForeground())
        return;
    fModesSet = 1;
    catchEndingSignals();
    fKeyMode = 1;
    tcsetattr(cm.fdKeys, TCSANOW, &tioKeys);
}

void ttyLeaveKeyMode()
{
    if (cm.fAttached || cm.fdKeys < 0 || !fTioSaved || !fKeyMode)
        return;
    fKeyMode = 0;
    fScreenMode = cm.fModelInUse;
    tcsetattr(cm.fdKeys, TCSANOW, fScreenMode ? &tioScreen : &tioOrig);
}

void ttyFlushInput()
{
    if (cm.fAttached || cm.fdKeys < 0 || !ttyInForeground())
        return;
    tcflush(cm.fdKeys, TCIFLUSH);
}

// --- The cursor position query ---------------------------------------------

static long msNow()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// Finds "ESC [ row ; col R" in pb; returns its start or -1.
static int findPositionReport(const BYTE *pb, ULONG cb, ULONG *pcbReport, USHORT *pusRow,
                              USHORT *pusCol)
{
    for (ULONG i = 0; i + 1 < cb; i++) {
        if (pb[i] != 0x1B || pb[i + 1] != '[')
            continue;
        ULONG j = i + 2;
        ULONG aul[2] = {0, 0};
        int iParam = 0;
        BOOL fDigits = FALSE;
        for (; j < cb; j++) {
            if (pb[j] >= '0' && pb[j] <= '9') {
                if (aul[iParam] < 100000)
                    aul[iParam] = aul[iParam] * 10 + (pb[j] - '0');
                fDigits = TRUE;
            } else if (pb[j] == ';' && iParam == 0)
                iParam = 1;
            else
                break;
        }
        if (j < cb && pb[j] == 'R' && iParam == 1 && fDigits && aul[0] > 0 && aul[1] > 0) {
            *pcbReport = j + 1 - i;
            *pusRow = (USHORT)(aul[0] - 1 > 0xFFFE ? 0xFFFE : aul[0] - 1);
            *pusCol = (USHORT)(aul[1] - 1 > 0xFFFE ? 0xFFFE : aul[1] - 1);
            return (int)i;
        }
    }
    return -1;
}

BOOL ttyQueryCursor(USHORT *pusRow, USHORT *pusCol)
{
    if (cm.fdKeys < 0 || cm.fdTerm < 0 || !ttyInForeground())
        return FALSE;
    static const int msAnswer = 500;
    BYTE ab[128];
    ULONG cb = 0;
    BOOL fFound = FALSE;
    ttyEnterKeyMode();
    ttyWrite("\x1b[6n", 4);
    long msEnd = msNow() + msAnswer;
    while (!fFound && cb < sizeof ab) {
        long msLeft = msEnd - msNow();
        if (msLeft <= 0)
            break;
        struct pollfd pfd = {cm.fdKeys, POLLIN, 0};
        int iReady = poll(&pfd, 1, (int)msLeft);
        if (iReady < 0 && errno == EINTR)
            continue;
        if (iReady <= 0)
            break;
        ssize_t cbRead = read(cm.fdKeys, ab + cb, sizeof ab - cb);
        if (cbRead <= 0)
            break;
        cb += (ULONG)cbRead;
        ULONG cbReport = 0;
        int iAt = findPositionReport(ab, cb, &cbReport, pusRow, pusCol);
        if (iAt >= 0) {
            std::memmove(ab + iAt, ab + iAt + cbReport, cb - iAt - cbReport);
            cb -= cbReport;
            fFound = TRUE;
        }
    }
    ttyLeaveKeyMode();
    // Keys typed ahead of the answer are kept for KbdCharIn.
    for (ULONG i = 0; i < cb && cm.cbPending < KBD_PENDING_MAX; i++)
        cm.abPending[cm.cbPending++] = ab[i];
    return fFound;
}
