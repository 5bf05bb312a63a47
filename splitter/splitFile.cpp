// Placeholder until this module is written.
#include "splitter/splitFile.h"

BOOL splitFile()
{
    return FALSE;
}

HFILE createPiece(ULONG, LONGLONG)
{
    return HFILE_NONE;
}
