// The one seam between the program and the system's base services. The Dos*
// calls of sys/posix/dosCalls.h, and the message output and beep of
// sys/posix/vioCalls.h, go through `sysTable`; it starts as `sysPosix`, the
// real services, set when the program is loaded. A test swaps single entries
// (see tests/support/sysDouble.h) to make a call fail, return a short count
// or report chosen free space.
#pragma once

#include "sys/posix/dosCalls.h"

struct SysTable {
    APIRET (*pfnOpenL)(PCSZ, HFILE *, ULONG *, LONGLONG, ULONG, ULONG, ULONG, PVOID);
    APIRET (*pfnClose)(HFILE);
    APIRET (*pfnRead)(HFILE, PVOID, ULONG, ULONG *);
    APIRET (*pfnWrite)(HFILE, const void *, ULONG, ULONG *);
    APIRET (*pfnQueryPathInfo)(PCSZ, ULONG, PVOID, ULONG);
    APIRET (*pfnQueryFileInfo)(HFILE, ULONG, PVOID, ULONG);
    APIRET (*pfnAllocMem)(PVOID *, ULONG, ULONG);
    APIRET (*pfnFreeMem)(PVOID);
    APIRET (*pfnQuerySysInfo)(ULONG, ULONG, PVOID, ULONG);
    APIRET (*pfnQueryCurrentDisk)(ULONG *, ULONG *);
    APIRET (*pfnQueryFSInfo)(PCSZ, ULONG, PVOID, ULONG);
    APIRET (*pfnSetPriority)(ULONG, ULONG, LONG, ULONG);
    APIRET (*pfnQueryFileId)(PCSZ, FILEID *);
    APIRET (*pfnCopyRange)(HFILE, HFILE, ULONG, ULONG *, ULONG *);
    APIRET (*pfnScanEnv)(PCSZ, PCSZ *);
    APIRET (*pfnQueryModuleName)(ULONG, ULONG, PCH);
    APIRET (*pfnPutMessage)(HFILE, ULONG, const char *);
    APIRET (*pfnBeep)(ULONG, ULONG);
    APIRET (*pfnQueryHandleId)(HFILE, FILEID *);
    APIRET (*pfnResetBuffer)(HFILE);
    APIRET (*pfnResetDirBuffer)(PCSZ);
    APIRET (*pfnDupHandle)(HFILE, HFILE *);
    APIRET (*pfnReadAt)(HFILE, LONGLONG, PVOID, ULONG, ULONG *);
    APIRET (*pfnQueryFullName)(PCSZ, PCH, ULONG);
    APIRET (*pfnListNames)(PCSZ, BOOL (*)(PVOID, PCSZ), PVOID);
};

// The services the program calls now.
extern SysTable sysTable;

// The real services on POSIX.
extern const SysTable sysPosix;
