// The one seam between the program and the system's base services. The Dos*
// calls of the list sys/sysCallList.h go through `sysTable`, one field
// a call; it starts as `sysPosix`, the
// real services, set when the program is loaded. A test swaps single entries
// (see tests/support/sysDouble.h) to make a call fail, return a short count
// or report chosen free space.
#pragma once

#include "sys/dosCalls.h"

struct SysTable {
#define SYS_CALL(name, tag, params, args) APIRET(*pfn##name) params;
#include "sys/sysCallList.h"
#undef SYS_CALL
};

// The services the program calls now.
extern SysTable sysTable;

// The real services on POSIX.
extern const SysTable sysPosix;
