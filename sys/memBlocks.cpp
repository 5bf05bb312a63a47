// Placeholder until this module is written.
#include "sys/memBlocks.h"

PVOID memAlloc(ULONG)
{
    return nullptr;
}

PVOID memAllocTiled(ULONG)
{
    return nullptr;
}

APIRET memFree(PVOID)
{
    return ERROR_NOT_READY;
}
