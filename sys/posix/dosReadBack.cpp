// Reading a file again beside the one who uses it: a handle of its own on
// the same open file, and reads at a given offset that leave the shared
// offset alone, so that a second thread can read back what the first one
// has just copied while the first one goes on.
#include "sys/posix/dosPosix.h"
#include "sys/posix/errnoCodes.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

APIRET posixDupHandle(HFILE hf, HFILE *phfNew)
{
    if (!phfNew)
        return ERROR_INVALID_PARAMETER;
    *phfNew = HFILE_NONE;
    int fd = fcntl(hf, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return rcFromErrno(errno);
    copyForgetOffsets();   // the two share one offset
    *phfNew = fd;
    return NO_ERROR;
}

APIRET posixReadAt(HFILE hf, LONGLONG ib, PVOID pBuffer, ULONG cb, ULONG *pcbActual)
{
    if (!pcbActual || (!pBuffer && cb > 0) || ib < 0)
        return ERROR_INVALID_PARAMETER;
    *pcbActual = 0;
    ULONG cbDone = 0;
    while (cbDone < cb) {
        ssize_t cbGot = pread(hf, (char *)pBuffer + cbDone, cb - cbDone, (off_t)(ib + cbDone));
        if (cbGot > 0) {
            cbDone += (ULONG)cbGot;
        } else if (cbGot == 0) {
            break;
        } else if (errno != EINTR) {
            *pcbActual = cbDone;
            return errno == EIO ? rcNoted(EIO, ERROR_READ_FAULT) : rcFromErrno(errno);
        }
    }
    *pcbActual = cbDone;
    return NO_ERROR;
}
