// Piece-name masks and the names of the pieces.
#pragma once

#include "frame/runState.h"

BOOL parsePieceMask(PSZ pszText, PieceMask *pMask);
PSZ findLastSlash(PSZ pszText);
void widenPieceDigits(PieceMask *pMask, ULONG cCount);
// pchBuffer holds CCHMAXPATH bytes.
ULONG makePieceName(PCH pchBuffer, const PieceMask *pMask, ULONG n);
void splitPieceName(PCH pchBuffer, ULONG n);
LONG joinPieceName(PCH pchBuffer, ULONG n, LONG cchDir);
