// Copying between two open files inside the system with copy_file_range(2),
// at the implicit offsets of both descriptors, so that a caller that falls
// back to reading and writing goes on exactly where the copy stopped.
//
// The call cannot say which side failed; the error decides: an I/O error is
// the read side's, a full disk or quota or a too large file the write
// side's. Every other error (another file system, special files, no support
// at all) is a refusal, and the caller's read and write then find the cause
// and report it for the side it belongs to.
//
// On btrfs a copy that can share extents costs next to nothing; one that
// cannot (an offset or its length off the file system's blocks) is made by
// the system's page-by-page copy, which there takes two to three times as
// long as reads and writes of 1 MiB (2 GiB into 20 pieces of 107374183
// bytes: 1.7 to 1.8 s against 0.53 to 0.77 s). Such a copy is refused, so
// that the caller's buffer loop makes it. The offsets that decide it are
// known without asking where they can be: a handle opened here starts at 0,
// and a copy leaves both of its handles where it moved them, until a read
// or write of this layer (which may move a shared offset) forgets them all.
// They decide only which way the bytes go, never where.
#include "sys/posix/dosPosix.h"
#include "sys/posix/errnoCodes.h"

#include <cerrno>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

// Whether a copy into a file of the file system fType is made faster by
// reads and writes where it cannot share extents.
bool pageCopyIsSlow(ULONGLONG fType)
{
    return fType == BTRFS_SUPER_MAGIC;
}

// The target handle whose file system is known, and that file system's
// block size where such copies are refused, else 0. The open of a file with
// its size tells it (copyNoteTarget), from the room it measured; another
// target is looked at here once. Forgotten when the handle is closed, so
// that a new file given the same number is never judged by the old one's.
int fdSeenTo = -1;
LONGLONG cbBlockSeen = 0;

// The offsets known, of the handles last opened or copied between.
struct KnownOffset {
    int fd;
    off_t off;
};
const ULONG C_KNOWN = 4;
KnownOffset aKnown[C_KNOWN] = {{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}};
ULONG iKnownNext = 0;

void noteOffset(int fd, off_t off)
{
    for (KnownOffset &k : aKnown)
        if (k.fd == fd) {
            k.off = off;
            return;
        }
    aKnown[iKnownNext] = {fd, off};
    iKnownNext = (iKnownNext + 1) % C_KNOWN;
}

// The offset of fd, from what is known or asked of the system; below 0 when
// it cannot be told.
off_t offsetOf(int fd)
{
    for (const KnownOffset &k : aKnown)
        if (k.fd == fd)
            return k.off;
    return lseek(fd, 0, SEEK_CUR);
}

// Refused where the file system of fdTo would copy pages slower than the
// caller's loop.
bool refusedAsSlow(int fdFrom, int fdTo, ULONG cb)
{
    if (fdTo != fdSeenTo) {
        struct statfs sfs;
        if (fstatfs(fdTo, &sfs) != 0)
            return false;   // the copy itself meets what is wrong
        copyNoteTarget((HFILE)fdTo, (ULONGLONG)sfs.f_type, (LONGLONG)sfs.f_bsize);
    }
    if (cbBlockSeen <= 0)
        return false;
    off_t offFrom = offsetOf(fdFrom);
    off_t offTo = offsetOf(fdTo);
    if (offFrom < 0 || offTo < 0)
        return false;   // the copy itself meets what is wrong
    noteOffset(fdFrom, offFrom);
    noteOffset(fdTo, offTo);
    // A length on the blocks shares extents whatever the source's size.
    LONGLONG cbSource = offFrom + (LONGLONG)cb;
    if (cb % cbBlockSeen != 0) {
        struct stat st;
        if (fstat(fdFrom, &st) != 0)
            return false;
        cbSource = st.st_size;
    }
    return !copyCanShareExtents(cbBlockSeen, offFrom, offTo, cb, cbSource);
}

// After a copy of cbMoved bytes: where the offsets known before it are now.
void advanceKnown(int fdFrom, int fdTo, ULONG cbMoved)
{
    for (KnownOffset &k : aKnown)
        if (k.fd == fdFrom || k.fd == fdTo)
            k.off += (off_t)cbMoved;
}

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

void copyNoteTarget(HFILE hf, ULONGLONG fType, LONGLONG cbBlock)
{
    fdSeenTo = (int)hf;
    cbBlockSeen = pageCopyIsSlow(fType) ? cbBlock : 0;
}

void copyForgetHandle(HFILE hf)
{
    if ((int)hf == fdSeenTo)
        fdSeenTo = -1;
    for (KnownOffset &k : aKnown)
        if (k.fd == (int)hf)
            k.fd = -1;
}

void copyNoteOpened(HFILE hf)
{
    noteOffset((int)hf, 0);
}

void copyForgetOffsets()
{
    for (KnownOffset &k : aKnown)
        k.fd = -1;
}

BOOL copyCanShareExtents(LONGLONG cbBlock, LONGLONG offFrom, LONGLONG offTo, LONGLONG cb, LONGLONG cbSource)
{
    if (cbBlock <= 0)
        return FALSE;
    BOOL fToSourceEnd = offFrom + cb >= cbSource ? TRUE : FALSE;
    return offFrom % cbBlock == 0 && offTo % cbBlock == 0 && (fToSourceEnd || cb % cbBlock == 0) ? TRUE : FALSE;
}

APIRET posixCopyRange(HFILE hfFrom, HFILE hfTo, ULONG cb, ULONG *pcbRead, ULONG *pcbWritten)
{
    if (!pcbRead || !pcbWritten)
        return ERROR_INVALID_PARAMETER;
    *pcbRead = 0;
    *pcbWritten = 0;
    if (refusedAsSlow((int)hfFrom, (int)hfTo, cb))
        return ERROR_NOT_SUPPORTED;
    ULONG cbDone = 0;
    while (cbDone < cb) {
        ssize_t cbMoved = copy_file_range(hfFrom, nullptr, hfTo, nullptr, cb - cbDone, 0);
        if (cbMoved > 0) {
            cbDone += (ULONG)cbMoved;
            advanceKnown((int)hfFrom, (int)hfTo, (ULONG)cbMoved);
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
