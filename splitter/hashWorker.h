// Two threads that hash what a split or a join moves, beside the copy: one
// the current piece, one the whole file. A stretch that the system copied
// between two files is read back, from the page cache where it just went,
// through a handle of the worker's own; a stretch in the buffer is hashed
// where it is. Nothing is reported from the threads: a failure is kept and
// handed over at the next end of a piece or of the whole file.
#pragma once

#include "sys/posix/os2types.h"
#include "sys/sha256.h"

// Starts both threads with their digests and read-back buffers; a failure
// is reported. FALSE: no worker. Without fWhole the whole file's digest is
// not wanted and its thread hashes nothing.
BOOL hashStart(BOOL fWhole);
// Ends the threads (whatever is queued is dropped) and releases everything.
void hashStop();

// cb bytes copied out of hf from offset ib on: to be read back and hashed.
// Queued; the caller goes on while they are hashed.
void hashFeedFile(HFILE hf, LONGLONG ib, ULONG cb);
// cb bytes at pb: hashed before this returns, so the buffer may change then.
void hashFeedBuffer(const BYTE *pb, ULONG cb);

// What went wrong while hashing: rc is 0 when nothing did; fShort tells a
// file that gave fewer bytes than were copied out of it.
struct HashFault {
    APIRET rc;
    BOOL fShort;
};

// Waits until everything fed is hashed and gives the digest of what was fed
// since the last piece end; the next piece starts. FALSE with *pFault set
// when a read-back failed (or has failed since the last end).
BOOL hashPieceEnd(BYTE abDigest[CB_SHA256], HashFault *pFault);
// The same for everything fed since the start.
BOOL hashWholeEnd(BYTE abDigest[CB_SHA256], HashFault *pFault);
