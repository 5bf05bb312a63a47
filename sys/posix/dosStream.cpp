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

APIRET posixSplice(HFILE hfFrom, HFILE hfTo, ULONG cb, ULONG *pcbRead, ULONG *pcbWritten)
{
    if (!pcbRead || !pcbWritten)
        return ERROR_INVALID_PARAMETER;
    *pcbRead = 0;
    *pcbWritten = 0;
    // A pipe of one page's worth wakes both sides for every 64 KiB: a larger
    // one (where the system allows it) lets each call move more. A failure
    // leaves the pipe as it was.
    static int fdWidenedFrom = -1, fdWidenedTo = -1;
    if (fdWidenedFrom != (int)hfFrom || fdWidenedTo != (int)hfTo) {
        fdWidenedFrom = (int)hfFrom;
        fdWidenedTo = (int)hfTo;
        fcntl((int)hfFrom, F_SETPIPE_SZ, CB_PIPE_WIDE);   // fails on a file: nothing changes
        fcntl((int)hfTo, F_SETPIPE_SZ, CB_PIPE_WIDE);
    }
    ULONG cbDone = 0;
    APIRET rc = NO_ERROR;
    while (cbDone < cb) {
        ssize_t cbMoved = splice((int)hfFrom, nullptr, (int)hfTo, nullptr, cb - cbDone, SPLICE_F_MOVE);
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
