// Deriving the piece count from the piece size and the other way round.
#pragma once

#include "sys/posix/os2types.h"

BOOL sizePiecesFromCount();
BOOL countPiecesFromSize();
// Size of the last piece of the planned split.
LONGLONG lastPieceSize();
