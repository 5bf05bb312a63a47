// Placeholder until this module is written.
#include "splitter/joinFiles.h"

BOOL joinFiles()
{
    return FALSE;
}

BOOL openPiece(ULONG, LONGLONG *, HFILE *)
{
    return FALSE;
}
