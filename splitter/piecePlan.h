// Deriving the piece count from the piece size and the other way round.
#pragma once

#include "sys/os2types.h"

BOOL sizePiecesFromCount();
BOOL countPiecesFromSize();
// A stream's pieces: every one rs.cbPiece bytes but the last, their count
// known only at the end; rs.cPieces becomes the most the split mask can
// number (at most 99999), without widening it.
BOOL planStreamPieces();
// Size of the last piece of the planned split.
LONGLONG lastPieceSize();
