// The room of a directory, measured by the query of free space, handed to
// the open of a file in that directory that follows it, so that a file whose
// room was just asked about is not measured a second time.
#include "sys/posix/dosPosix.h"
#include "sys/posix/posixPath.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/vfs.h>

namespace {

struct RoomMeasured {
    BOOL fHeld;
    char achDir[CB_POSIXPATH];   // as queried, without a trailing '/'
    ROOMSEEN room;
};

RoomMeasured measured;

} // namespace

LONGLONG freeBytesOf(const struct statfs &sfs)
{
    ULONGLONG cbUnit = sfs.f_frsize ? (ULONGLONG)sfs.f_frsize : (ULONGLONG)sfs.f_bsize;
    ULONGLONG cUnits = (ULONGLONG)sfs.f_bavail;
    if (cbUnit != 0 && cUnits > (ULONGLONG)INT64_MAX / cbUnit)
        return INT64_MAX;
    return (LONGLONG)(cbUnit * cUnits);
}

ROOMSEEN roomOf(const struct statfs &sfs)
{
    return {(ULONGLONG)sfs.f_type, sfs.f_blocks != 0 ? TRUE : FALSE, freeBytesOf(sfs), (LONGLONG)sfs.f_bsize};
}

void noteRoomMeasured(const char *pszPosixDir, const struct statfs &sfs)
{
    size_t cch = lengthWithoutSlash(pszPosixDir, strlen(pszPosixDir));
    measured.fHeld = FALSE;
    if (cch == 0 || cch >= sizeof measured.achDir)
        return;
    memcpy(measured.achDir, pszPosixDir, cch);
    measured.achDir[cch] = '\0';
    measured.room = roomOf(sfs);
    measured.fHeld = TRUE;
}

BOOL takeRoomMeasured(const char *pszPosixFile, ROOMSEEN *pRoom)
{
    if (!measured.fHeld)
        return FALSE;
    measured.fHeld = FALSE;
    size_t cchDir;
    const char *pszDir = dirPartOf(pszPosixFile, &cchDir);
    if (cchDir != strlen(measured.achDir) || memcmp(pszDir, measured.achDir, cchDir) != 0)
        return FALSE;
    *pRoom = measured.room;
    return TRUE;
}

void dropRoomMeasured()
{
    measured.fHeld = FALSE;
}
