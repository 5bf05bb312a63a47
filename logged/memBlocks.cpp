// Memory blocks straight from the system's memory manager; a failed
// allocation is reported here, so callers only test for null.
#include "logged/memBlocks.h"

#include "console/messages.h"
#include "sys/runState.h"
#include "sys/dosCalls.h"

namespace {

const ULONG FLAGS_BLOCK = PAG_READ | PAG_WRITE | PAG_COMMIT;

PVOID allocBlock(ULONG cb, ULONG flag)
{
    PVOID pb = nullptr;
    APIRET rc = DosAllocMem(&pb, cb, flag);
    rs.rc = rc;
    if (rc == NO_ERROR)
        return pb;
    showError(SE_STOP, SE_USAGE, "allocation of %u bytes failed (DosAllocMem returned %d)", cb, (int)rc);
    return nullptr;
}

} // namespace

PVOID memAlloc(ULONG cb)
{
    return allocBlock(cb, (rs.flRun & RS_HIGHMEM) ? FLAGS_BLOCK | OBJ_ANY : FLAGS_BLOCK);
}

PVOID memAllocTiled(ULONG cb)
{
    return allocBlock(cb, FLAGS_BLOCK | OBJ_TILE);
}

APIRET memFree(PVOID pb)
{
    return DosFreeMem(pb);
}
