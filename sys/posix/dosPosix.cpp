// The table of the real base services, the one the program starts with. Both
// tables are constant-initialised: they hold the services before any code runs.
#include "sys/posix/dosPosix.h"
#include "sys/posix/sysTable.h"

namespace {

constexpr SysTable SYS_POSIX = {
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
    posixScanEnv,
    posixQueryModuleName,
    posixPutMessage,
    posixBeep,
    posixQueryHandleId,
    posixResetBuffer,
    posixResetDirBuffer,
    posixDupHandle,
    posixReadAt,
    posixQueryFullName,
    posixListNames,
};

} // namespace

const SysTable sysPosix = SYS_POSIX;
SysTable sysTable = SYS_POSIX;
