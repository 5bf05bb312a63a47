// Free space on POSIX. There are no drives: the query names a directory,
// and the file system it lies on is measured with statfs(2).
#include "sys/posix/dosPosix.h"
#include "sys/posix/errnoCodes.h"
#include "sys/posix/posixPath.h"

#include <cerrno>
#include <cstring>
#include <sys/vfs.h>

namespace {

// The drive that a path without a drive letter names, C, and its bit in the
// map of logical drives.
const ULONG DISK_CURRENT = 3;
const ULONG MAX_SECTOR = 32768;
// How many fragment counts a unit to try for an exact division.
const ULONGLONG MAX_UNIT_SEARCH = 1024;

// The largest divisor of cbFragment that a USHORT sector size can hold.
ULONG sectorSizeOf(ULONGLONG cbFragment)
{
    if (cbFragment <= MAX_SECTOR)
        return (ULONG)cbFragment;
    for (ULONG cb = MAX_SECTOR; cb > 1; --cb)
        if (cbFragment % cb == 0)
            return cb;
    return 1;
}

} // namespace

// The sector is the fragment (or its largest divisor up to 32768 bytes),
// and an allocation unit starts as one fragment. When the free fragments do
// not fit 32 bits, k fragments make a unit: the first k from the smallest
// that makes them fit on that divides them exactly (a short search), else
// that smallest k with the free units rounded down, so the space is never
// overstated and at most k - 1 fragments are lost. The total units saturate.
void fillFsAllocate(ULONGLONG cbFragment, ULONGLONG cFragmentsAvail, ULONGLONG cFragments,
                    FSALLOCATE *pfsa)
{
    memset(pfsa, 0, sizeof *pfsa);
    if (cbFragment == 0)
        cbFragment = 512;
    ULONG cbSector = sectorSizeOf(cbFragment);
    ULONGLONG cSectorsPerFragment = cbFragment / cbSector;
    ULONGLONG cFragmentsPerUnit = 1;
    if (cFragmentsAvail > 0xFFFFFFFFull) {
        ULONGLONG cLeast = (cFragmentsAvail + 0xFFFFFFFEull) / 0xFFFFFFFFull;
        cFragmentsPerUnit = cLeast;
        for (ULONGLONG k = cLeast; k < cLeast + MAX_UNIT_SEARCH; ++k) {
            if (cFragmentsAvail % k == 0) {
                cFragmentsPerUnit = k;
                break;
            }
        }
    }
    ULONGLONG cSectorUnit = cSectorsPerFragment * cFragmentsPerUnit;
    ULONGLONG cUnitAvail = cFragmentsAvail / cFragmentsPerUnit;
    ULONGLONG cUnit = cFragments / cFragmentsPerUnit;
    if (cSectorUnit > 0xFFFFFFFFull) {
        // Beyond anything a file system holds: report the most there is room for.
        cSectorUnit = 0xFFFFFFFFull;
        cUnitAvail = 0xFFFFFFFFull;
    }
    pfsa->cbSector = (USHORT)cbSector;
    pfsa->cSectorUnit = (ULONG)cSectorUnit;
    pfsa->cUnitAvail = (ULONG)cUnitAvail;
    pfsa->cUnit = cUnit > 0xFFFFFFFFull ? 0xFFFFFFFFu : (ULONG)cUnit;
}

APIRET posixQueryCurrentDisk(ULONG *pdisknum, ULONG *plogical)
{
    if (!pdisknum || !plogical)
        return ERROR_INVALID_PARAMETER;
    *pdisknum = DISK_CURRENT;
    *plogical = 1u << (DISK_CURRENT - 1);
    return NO_ERROR;
}

APIRET posixQueryFSInfo(PCSZ pszDir, ULONG ulInfoLevel, PVOID pBuf, ULONG cbBuf)
{
    if (ulInfoLevel != FSIL_ALLOC || !pBuf || cbBuf < sizeof(FSALLOCATE))
        return ERROR_INVALID_PARAMETER;
    char szDir[CB_POSIXPATH];
    APIRET rc = toPosixPath(pszDir && *pszDir ? pszDir : ".", szDir, sizeof szDir);
    if (rc != NO_ERROR)
        return rc;
    // A directory that is not there yet lies on the file system of its
    // nearest existing parent.
    // The room of the directory itself is kept for the open of a file in
    // it that follows (a piece made right after its room was asked about).
    // The directory held is measured through its descriptor.
    struct statfs sfs;
    BOOL fItself = TRUE;
    int fdHeld = heldDirItself(szDir);
    if (fdHeld >= 0 && fstatfs(fdHeld, &sfs) != 0)
        return rcFromErrno(errno);
    while (fdHeld < 0 && statfs(szDir, &sfs) != 0) {
        if ((errno != ENOENT && errno != ENOTDIR) || !cutToParent(szDir))
            return rcFromErrno(errno);
        fItself = FALSE;
    }
    if (fItself)
        noteRoomMeasured(szDir, sfs);
    else
        dropRoomMeasured();
    FSALLOCATE fsa;
    fillFsAllocate(sfs.f_frsize ? (ULONGLONG)sfs.f_frsize : (ULONGLONG)sfs.f_bsize, (ULONGLONG)sfs.f_bavail,
                   (ULONGLONG)sfs.f_blocks, &fsa);
    memcpy(pBuf, &fsa, sizeof fsa);
    return NO_ERROR;
}
