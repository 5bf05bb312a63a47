// Piece-name masks and the names of the pieces.
#pragma once

#include "sys/runState.h"

// The report of a '?' before the last separator of a path (format: the path).
// A literal, so that the formats using it are checked.
#define SZ_WILDCARD_IN_PATH \
    "wildcard characters ('?') are not allowed within the path specification:\r\n(%s)\r\n"

BOOL parsePieceMask(PSZ pszText, PieceMask *pMask);
PSZ findLastSlash(PSZ pszText);
void widenPieceDigits(PieceMask *pMask, ULONG cCount);
// pchBuffer holds CCHMAXPATH bytes.
ULONG makePieceName(PCH pchBuffer, const PieceMask *pMask, ULONG n);
void splitPieceName(PCH pchBuffer, ULONG n);
LONG joinPieceName(PCH pchBuffer, ULONG n, LONG cchDir);

// TRUE when every piece path of the planned split (digits widened) fits in
// CCHMAXPATH bytes; otherwise the job is refused and reported.
BOOL splitNamesFit();
// The same for every piece name of the join.
BOOL joinNamesFit();
