// A join into a stream with /K: each piece is read and checked against its
// listed sum before any of its bytes go out, so that a damaged piece never
// reaches the reader (what went into a pipe cannot be taken back). The next
// piece is opened and its check begun while the one before is copied.
#pragma once

#include "sys/os2types.h"

// TRUE for a join into a stream with /K: its sums are all taken by the
// checks ahead, none from the copy.
BOOL piecesCheckedAhead();
// Opens piece iPiece while the one before it is copied, and starts its
// check: *phf and *pcbPiece (its measured size) are set. FALSE, with nothing
// reported and nothing left open, where the piece is to be opened at its
// turn: under /W (a medium may be changed before it), past the last piece,
// or where the open or a look at the file fails (it is reported there).
BOOL openPieceAhead(ULONG iPiece, HFILE *phf, LONGLONG *pcbPiece);
// At the turn of piece iPiece (open as hf), before any of its bytes go out:
// the cbPiece bytes from its start hashed for its sum and the whole file's
// (where openPieceAhead has not started that), and its sum compared with the
// listed one; a piece changed since its check began is reported as in
// pieceCopiedAsChecked. TRUE where nothing is to be checked (no /K, a join
// into a file). FALSE after a reported failure or difference.
BOOL checkPieceAhead(ULONG iPiece, HFILE hf, LONGLONG cbPiece);
// Closes piece iPiece, opened ahead (hf), where the join stops before its
// turn; its queued check is dropped with the hashing.
void dropPieceAhead(ULONG iPiece, HFILE hf);
// After the copy of piece iPiece (still open as hf): TRUE when it is the file
// it was at its check, with the same size and times of change; otherwise
// the change is reported as a difference (rs.rc 23). TRUE where nothing is
// checked ahead.
BOOL pieceCopiedAsChecked(ULONG iPiece, HFILE hf);
