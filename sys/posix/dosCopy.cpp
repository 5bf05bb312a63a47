// Copying between two open files inside the system with copy_file_range(2),
// at the implicit offsets of both descriptors, so that a caller that falls
// back to reading and writing goes on exactly where the copy stopped.
//
// The call cannot say which side failed; the error decides: an I/O error is
// the read side's, a full disk or quota or a too large file the write
// side's. Every other error (another file system, special files, no support
// at all) is a refusal, and the caller's read and write then find the cause
// and report it for the side it belongs to.
#include "sys/posix/dosPosix.h"
#include "sys/posix/errnoCodes.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The bytes a read of cb bytes from the start of this copy would have given
// (the source's offset is cbMoved bytes past that start now): the count a
// short or failed write is measured against.
ULONG readCount(int fdFrom, ULONG cb, ULONG cbMoved)
{
    struct stat st;
    off_t off = lseek(fdFrom, 0, SEEK_CUR);
    if (off < 0 || fstat(fdFrom, &st) != 0)
        return cb;
    long long cbLeft = (long long)st.st_size - ((long long)off - cbMoved);
    if (cbLeft <= (long long)cbMoved)
        return cbMoved;
    return cbLeft < (long long)cb ? (ULONG)cbLeft : cb;
}

bool isWriteSide(int err)
{
    return err == ENOSPC || err == EDQUOT || err == EFBIG;
}

} // namespace

APIRET posixCopyRange(HFILE hfFrom, HFILE hfTo, ULONG cb, ULONG *pcbRead, ULONG *pcbWritten)
{
    if (!pcbRead || !pcbWritten)
        return ERROR_INVALID_PARAMETER;
    *pcbRead = 0;
    *pcbWritten = 0;
    ULONG cbDone = 0;
    while (cbDone < cb) {
        ssize_t cbMoved = copy_file_range(hfFrom, nullptr, hfTo, nullptr, cb - cbDone, 0);
        if (cbMoved > 0) {
            cbDone += (ULONG)cbMoved;
            continue;
        }
        if (cbMoved == 0)
            break;   // the source's end
        int err = errno;
        if (err == EINTR)
            continue;
        if (err == EIO) {
            *pcbRead = cbDone;
            *pcbWritten = cbDone;
            return rcNoted(EIO, ERROR_READ_FAULT);
        }
        if (isWriteSide(err)) {
            // As DosWrite: the bytes stored so far are a short write, a
            // write that stored nothing is the failure.
            *pcbRead = readCount(hfFrom, cb, cbDone);
            *pcbWritten = cbDone;
            return cbDone > 0 ? NO_ERROR : rcFromErrno(err);
        }
        // Refused. What was moved counts; the next call is refused at once.
        if (cbDone == 0)
            return ERROR_NOT_SUPPORTED;
        break;
    }
    *pcbRead = cbDone;
    *pcbWritten = cbDone;
    return NO_ERROR;
}
