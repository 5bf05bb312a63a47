// Placeholder until this module is written.
#include "splitter/freeSpace.h"

LONGLONG queryFreeSpace(PCSZ, ULONG *)
{
    return -1;
}

BOOL ensureFreeSpace(LONGLONG, PCSZ)
{
    return FALSE;
}

BOOL checkSplitSpace()
{
    return FALSE;
}

LONGLONG roundUpToSectors(LONGLONG, ULONG)
{
    return -1;
}
