// SHA-256 sums that travel with the pieces (/K): a split writes the sum of
// every piece and of the whole file into a sums file in sha256sum's format;
// a join reads that file first, refuses a set of pieces other than the one
// listed (fewer, more, another order), and checks every piece and the whole
// file. The sums are of the bytes written: each stretch is read back from
// the file it was copied into (a piece of a split, the whole file of a join).
//
// The copy loops call the feeds with every stretch they move and the two
// ends; without /K each of these returns at once.
#pragma once

#include "sys/os2types.h"

// The sums file when /K names none: in the directory of the pieces.
#define SZ_DEFAULT_SUMS_FILE "vum.sha256"

// Names the sums file where /K names none: the default beside the pieces
// (after they are planned and named), so that the check of the run's files
// sees it. FALSE when the name does not fit (reported).
BOOL nameSums();
// A join with /K that names no pieces (no free parameters, no /I, no /F):
// the pieces are the sums file's lines of pieces, in their order, from the
// sums file's directory (or from /D), and a J that names no file creates
// the one the whole file's line names, beside the sums file, where no file
// of that name is yet. Reported.
BOOL sumsNamePieces();
// Split: starts the hashing. Join: reads the sums file and finds every
// piece's sum, before anything is created. Reported.
BOOL prepareSums();

// The most bytes one in-kernel copy may move (0: no limit) where cbStep is
// the progress bar's: under /K small enough that the hashing of one stretch
// runs while the next is copied.
LONGLONG sumsStepBytes(LONGLONG cbStep);
// The open kind (fileOps.h) of a file the copy writes: under /K it can be
// read as well, for the read-back of what was written.
ULONG sumsOpenKind(ULONG ulOpenKind);
// A stretch the system copied into hfTo (the piece of a split, the whole
// file of a join), cb bytes, just before its offset now.
void sumsFeedCopied(HFILE hfTo, ULONG cb);
// A stretch that went through the buffer.
void sumsFeedBuffer(const BYTE *pb, ULONG cb);
// The end of piece iPiece: its sum taken beside the copy, which goes on; a
// join compares every piece sum that is ready. FALSE when the join is to
// stop, or the hashing failed (reported).
BOOL sumsPieceEnd(ULONG iPiece);
// Join into a stream: the cbPiece bytes of piece iPiece (open as hf, its
// offset left where it is) queued to be hashed from its start, for its own
// sum and the whole file's; returns without waiting. The pieces are started
// in their order, each after the one before.
void sumsStartPieceCheck(ULONG iPiece, HFILE hf, LONGLONG cbPiece);
// Waits for the checks started so far and compares their sums with the
// listed ones. FALSE after a reported failure or difference.
BOOL sumsAwaitPieceCheck();
// The end of the job: the sums file written (split), or every piece's sum
// and the whole file's compared (join). Reported.
BOOL sumsJobEnd();

// Ends the hashing and releases the sums; for the clean-up of every run.
void releaseSums();
