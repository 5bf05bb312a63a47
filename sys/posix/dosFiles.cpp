// Files on POSIX: opening with sharing rules and an initial size, reading
// and writing whole counts, sizes and identities of files.
//
// Sharing among vum processes is flock(2), taken without waiting: read
// access takes a shared lock, write access an exclusive one. flock belongs to
// the open file description, so two opens in one process exclude each other
// just as two processes do.
#include "sys/posix/dosPosix.h"
#include "sys/posix/errnoCodes.h"
#include "sys/posix/posixPath.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

static_assert(sizeof(off_t) == 8, "file sizes and offsets must be 64-bit");

namespace {

// What the open did, in *pulAction.
enum : ULONG {
    FILE_EXISTED = 1,
    FILE_CREATED = 2,
    FILE_TRUNCATED = 3,
};

// File attributes in FILESTATUS3L.
enum : ULONG {
    FILE_READONLY = 0x01,
    FILE_DIRECTORY = 0x10,
};

const APIRET ERROR_FILE_EXISTS = 80;

void closeQuietly(int fd)
{
    int errSaved = errno;
    copyForgetHandle(fd);
    close(fd);
    errno = errSaved;
}

// A file never takes the place of a closed standard handle: messages to
// standard output or error would otherwise land in it.
int aboveStandardHandles(int fd)
{
    if (fd > STDERR_FILENO)
        return fd;
    int fdHigh = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    closeQuietly(fd);
    return fdHigh;
}

// The files reserved past their size at their open, with the bytes reserved,
// so that what was not written is given back: at their close, at exit, and
// on a signal that ends the process (whose handler reads the slots).
const int C_RESERVED_MAX = 8;
volatile sig_atomic_t afdReserved[C_RESERVED_MAX];   // descriptor + 1; 0: a free slot
LONGLONG acbReserved[C_RESERVED_MAX];

// Frees the blocks of fd past its size where it holds fewer bytes than were
// reserved; the size stays the bytes written. Only system calls that a
// signal handler may make. A hole is punched past the size where the file
// system keeps such blocks that way; setting the size again frees every
// block past it where the file system does not (ext4 punches nothing past
// the size). A finished file is not touched, so that its time stays.
void giveBackPast(int fd, LONGLONG cbReserved)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || (LONGLONG)st.st_size >= cbReserved)
        return;
    int errSaved = errno;
    if (fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, st.st_size, (off_t)cbReserved - st.st_size) != 0) {
        // Not every file system punches; the size set again frees the rest.
    }
    if (ftruncate(fd, st.st_size) != 0) {
        // Nothing more can be given back.
    }
    errno = errSaved;
}

void giveBackAtExit()
{
    giveBackReservations();
}

// Notes a reservation of cbFile bytes made for fd. From the first one on,
// the signals that end the process and its exit give back what is left.
void noteReservation(int fd, LONGLONG cbFile)
{
    static BOOL fCaught = FALSE;
    if (!fCaught) {
        fCaught = TRUE;
        std::atexit(giveBackAtExit);
        catchSignalsThatEnd();
    }
    for (int i = 0; i < C_RESERVED_MAX; ++i)
        if (afdReserved[i] == 0) {
            acbReserved[i] = cbFile;
            afdReserved[i] = fd + 1;
            return;
        }
}

// At the close of fd: what its reservation holds past its size is given back.
void dropReservation(int fd)
{
    for (int i = 0; i < C_RESERVED_MAX; ++i)
        if (afdReserved[i] == fd + 1) {
            giveBackPast(fd, acbReserved[i]);
            afdReserved[i] = 0;
        }
}

