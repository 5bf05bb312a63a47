// A join into a stream with /K: each piece is read and checked against its
// listed sum before any of its bytes go out, so that a damaged piece never
// reaches the reader (what went into a pipe cannot be taken back).
#pragma once

#include "sys/os2types.h"

// TRUE for a join into a stream with /K: its sums are all taken by the
// checks ahead, none from the copy.
BOOL piecesCheckedAhead();
// Reads cbPiece bytes of piece iPiece (open as hf) from its start, without
// moving its offset, for its sum and the whole file's, and compares its sum
// with the listed one. TRUE where nothing is to be checked (no /K, a join
// into a file). FALSE after a reported failure or difference.
BOOL checkPieceAhead(ULONG iPiece, HFILE hf, LONGLONG cbPiece);
// After the copy of piece iPiece (still open as hf): TRUE when it is the file
// it was at its check, with the same size and modification time; otherwise
// the change is reported as a difference (rs.rc 23). TRUE where nothing is
// checked ahead.
BOOL pieceCopiedAsChecked(ULONG iPiece, HFILE hf);
