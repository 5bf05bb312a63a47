// Placeholder until this module is written.
#include "splitter/piecePlan.h"

BOOL sizePiecesFromCount()
{
    return FALSE;
}

BOOL countPiecesFromSize()
{
    return FALSE;
}

LONGLONG lastPieceSize()
{
    return -1;
}
