// Standard input and output as the program meets them: what a handle is,
// and the in-kernel move of bytes out of a pipe or into one (splice(2)).
#include "sys/posix/dosPosix.h"
#include "sys/posix/errnoCodes.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

APIRET posixQueryHType(HFILE hf, ULONG *pulType)
{
    if (!pulType)
        return ERROR_INVALID_PARAMETER;
    struct stat st;
    if (fstat((int)hf, &st) != 0)
        return rcFromErrno(errno);
    if (S_ISREG(st.st_mode))
        *pulType = HANDTYPE_FILE;
    else if (S_ISDIR(st.st_mode))
        *pulType = HANDTYPE_DIRECTORY;
    else if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
        *pulType = HANDTYPE_PIPE;
    else if (isatty((int)hf))
        *pulType = HANDTYPE_TERMINAL;
    else
        *pulType = HANDTYPE_DEVICE;
    return NO_ERROR;
}

namespace {

const int CB_PIPE_WIDE = 1048576;

bool isReadSide(int err)
{
    return err == EIO;
}

// Errors that say the system cannot splice between these two files.
bool isRefusal(int err)
{
    return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == ESPIPE || err == EBADF;
}

} // namespace

namespace {

bool isPipe(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

// Moves up to cb bytes straight from hfFrom into hfTo, one of them a pipe.
APIRET spliceDirect(int fdFrom, int fdTo, ULONG cb, ULONG *pcbDone)
{
    ULONG cbDone = 0;
    APIRET rc = NO_ERROR;
    while (cbDone < cb) {
        ssize_t cbMoved = splice(fdFrom, nullptr, fdTo, nullptr, cb - cbDone, SPLICE_F_MOVE);
        if (cbMoved > 0) {
            cbDone += (ULONG)cbMoved;
            continue;
        }
        if (cbMoved == 0)
            break;   // the source's end
        int err = errno;
        if (err == EINTR)
            continue;
        if (cbDone == 0 && isRefusal(err))
            return ERROR_NOT_SUPPORTED;
        rc = isReadSide(err) ? ERROR_READ_FAULT : rcFromErrno(err);
        break;
    }
    *pcbDone = cbDone;
    return rc;
}

// From a pipe into a file the bytes go through a pipe of the program's own.
// A splice from a pipe into a file holds the pipe's lock while it writes the
// file, and the producer spins on that lock meanwhile: the two take turns,
// on two busy processors. Moved into the relay (page references, no copy),
// the producer's pipe is free again at once, and the relay's bytes are
// written while the producer fills its pipe anew.
int afdRelay[2] = {-1, -1};

bool haveRelay()
{
    if (afdRelay[0] >= 0)
        return true;
    if (pipe2(afdRelay, O_CLOEXEC) != 0) {
        afdRelay[0] = afdRelay[1] = -1;
        return false;
    }
    fcntl(afdRelay[1], F_SETPIPE_SZ, CB_PIPE_WIDE);
    return true;
}

// A relay that keeps bytes after a failure is given up: the next call makes
// a new one.
void dropRelay()
{
    close(afdRelay[0]);
    close(afdRelay[1]);
    afdRelay[0] = afdRelay[1] = -1;
}

// The relay's next cb bytes read out and written, for a file that takes no
// splice. FALSE with *prc set on a failure of the write.
bool copyRelayOut(int fdTo, ULONG cb, ULONG *pcbWritten, APIRET *prc)
{
    BYTE ab[65536];
    while (cb > 0) {
        ssize_t cbRead = read(afdRelay[0], ab, cb < sizeof ab ? cb : sizeof ab);
        if (cbRead <= 0) {
            *prc = ERROR_WRITE_FAULT;
            return false;
        }
        for (ssize_t ib = 0; ib < cbRead;) {
            ssize_t cbPut = write(fdTo, ab + ib, (size_t)(cbRead - ib));
            if (cbPut < 0 && errno == EINTR)
                continue;
            if (cbPut <= 0) {
                *prc = cbPut < 0 ? rcFromErrno(errno) : ERROR_WRITE_FAULT;
                return false;
            }
            ib += cbPut;
            *pcbWritten += (ULONG)cbPut;
        }
        cb -= (ULONG)cbRead;
    }
    return true;
}

// The cb bytes in the relay into fdTo. Where the file takes no splice
// (*pfRefused, then for the rest of the call) they are read out and written:
// what left the producer's pipe is never left behind. FALSE with *prc set on
// a failure of the write.
bool drainRelay(int fdTo, ULONG cb, ULONG *pcbWritten, bool *pfRefused, APIRET *prc)
{
    while (cb > 0 && !*pfRefused) {
        ssize_t cbMoved = splice(afdRelay[0], nullptr, fdTo, nullptr, cb, SPLICE_F_MOVE);
        if (cbMoved > 0) {
            cb -= (ULONG)cbMoved;
            *pcbWritten += (ULONG)cbMoved;
            continue;
        }
        int err = errno;
        if (cbMoved < 0 && err == EINTR)
            continue;
        if (cbMoved < 0 && isRefusal(err)) {
            *pfRefused = true;
            break;
        }
        *prc = cbMoved < 0 ? rcFromErrno(err) : ERROR_WRITE_FAULT;
        return false;
    }
    return cb == 0 || copyRelayOut(fdTo, cb, pcbWritten, prc);
}

// Through the relay: read counts what left hfFrom, written what reached hfTo.
APIRET spliceRelayed(int fdFrom, int fdTo, ULONG cb, ULONG *pcbRead, ULONG *pcbWritten)
{
    bool fRefused = false;
    APIRET rc = NO_ERROR;
    while (*pcbRead < cb) {
        ssize_t cbMoved = splice(fdFrom, nullptr, afdRelay[1], nullptr, cb - *pcbRead, SPLICE_F_MOVE);
        if (cbMoved == 0)
            break;   // the source's end
        if (cbMoved < 0) {
            int err = errno;
            if (err == EINTR)
                continue;
            if (*pcbRead == 0 && isRefusal(err))
                return ERROR_NOT_SUPPORTED;
            rc = isReadSide(err) ? ERROR_READ_FAULT : rcFromErrno(err);
            break;
        }
        *pcbRead += (ULONG)cbMoved;
        if (!drainRelay(fdTo, (ULONG)cbMoved, pcbWritten, &fRefused, &rc)) {
            dropRelay();
            break;
        }
    }
    return rc;
}

} // namespace

APIRET posixSplice(HFILE hfFrom, HFILE hfTo, ULONG cb, ULONG *pcbRead, ULONG *pcbWritten)
{
    if (!pcbRead || !pcbWritten)
        return ERROR_INVALID_PARAMETER;
    copyForgetOffsets();
    *pcbRead = 0;
    *pcbWritten = 0;
    // A pipe of one page's worth wakes both sides for every 64 KiB: a larger
    // one (where the system allows it) lets each call move more. A failure
    // leaves the pipe as it was.
    static int fdWidenedFrom = -1, fdWidenedTo = -1;
    static bool fRelayed = false;
    if (fdWidenedFrom != (int)hfFrom || fdWidenedTo != (int)hfTo) {
        fdWidenedFrom = (int)hfFrom;
        fdWidenedTo = (int)hfTo;
        fcntl((int)hfFrom, F_SETPIPE_SZ, CB_PIPE_WIDE);   // fails on a file: nothing changes
        fcntl((int)hfTo, F_SETPIPE_SZ, CB_PIPE_WIDE);
        fRelayed = isPipe((int)hfFrom) && !isPipe((int)hfTo);
    }
    if (fRelayed && haveRelay())
        return spliceRelayed((int)hfFrom, (int)hfTo, cb, pcbRead, pcbWritten);
    ULONG cbDone = 0;
    APIRET rc = spliceDirect((int)hfFrom, (int)hfTo, cb, &cbDone);
    *pcbRead = cbDone;
    *pcbWritten = cbDone;
    return rc;
}

APIRET posixWaitPipeRead(HFILE hf)
{
    struct stat st;
    if (fstat((int)hf, &st) != 0)
        return rcFromErrno(errno);
    if (!S_ISFIFO(st.st_mode))
        return NO_ERROR;
    for (;;) {
        int cbUnread = 0;
        if (ioctl((int)hf, FIONREAD, &cbUnread) != 0)
            return rcFromErrno(errno);
        if (cbUnread == 0)
            return NO_ERROR;
        // A reader that is gone never takes the rest.
        struct pollfd pfd = {(int)hf, POLLOUT, 0};
        if (poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLERR | POLLHUP)))
            return NO_ERROR;
        usleep(200);
    }
}
