// Copying the whole file into its pieces.
#pragma once

#include "sys/posix/os2types.h"

BOOL splitFile();
HFILE createPiece(ULONG iPiece, LONGLONG cbSize);
// createPiece with room for cbSize bytes asked for and cbInitial reserved
// at the open (0: none; a stream's last piece is shorter than its room).
HFILE createPieceReserving(ULONG iPiece, LONGLONG cbSize, LONGLONG cbInitial);
