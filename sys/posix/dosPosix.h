// The real base services on POSIX, the entries of `sysPosix`. The program
// calls them through the Dos* functions of sys/dosCalls.h and
// sys/vioCalls.h, never directly.
#pragma once

#include "sys/dosCalls.h"

#include <cstddef>

#define SYS_CALL(name, tag, params, args) APIRET posix##name params;
#include "sys/sysCallList.h"
#undef SYS_CALL

// Whether a new file of cbFile bytes on a file system of type fType (statfs
// f_type) is reserved at its open: where it is large enough and the file
// system gains by it. Either way the open first measures the free room.
BOOL reservationPays(ULONGLONG fType, LONGLONG cbFile);

// Whether a copy of cb bytes from offset offFrom of a source of cbSource
// bytes to offset offTo can share extents on a file system of cbBlock-byte
// blocks: both offsets on a block, and the length too unless it reaches the
// source's end. FALSE for a block size of 0 or less.
BOOL copyCanShareExtents(LONGLONG cbBlock, LONGLONG offFrom, LONGLONG offTo, LONGLONG cb, LONGLONG cbSource);

// Tells the copy the file system of hf, a file just opened (statfs f_type
// and f_bsize), so that it need not look; forgotten when hf is closed.
void copyNoteTarget(HFILE hf, ULONGLONG fType, LONGLONG cbBlock);
void copyForgetHandle(HFILE hf);
// Tells the copy that hf, just opened, is at offset 0; and that any offset
// may have moved (a read, a write, a move through a pipe, a duplicate).
void copyNoteOpened(HFILE hf);
void copyForgetOffsets();

// Gives back what the files open with a reservation hold past their size
// (the bytes not written); their sizes stay. Safe in a signal handler.
void giveBackReservations();
// From now on, SIGINT, SIGTERM, SIGHUP and SIGQUIT give back the
// reservations and the terminal before they end the process (unless the
// process was started with them ignored).
void catchSignalsThatEnd();

// The bytes the process can still map: the smaller of the system's
// available memory and what RLIMIT_AS leaves, at most 0xFFFFFFFF.
ULONG availableMemory();

// Fills the allocation record from a file system's fragment size, free
// fragments (for unprivileged users) and total fragments, so that
// cbSector x cSectorUnit x cUnitAvail equals the free bytes, or comes as
// close to them from below as the field widths allow.
void fillFsAllocate(ULONGLONG cbFragment, ULONGLONG cFragmentsAvail, ULONGLONG cFragments,
                    FSALLOCATE *pfsa);

// Writes all cb bytes to hf (putMessage.cpp); EINTR is retried.
APIRET writeAll(HFILE hf, const char *pch, ULONG cb);

// Message lines to standard output held for one write (heldMessages.cpp).
// holdMessage: TRUE where the message was taken (standard output is a file
// and the lines come quickly); FALSE: nothing was taken, the caller writes
// it after writeHeldMessages. writeHeldMessages: writes what is held and
// gives the result of that write (NO_ERROR where nothing was held); it is
// also what an ending signal calls.
BOOL holdMessage(const char *pch, ULONG cb);
APIRET writeHeldMessages();

// The room of a directory's file system, as its query saw it.
struct ROOMSEEN {
    ULONGLONG fType;   // statfs f_type
    BOOL fSized;       // the file system tells its size (f_blocks not 0)
    LONGLONG cbFree;   // bytes an unprivileged writer may still use
    LONGLONG cbBlock;  // statfs f_bsize
};

// The query of a directory's free room notes what it saw (roomMeasured.cpp);
// the next open takes it, once, where the file lies in that very directory,
// instead of measuring again. Any other open, or a file elsewhere, drops it.
struct statfs;
// The room a file system has for an unprivileged writer, in bytes.
LONGLONG freeBytesOf(const struct statfs &sfs);
// What a file system's statfs tells of its room.
ROOMSEEN roomOf(const struct statfs &sfs);
void noteRoomMeasured(const char *pszPosixDir, const struct statfs &sfs);
BOOL takeRoomMeasured(const char *pszPosixFile, ROOMSEEN *pRoom);
void dropRoomMeasured();

// The directory held by DosHoldDir (heldDir.cpp). heldDirAt: the descriptor
// to resolve pszPosixPath from, with *ppszRel the rest of the path: the held
// directory's descriptor and the last part where the path lies in it,
// otherwise AT_FDCWD and the whole path. heldDirItself: the held
// directory's descriptor where pszPosixDir names it, -1 otherwise.
// heldDirPathOf: the path through /proc that leads to pszRel from fdAt (for
// the calls that take no descriptor); FALSE where it does not fit.
int heldDirAt(const char *pszPosixPath, const char **ppszRel);
int heldDirItself(const char *pszPosixDir);
BOOL heldDirPathOf(int fdAt, const char *pszRel, char *pszOut, size_t cbOut);
