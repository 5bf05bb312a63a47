// Memory blocks from the system's memory manager, reported on failure.
#pragma once

#include "sys/os2types.h"

PVOID memAlloc(ULONG cb);
PVOID memAllocTiled(ULONG cb);
APIRET memFree(PVOID pb);
