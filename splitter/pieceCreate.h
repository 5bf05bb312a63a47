// The creation of a piece of a split: its message, the key wait under /W,
// the room asked for, and the exclusive create.
#pragma once

#include "sys/os2types.h"

// Piece iPiece with room for cbSize bytes asked for and reserved at its open.
HFILE createPiece(ULONG iPiece, LONGLONG cbSize);
// createPiece with room for cbSize bytes asked for and cbInitial reserved
// at the open (0: none; a stream's last piece is shorter than its room).
HFILE createPieceReserving(ULONG iPiece, LONGLONG cbSize, LONGLONG cbInitial);
