// The table of the real base services, the one the program starts with. Both
// tables are constant-initialised: they hold the services before any code runs.
#include "sys/posix/dosPosix.h"
#include "sys/sysTable.h"

namespace {

constexpr SysTable SYS_POSIX = {
#define SYS_CALL(name, tag, params, args) posix##name,
#include "sys/sysCallList.h"
#undef SYS_CALL
};

} // namespace

const SysTable sysPosix = SYS_POSIX;
SysTable sysTable = SYS_POSIX;