// Empties a freshly locked file (unless it was just made, empty) and makes
// sure that cbFile bytes have room, without changing its size: the size is
// always the bytes really written, so a job cut short leaves a visibly short
// file, never a tail of zeros. The free room is measured first, so that a
// file that cannot fit fails the open with a full disk without taking the
// disk's last blocks even for a moment; where a reservation pays
// (reservationPays), the bytes are then reserved. Where the file system can
// neither be measured nor reserve, the writes meet a full disk themselves.
// Where the reservation cannot be had, the file is emptied again, so that a
// refused reservation keeps no blocks.
//
// pRoom: the room of the file's directory as its query saw it a moment ago
// (takeRoomMeasured), or null to measure it here.
APIRET giveInitialSize(int fd, LONGLONG cbFile, BOOL fEmpty, const ROOMSEEN *pRoom)
{
    if (!fEmpty && ftruncate(fd, 0) != 0)
        return rcFromErrno(errno);
    if (cbFile == 0)
        return NO_ERROR;
    // A file system that tells no size (f_blocks 0) cannot be measured.
    ROOMSEEN room;
    struct statfs sfs;
    if (pRoom)
        room = *pRoom;
    else if (fstatfs(fd, &sfs) == 0)
        room = roomOf(sfs);
    else
        room = {0, FALSE, 0, 0};
    if (room.cbBlock > 0)
        copyNoteTarget(fd, room.fType, room.cbBlock);
    if (room.fSized) {
        if (room.cbFree < cbFile)
            return ERROR_DISK_FULL;
        if (!reservationPays(room.fType, cbFile))
            return NO_ERROR;
    }
    int r;
    do
        r = fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, (off_t)cbFile);
    while (r != 0 && errno == EINTR);
    if (r == 0)
        noteReservation(fd, cbFile);
    if (r == 0 || errno == EOPNOTSUPP || errno == ENOSYS)
        return NO_ERROR;
    APIRET rc = rcFromErrno(errno);
    if (ftruncate(fd, 0) != 0) {
        // Nothing more can be given back.
    }
    return rc;
}

// Packs a time into the date and time words of a file status.
void packTime(time_t t, USHORT *pfdate, USHORT *pftime)
{
    struct tm tmLocal;
    if (!localtime_r(&t, &tmLocal) || tmLocal.tm_year < 80) {
        *pfdate = 0;
        *pftime = 0;
        return;
    }
    int cYears = tmLocal.tm_year - 80;
    if (cYears > 127)
        cYears = 127;
    *pfdate = (USHORT)(tmLocal.tm_mday | ((tmLocal.tm_mon + 1) << 5) | (cYears << 9));
    *pftime = (USHORT)(tmLocal.tm_sec / 2 | (tmLocal.tm_min << 5) | (tmLocal.tm_hour << 11));
}

void fillStatus(const struct stat &st, PVOID pInfoBuf)
{
    FILESTATUS3L fs;
    memset(&fs, 0, sizeof fs);
    packTime(st.st_mtime, &fs.fdateCreation, &fs.ftimeCreation);
    packTime(st.st_atime, &fs.fdateLastAccess, &fs.ftimeLastAccess);
    packTime(st.st_mtime, &fs.fdateLastWrite, &fs.ftimeLastWrite);
    if (S_ISDIR(st.st_mode)) {
        fs.attrFile = FILE_DIRECTORY;
    } else {
        fs.cbFile = (LONGLONG)st.st_size;
        fs.cbFileAlloc = (LONGLONG)st.st_blocks * 512;
    }
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        fs.attrFile |= FILE_READONLY;
    memcpy(pInfoBuf, &fs, sizeof fs);
}

APIRET checkStatusRequest(ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf)
{
    if (ulInfoLevel != FIL_STANDARDL || !pInfoBuf || cbInfoBuf < sizeof(FILESTATUS3L))
        return ERROR_INVALID_PARAMETER;
    return NO_ERROR;
}

// What the open of a read handle found, kept for the first query of that
// handle, so that a file opened and measured is looked at once. Every open
// and the close of that handle drop it.
int fdLookedAt = -1;
struct stat stLookedAt;

} // namespace

void giveBackReservations()
{
    for (int i = 0; i < C_RESERVED_MAX; ++i) {
        int fd = afdReserved[i] - 1;
        if (fd >= 0)
            giveBackPast(fd, acbReserved[i]);
    }
}

