// The table of the real base services, the one the program starts with.
#include "sys/posix/dosPosix.h"
#include "sys/posix/sysTable.h"

const SysTable sysPosix = {
    posixOpenL,
    posixClose,
    posixRead,
    posixWrite,
    posixQueryPathInfo,
    posixQueryFileInfo,
    posixAllocMem,
    posixFreeMem,
    posixQuerySysInfo,
    posixQueryCurrentDisk,
    posixQueryFSInfo,
    posixSetPriority,
    posixQueryFileId,
    posixCopyRange,
    posixDupHandle,
    posixReadAt,
    posixQueryFullName,
};
