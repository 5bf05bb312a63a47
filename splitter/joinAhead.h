// A join into a stream with /K: each piece is read and checked against its
// listed sum before any of its bytes go out, so that a damaged piece never
// reaches the reader (what went into a pipe cannot be taken back).
#pragma once

#include "sys/os2types.h"

// Reads cbPiece bytes of piece iPiece (open as hf) from its start, without
// moving its offset, and compares their sum with the listed one. TRUE where
// nothing is to be checked (no /K, a join into a file). FALSE after a
// reported failure or difference.
BOOL checkPieceAhead(ULONG iPiece, HFILE hf, LONGLONG cbPiece);
// Frees the read block of the checks.
void releasePieceAhead();
