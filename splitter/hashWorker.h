// Three threads that hash what a split or a join writes, beside the copy: one
// reads back, one hashes the current piece, one the whole file. A stretch
// that the system copied into a file is read back, from the page cache where
// it just went, through a handle of the worker's own; a stretch in the buffer
// is hashed where it is. The end of a piece is a mark in the same stream:
// the piece thread takes the piece's digest itself, and the copy goes on
// without waiting. A small stretch, or a piece end, met while the threads
// are idle is hashed on the caller's thread: no thread is woken for a few
// bytes; small stretches queued one after the other go to the threads many
// at a time, once they make a chunk's worth. Nothing is reported from the threads: a failure is kept and handed
// over when the caller asks.
#pragma once

#include "sys/os2types.h"
#include "sys/sha256.h"

// Starts the threads with their digests and read-back buffers; a failure is
// reported. FALSE: no worker. The digest of piece k (from 1, at most
// cPieces) goes to pbPieceDigests + (k - 1) * CB_SHA256 at its end. Without
// fWhole the whole file's digest is not wanted and nothing is fed to it.
BOOL hashStart(BOOL fWhole, PBYTE pbPieceDigests, ULONG cPieces);
// Ends the threads (whatever is queued is dropped) and releases everything.
void hashStop();

// cb bytes written into hf from offset ib on: to be read back and hashed.
// Queued; the caller goes on while they are hashed, and may close hf.
void hashFeedFile(HFILE hf, LONGLONG ib, ULONG cb);
// cb bytes at pb: hashed before this returns, so the buffer may change then.
void hashFeedBuffer(const BYTE *pb, ULONG cb);

// The end of piece iPiece: its digest is taken once everything fed before
// it is hashed, and a new piece starts. With fFileDone the file last fed
// gets no more stretches: its read-back handle is closed after its last one.
void hashPieceEnd(ULONG iPiece, BOOL fFileDone);
// The pieces whose digests are taken so far: 1..the number returned. With
// fWait everything fed is hashed first.
ULONG hashPiecesDone(BOOL fWait);

// What went wrong while hashing: rc is 0 when nothing did; fShort tells a
// file that gave fewer bytes than were written into it; iPiece is the piece
// that was being read back.
struct HashFault {
    APIRET rc;
    BOOL fShort;
    ULONG iPiece;
};

// FALSE with *pFault set when a read-back or a digest has failed so far;
// then every digest is spoilt. Does not wait.
BOOL hashFaultless(HashFault *pFault);
// Waits until everything fed is hashed and gives the digest of everything
// fed since the start. FALSE with *pFault set on any failure so far.
BOOL hashWholeEnd(BYTE abDigest[CB_SHA256], HashFault *pFault);
