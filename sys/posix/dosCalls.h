// The base services of the system (files, memory, system values, environment,
// priority, module name, free space) as the program calls them. Each call goes
// through the table `sysTable` (sys/posix/sysTable.h), so that a test can
// replace any of them; the real services are written on POSIX in
// sys/posix/dos*.cpp.
#pragma once

#include "sys/posix/os2types.h"

// DosOpenL open flags: what to do when the file exists (low nibble) and
// when it is new (high nibble).
enum : ULONG {
    OPEN_ACTION_FAIL_IF_EXISTS = 0x0000,
    OPEN_ACTION_OPEN_IF_EXISTS = 0x0001,
    OPEN_ACTION_REPLACE_IF_EXISTS = 0x0002,
    OPEN_ACTION_EXISTS_MASK = 0x000F,
    OPEN_ACTION_FAIL_IF_NEW = 0x0000,
    OPEN_ACTION_CREATE_IF_NEW = 0x0010,
    OPEN_ACTION_NEW_MASK = 0x00F0,
};

// DosOpenL open mode: access and sharing.
enum : ULONG {
    OPEN_ACCESS_READONLY = 0x0000,
    OPEN_ACCESS_WRITEONLY = 0x0001,
    OPEN_ACCESS_READWRITE = 0x0002,
    OPEN_ACCESS_MASK = 0x0007,
    OPEN_SHARE_DENYREADWRITE = 0x0010,
    OPEN_SHARE_DENYWRITE = 0x0020,
};

// Information levels.
static const ULONG FIL_STANDARDL = 11;
static const ULONG FSIL_ALLOC = 1;

// File status at level FIL_STANDARDL.
struct FILESTATUS3L {
    USHORT fdateCreation, ftimeCreation;
    USHORT fdateLastAccess, ftimeLastAccess;
    USHORT fdateLastWrite, ftimeLastWrite;
    LONGLONG cbFile;       // logical size
    LONGLONG cbFileAlloc;  // allocated size
    ULONG attrFile;
};

// File system allocation at level FSIL_ALLOC.
struct FSALLOCATE {
    ULONG idFileSystem;
    ULONG cSectorUnit;     // sectors per allocation unit
    ULONG cUnit;           // allocation units in all
    ULONG cUnitAvail;      // free allocation units
    USHORT cbSector;       // bytes per sector
};

// DosAllocMem flags.
enum : ULONG {
    PAG_READ = 0x0001,
    PAG_WRITE = 0x0002,
    PAG_COMMIT = 0x0010,
    OBJ_TILE = 0x0040,
    OBJ_ANY = 0x0400,
};

// DosQuerySysInfo indices.
enum : ULONG {
    QSV_MAXPRMEM = 20,
    QSV_MAXHPRMEM = 27,
    QSV_VIRTUALADDRESSLIMIT = 30,
};

// DosSetPriority scope and classes.
enum : ULONG {
    PRTYS_PROCESS = 0,
    PRTYC_IDLETIME = 1,
    PRTYC_FOREGROUNDSERVER = 4,
};

// Files. Handles are file descriptors. Every `\` of a path becomes `/`.
APIRET DosOpenL(PCSZ pszFileName, HFILE *phf, ULONG *pulAction, LONGLONG cbFile,
                ULONG ulAttribute, ULONG fsOpenFlags, ULONG fsOpenMode, PVOID peaop2);
APIRET DosClose(HFILE hf);
APIRET DosRead(HFILE hf, PVOID pBuffer, ULONG cbRead, ULONG *pcbActual);
APIRET DosWrite(HFILE hf, const void *pBuffer, ULONG cbWrite, ULONG *pcbActual);
APIRET DosQueryPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf);
APIRET DosQueryFileInfo(HFILE hf, ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf);

// Memory.
APIRET DosAllocMem(PVOID *ppb, ULONG cb, ULONG flag);
APIRET DosFreeMem(PVOID pb);
APIRET DosQuerySysInfo(ULONG iStart, ULONG iLast, PVOID pBuf, ULONG cbBuf);

