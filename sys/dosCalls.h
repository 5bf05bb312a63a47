// The base services of the system (files, memory, system values, environment,
// priority, module name, free space) as the program calls them, with the
// records and constants they take. Each call of the list
// sys/sysCallList.h goes through the table `sysTable`
// (sys/sysTable.h), so that a test can replace any of them; the real
// services are written on POSIX in sys/posix/dos*.cpp.
#pragma once

#include "sys/os2types.h"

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

// The identity of a file (device and inode), so that two names of one file
// can be told apart from two files, with its size (0 for a directory, as its
// file status gives) and modification time (nanoseconds since the epoch), so
// that a file replaced or changed since can be told from the one written,
// and the time of its last change of any kind, which the system sets at
// every write and nobody can set back. Not services of the original system.
struct FILEID {
    ULONGLONG ullDevice;
    ULONGLONG ullInode;
    LONGLONG cbFile;
    LONGLONG nsModified;
    LONGLONG nsChanged;
};

// Gives an open file the execute bits that the umask allows. Not a service of
// the original system, which has no such bits; called directly, not through
// the service table.
APIRET DosSetExecutable(HFILE hf);

// DosCopyRange's answer where the system cannot copy between two files.
const APIRET ERROR_NOT_SUPPORTED = 50;

// DosListNames' answer where the caller stopped it.
const APIRET ERROR_MORE_DATA = 234;

// The current directory without its leading slash, into pch (*pcb bytes);
// ERROR_BUFFER_OVERFLOW (111), with *pcb the bytes needed, when it does not
// fit. There are no drives: ulDrive is not looked at. Called directly, not
// through the service table.
APIRET DosQueryCurrentDir(ULONG ulDrive, PCH pch, ULONG *pcb);

// Called once at the start of the process: a message to a closed pipe is
// lost and the run goes on, and a write over the file size limit fails with
// an error that is reported, instead of either ending the process.
void ignoreWriteSignals();

// The reason of a failure with code rc in the system's own words, into pch
// (cb bytes, always ended with a NUL): the system's text for the error
// number behind the last failure that gave rc (that failure is then
// forgotten), otherwise the text of the error number the code stands for.
// Not a service of the original system; called directly, not through the
// service table.
void DosQueryErrorReason(APIRET rc, PCH pch, ULONG cb);

// What a handle is, as DosQueryHType tells it: a regular file, a pipe or
// socket (also a FIFO), a terminal, another device (a block or character
// device: read as a stream), or a directory. Not the original system's
// values past HANDTYPE_PIPE.
enum : ULONG {
    HANDTYPE_FILE = 0,
    HANDTYPE_DEVICE = 1,
    HANDTYPE_PIPE = 2,
    HANDTYPE_TERMINAL = 3,
    HANDTYPE_DIRECTORY = 4,
};

// The services of the table, declared from their one list.
#define SYS_CALL(name, tag, params, args) APIRET Dos##name params;
#include "sys/sysCallList.h"
#undef SYS_CALL
