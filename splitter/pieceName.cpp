// Placeholder until this module is written.
#include "splitter/pieceName.h"

BOOL parsePieceMask(PSZ, PieceMask *)
{
    return FALSE;
}

PSZ findLastSlash(PSZ)
{
    return nullptr;
}

void widenPieceDigits(PieceMask *, ULONG)
{
    
}

ULONG makePieceName(PCH, const PieceMask *, ULONG)
{
    return 0;
}

void splitPieceName(PCH, ULONG)
{
    
}

LONG joinPieceName(PCH, ULONG, LONG)
{
    return -1;
}
