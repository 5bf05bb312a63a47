// Placeholder until this module is written.
#include "sys/fileOps.h"

HFILE fileOpen(PCSZ, ULONG, LONGLONG)
{
    return HFILE_NONE;
}

BOOL fileClose(HFILE)
{
    return FALSE;
}

LONG fileRead(HFILE, PVOID, ULONG)
{
    return -1;
}

ULONG fileWrite(HFILE, const void *, ULONG)
{
    return 0;
}

LONGLONG fileSizeByName(PCSZ)
{
    return -1;
}

LONGLONG fileSizeByHandle(HFILE)
{
    return -1;
}