// Free space. There are no drives: the query names the directory whose file
// system is meant (null: the current directory). A directory that does not
// exist yet counts for its nearest existing parent.
APIRET DosQueryCurrentDisk(ULONG *pdisknum, ULONG *plogical);
APIRET DosQueryFSInfo(PCSZ pszDir, ULONG ulInfoLevel, PVOID pBuf, ULONG cbBuf);

// The identity of a file (device and inode), so that two names of one file
// can be told apart from two files, with its size and modification time
// (nanoseconds since the epoch), so that a file replaced or changed since can
// be told from the one written. Not services of the original system.
struct FILEID {
    ULONGLONG ullDevice;
    ULONGLONG ullInode;
    LONGLONG cbFile;
    LONGLONG nsModified;
};
APIRET DosQueryFileId(PCSZ pszPathName, FILEID *pfid);
APIRET DosQueryHandleId(HFILE hf, FILEID *pfid);

// Puts the data written through hf on its device (fdatasync).
APIRET DosResetBuffer(HFILE hf);
// Puts the directory entry of a file on its device: the directory that holds
// the name is synced. Not a service of the original system.
APIRET DosResetDirBuffer(PCSZ pszFileName);

// Gives an open file the execute bits that the umask allows. Not a service of
// the original system, which has no such bits; called directly, not through
// the service table.
APIRET DosSetExecutable(HFILE hf);

// Moves up to cb bytes from hfFrom to hfTo inside the system, at both files'
// offsets, which advance by the bytes moved. Not a service of the original
// system. NO_ERROR with *pcbRead == *pcbWritten: moved, fewer than cb at the
// source's end (or where the system stopped early; a caller repeats). NO_ERROR
// with *pcbWritten < *pcbRead: the target filled after *pcbWritten bytes, a
// short write. ERROR_READ_FAULT: the read side failed. Any other code is the
// write side's, as DosWrite gives it (112 for a full disk), with *pcbRead the
// bytes a read would have given. ERROR_NOT_SUPPORTED: the system cannot copy
// between these files; nothing was moved, and reading and writing go on from
// the same offsets.
const APIRET ERROR_NOT_SUPPORTED = 50;
APIRET DosCopyRange(HFILE hfFrom, HFILE hfTo, ULONG cb, ULONG *pcbRead, ULONG *pcbWritten);

// A second handle of the open file hf, in *phfNew: the same file and offset,
// closed on its own with DosClose.
APIRET DosDupHandle(HFILE hf, HFILE *phfNew);

// Reads up to cb bytes at offset ib of hf without moving its offset, so that
// a second thread can read back what another one copies. Not a service of
// the original system. Fewer bytes only at the file's end.
APIRET DosReadAt(HFILE hf, LONGLONG ib, PVOID pBuffer, ULONG cb, ULONG *pcbActual);

// The full name of an existing path, every link and "." or ".." resolved, in
// pchFull (cbFull bytes). Not a service of the original system.
APIRET DosQueryFullName(PCSZ pszPath, PCH pchFull, ULONG cbFull);

// Every name in the directory pszDir ("" or "." the current one), "." and
// ".." left out, given to pfnName one at a time in no set order, until it
// returns FALSE (the result is then ERROR_MORE_DATA). Not a service of the
// original system: one read of the directory in place of a look at each name.
const APIRET ERROR_MORE_DATA = 234;
APIRET DosListNames(PCSZ pszDir, BOOL (*pfnName)(PVOID pv, PCSZ pszName), PVOID pv);

// Environment, priority, the program's own path.
APIRET DosScanEnv(PCSZ pszName, PCSZ *ppszValue);
APIRET DosSetPriority(ULONG ulScope, ULONG ulClass, LONG lDelta, ULONG pid);
APIRET DosQueryModuleName(ULONG hmod, ULONG cbName, PCH pch);

// The current directory without its leading slash, into pch (*pcb bytes);
// ERROR_BUFFER_OVERFLOW (111), with *pcb the bytes needed, when it does not
// fit. There are no drives: ulDrive is not looked at. Called directly, not
// through the service table.
APIRET DosQueryCurrentDir(ULONG ulDrive, PCH pch, ULONG *pcb);

// Called once at the start of the process: a message to a closed pipe is
// lost and the run goes on, and a write over the file size limit fails with
// an error that is reported, instead of either ending the process.
void ignoreWriteSignals();
