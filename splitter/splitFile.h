// Copying the whole file into its pieces.
#pragma once

#include "sys/posix/os2types.h"

BOOL splitFile();
HFILE createPiece(ULONG iPiece, LONGLONG cbSize);
// After a split that succeeded: where the name of the piece after the last
// one exists (an older split into more pieces), one line says so, on the
// console and in the log. The verdict stays.
void noteOlderPieces();
// createPiece with room for cbSize bytes asked for and cbInitial reserved
// at the open (0: none; a stream's last piece is shorter than its room).
HFILE createPieceReserving(ULONG iPiece, LONGLONG cbSize, LONGLONG cbInitial);