BOOL reservationPays(ULONGLONG fType, LONGLONG cbFile)
{
    // Below this a reservation costs more than the allocation it spares
    // the writes (measured on ext4: pieces of 64 KiB and 1 MiB are made
    // faster without it, pieces of 8 MiB and more with it).
    const LONGLONG CB_RESERVE_LEAST = 4 << 20;
    if (cbFile < CB_RESERVE_LEAST)
        return FALSE;
    switch (fType) {
    case TMPFS_MAGIC:        // the reservation zeroes pages that the copy then fills
    case BTRFS_SUPER_MAGIC:  // blocks reserved are given back where the copy shares extents
    case XFS_SUPER_MAGIC:
        return FALSE;
    default:
        return TRUE;
    }
}

namespace {

// What an open asks for, read from its open flags and mode.
struct OpenAsked {
    int oflAccess;   // O_RDONLY, O_WRONLY or O_RDWR
    ULONG fExists;   // OPEN_ACTION_*_IF_EXISTS
    ULONG fNew;      // OPEN_ACTION_CREATE_IF_NEW, or 0: fail if new
};

// A file once open: its descriptor, what the open did, and what is known of it.
struct Opened {
    int fd = -1;
    ULONG ulAction = FILE_EXISTED;
    BOOL fMadeEmpty = FALSE;   // made here with O_EXCL: an empty regular file
    BOOL fRoomSeen = FALSE;    // the room of its directory was measured just before
    ROOMSEEN roomSeen = {};
};

APIRET readOpenAsked(ULONG fsOpenFlags, ULONG fsOpenMode, LONGLONG cbFile, OpenAsked *pAsked)
{
    pAsked->fExists = fsOpenFlags & OPEN_ACTION_EXISTS_MASK;
    pAsked->fNew = fsOpenFlags & OPEN_ACTION_NEW_MASK;
    if ((fsOpenFlags & ~0xFFu) || pAsked->fExists > OPEN_ACTION_REPLACE_IF_EXISTS
        || (pAsked->fNew != 0 && pAsked->fNew != OPEN_ACTION_CREATE_IF_NEW)
        || (pAsked->fExists == 0 && pAsked->fNew == 0) || cbFile < 0)
        return ERROR_INVALID_PARAMETER;
    switch (fsOpenMode & OPEN_ACCESS_MASK) {
    case OPEN_ACCESS_READONLY:
        pAsked->oflAccess = O_RDONLY;
        return NO_ERROR;
    case OPEN_ACCESS_WRITEONLY:
        pAsked->oflAccess = O_WRONLY;
        return NO_ERROR;
    case OPEN_ACCESS_READWRITE:
        pAsked->oflAccess = O_RDWR;
        return NO_ERROR;
    default:
        return ERROR_INVALID_PARAMETER;
    }
}

// Every open is O_NONBLOCK, so that a FIFO or a device never holds the open
// up: what is not a regular file is refused once it is open. (On a regular
// file the flag changes nothing.)
int openFlagsOf(const OpenAsked &asked)
{
    return asked.oflAccess | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
}

// The kinds that open an existing file only: one open of it as it is.
APIRET openExisting(const char *pszPath, const OpenAsked &asked, Opened *pOpened)
{
    const char *pszRel;
    int fdAt = heldDirAt(pszPath, &pszRel);
    pOpened->fd = openat(fdAt, pszRel, openFlagsOf(asked));
    if (pOpened->fd >= 0)
        return NO_ERROR;
    if (errno == ENXIO)
        return rcNoted(ENXIO, ERROR_ACCESS_DENIED);  // a FIFO without a reader, a device without its unit
    if (errno != ENOENT)
        return rcFromErrno(errno);
    return rcForMissing(pszPath, ERROR_OPEN_FAILED);
}

// The kinds that create: a new file is made with O_EXCL first, so that it
// takes one call; where one exists, it is opened as it is, so that the
// action is known. Another process may create or remove the file in
// between; a few rounds settle that.
APIRET openCreating(const char *pszPath, const OpenAsked &asked, Opened *pOpened)
{
    const int oflOpen = openFlagsOf(asked);
    const char *pszRel;
    int fdAt = heldDirAt(pszPath, &pszRel);
    for (int iRound = 0; iRound < 4; ++iRound) {
        pOpened->fd = openat(fdAt, pszRel, oflOpen | O_CREAT | O_EXCL, 0666);
        if (pOpened->fd >= 0) {
            pOpened->ulAction = FILE_CREATED;
            pOpened->fMadeEmpty = TRUE;
            return NO_ERROR;
        }
        if (errno != EEXIST)
            return rcFromErrno(errno);
        if (asked.fExists == OPEN_ACTION_FAIL_IF_EXISTS)
            return ERROR_FILE_EXISTS;
        pOpened->fd = openat(fdAt, pszRel, oflOpen);
        if (pOpened->fd >= 0) {
            pOpened->ulAction = FILE_EXISTED;
            return NO_ERROR;
        }
        if (errno == ENXIO)
            return rcNoted(ENXIO, ERROR_ACCESS_DENIED);
        if (errno != ENOENT)
            return rcFromErrno(errno);
        // Present for O_EXCL, missing for the plain open: a symbolic link
        // whose target does not exist. The file is made where it points, as
        // a redirection of the shell makes it.
        struct stat stLink;
        if (fstatat(fdAt, pszRel, &stLink, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(stLink.st_mode)) {
            pOpened->fRoomSeen = FALSE;   // the file lies where the link points
            pOpened->fd = openat(fdAt, pszRel, oflOpen | O_CREAT, 0666);
            if (pOpened->fd >= 0) {
                pOpened->ulAction = FILE_CREATED;
                return NO_ERROR;
            }
            return errno == ENOENT ? ERROR_PATH_NOT_FOUND : rcFromErrno(errno);
        }
    }
    return ERROR_SHARING_VIOLATION;
}

// What every open does with the descriptor it got: moved above the standard
// handles, looked at (a file made here needs no look: it is a new, empty,
// regular file), refused where it is not a regular file (a directory, as on
// OS/2; a FIFO, socket or device, which could block a read or a write for
// ever or take no reservation) before its lock or size is touched, locked
// shared for reading and exclusive for writing, and given its initial size
// where it is created or replaced. The descriptor is closed on a failure.
APIRET settleOpened(const OpenAsked &asked, LONGLONG cbFile, Opened *pOpened, struct stat *pst)
{
    int fd = aboveStandardHandles(pOpened->fd);
    if (fd < 0)
        return rcFromErrno(errno);
    pOpened->fd = fd;
    APIRET rc = NO_ERROR;
    if (!pOpened->fMadeEmpty && fstat(fd, pst) != 0)
        rc = rcFromErrno(errno);
    else if (!pOpened->fMadeEmpty && !S_ISREG(pst->st_mode))
        rc = ERROR_ACCESS_DENIED;
    else if (flock(fd, (asked.oflAccess == O_RDONLY ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0)
        rc = errno == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : rcFromErrno(errno);
    else if (pOpened->ulAction == FILE_CREATED || asked.fExists == OPEN_ACTION_REPLACE_IF_EXISTS) {
        rc = giveInitialSize(fd, cbFile, pOpened->fMadeEmpty,
                             pOpened->fRoomSeen ? &pOpened->roomSeen : nullptr);
        if (rc == NO_ERROR && pOpened->ulAction == FILE_EXISTED)
            pOpened->ulAction = FILE_TRUNCATED;
    }
    if (rc != NO_ERROR)
        closeQuietly(fd);
    return rc;
}

} // namespace

APIRET posixOpenL(PCSZ pszFileName, HFILE *phf, ULONG *pulAction, LONGLONG cbFile,
                  ULONG ulAttribute, ULONG fsOpenFlags, ULONG fsOpenMode, PVOID peaop2)
{
    (void)ulAttribute;
    (void)peaop2;
    if (!phf)
        return ERROR_INVALID_PARAMETER;
    *phf = HFILE_NONE;
    fdLookedAt = -1;
    if (pulAction)
        *pulAction = 0;
    char szPath[CB_POSIXPATH];
    APIRET rc = toPosixPath(pszFileName, szPath, sizeof szPath);
    // The room of its directory, where it was asked about just before.
    Opened opened;
    opened.fRoomSeen = rc == NO_ERROR ? takeRoomMeasured(szPath, &opened.roomSeen) : FALSE;
    dropRoomMeasured();
    if (rc != NO_ERROR)
        return rc;

    OpenAsked asked;
    rc = readOpenAsked(fsOpenFlags, fsOpenMode, cbFile, &asked);
    if (rc == NO_ERROR)
        rc = asked.fNew ? openCreating(szPath, asked, &opened) : openExisting(szPath, asked, &opened);
    struct stat st;
    if (rc == NO_ERROR)
        rc = settleOpened(asked, cbFile, &opened, &st);
    if (rc != NO_ERROR)
        return rc;
    if (asked.oflAccess == O_RDONLY) {
        fdLookedAt = opened.fd;
        stLookedAt = st;
    }
    copyNoteOpened(opened.fd);
    *phf = opened.fd;
    if (pulAction)
        *pulAction = opened.ulAction;
    return NO_ERROR;
}

APIRET posixClose(HFILE hf)
{
    if (hf < 0)
        return ERROR_INVALID_HANDLE;
    if (hf == fdLookedAt)
        fdLookedAt = -1;
    copyForgetHandle(hf);
    dropReservation(hf);
    // On Linux the descriptor is gone even when close reports EINTR.
    if (close(hf) != 0 && errno != EINTR)
        return rcFromErrno(errno);
    return NO_ERROR;
}

APIRET posixRead(HFILE hf, PVOID pBuffer, ULONG cbRead, ULONG *pcbActual)
{
    if (!pcbActual || (!pBuffer && cbRead > 0))
        return ERROR_INVALID_PARAMETER;
    *pcbActual = 0;
    copyForgetOffsets();
    ULONG cbDone = 0;
    while (cbDone < cbRead) {
        ssize_t cb = read(hf, (char *)pBuffer + cbDone, cbRead - cbDone);
        if (cb > 0) {
            cbDone += (ULONG)cb;
        } else if (cb == 0) {
            break;
        } else if (errno != EINTR) {
            *pcbActual = cbDone;
            return errno == EIO ? rcNoted(EIO, ERROR_READ_FAULT) : rcFromErrno(errno);
        }
    }
    *pcbActual = cbDone;
    return NO_ERROR;
}

APIRET posixWrite(HFILE hf, const void *pBuffer, ULONG cbWrite, ULONG *pcbActual)
{
    if (!pcbActual || (!pBuffer && cbWrite > 0))
        return ERROR_INVALID_PARAMETER;
    *pcbActual = 0;
    copyForgetOffsets();
    ULONG cbDone = 0;
    while (cbDone < cbWrite) {
        ssize_t cb = write(hf, (const char *)pBuffer + cbDone, cbWrite - cbDone);
        if (cb > 0) {
            cbDone += (ULONG)cb;
            continue;
        }
        if (cb < 0 && errno == EINTR)
            continue;
        // A write that stores nothing without an error would repeat for
        // ever; it is a full medium as well.
        APIRET rc = cb == 0 ? ERROR_DISK_FULL : rcFromErrno(errno);
        *pcbActual = cbDone;
        if (rc == ERROR_DISK_FULL && cbDone > 0)
            return NO_ERROR;
        return rc;
    }
    *pcbActual = cbDone;
    return NO_ERROR;
}

APIRET posixQueryPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf)
{
    APIRET rc = checkStatusRequest(ulInfoLevel, pInfoBuf, cbInfoBuf);
    if (rc != NO_ERROR)
        return rc;
    char szPath[CB_POSIXPATH];
    rc = toPosixPath(pszPathName, szPath, sizeof szPath);
    if (rc != NO_ERROR)
        return rc;
    struct stat st;
    const char *pszRel;
    int fdAt = heldDirAt(szPath, &pszRel);
    if (fstatat(fdAt, pszRel, &st, 0) != 0)
        return errno == ENOENT ? rcForMissing(szPath, ERROR_FILE_NOT_FOUND) : rcFromErrno(errno);
    fillStatus(st, pInfoBuf);
    return NO_ERROR;
}

APIRET posixQueryFileInfo(HFILE hf, ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf)
{
    APIRET rc = checkStatusRequest(ulInfoLevel, pInfoBuf, cbInfoBuf);
    if (rc != NO_ERROR)
        return rc;
    if (hf >= 0 && hf == fdLookedAt) {
        fdLookedAt = -1;
        fillStatus(stLookedAt, pInfoBuf);
        return NO_ERROR;
    }
    struct stat st;
    if (fstat(hf, &st) != 0)
        return rcFromErrno(errno);
    fillStatus(st, pInfoBuf);
    return NO_ERROR;
}

namespace {

void fillFileId(const struct stat &st, FILEID *pfid)
{
    pfid->ullDevice = (ULONGLONG)st.st_dev;
    pfid->ullInode = (ULONGLONG)st.st_ino;
    pfid->cbFile = S_ISDIR(st.st_mode) ? 0 : (LONGLONG)st.st_size;   // as a file status tells it
    pfid->nsModified = (LONGLONG)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
    pfid->nsChanged = (LONGLONG)st.st_ctim.tv_sec * 1000000000 + st.st_ctim.tv_nsec;
}

// A flush that the file does not support (EINVAL) has nothing to put on the
// device; any other failure is the file's write failure.
APIRET rcOfSync(int r)
{
    if (r == 0 || errno == EINVAL)
        return NO_ERROR;
    return rcFromErrno(errno);
}

} // namespace

APIRET posixQueryFileId(PCSZ pszPathName, FILEID *pfid)
{
    if (!pfid)
        return ERROR_INVALID_PARAMETER;
    char szPath[CB_POSIXPATH];
    APIRET rc = toPosixPath(pszPathName, szPath, sizeof szPath);
    if (rc != NO_ERROR)
        return rc;
    struct stat st;
    const char *pszRel;
    int fdAt = heldDirAt(szPath, &pszRel);
    if (fstatat(fdAt, pszRel, &st, 0) != 0)
        return errno == ENOENT ? rcForMissing(szPath, ERROR_FILE_NOT_FOUND) : rcFromErrno(errno);
    fillFileId(st, pfid);
    return NO_ERROR;
}

APIRET posixQueryHandleId(HFILE hf, FILEID *pfid)
{
    if (!pfid)
        return ERROR_INVALID_PARAMETER;
    struct stat st;
    if (fstat(hf, &st) != 0)
        return rcFromErrno(errno);
    fillFileId(st, pfid);
    return NO_ERROR;
}

APIRET posixResetBuffer(HFILE hf)
{
    int r;
    do
        r = fdatasync(hf);
    while (r != 0 && errno == EINTR);
    return rcOfSync(r);
}

APIRET posixResetDirBuffer(PCSZ pszFileName)
{
    char szPath[CB_POSIXPATH];
    APIRET rc = toPosixPath(pszFileName, szPath, sizeof szPath);
    if (rc != NO_ERROR)
        return rc;
    // The directory held is synced through its descriptor. Otherwise it is
    // what stands before the last '/': the root for a name right under it,
    // the current directory for a name without one.
    const char *pszRel;
    int fdHeld = heldDirAt(szPath, &pszRel);
    if (fdHeld != AT_FDCWD) {
        int r;
        do
            r = fsync(fdHeld);
        while (r != 0 && errno == EINTR);
        return rcOfSync(r);
    }
    char *pchSlash = strrchr(szPath, '/');
    if (!pchSlash)
        snprintf(szPath, sizeof szPath, "%s", ".");
    else
        pchSlash[pchSlash == szPath ? 1 : 0] = '\0';
    int fd = open(szPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return rcFromErrno(errno);
    int r;
    do
        r = fsync(fd);
    while (r != 0 && errno == EINTR);
    rc = rcOfSync(r);
    closeQuietly(fd);
    return rc;
}
