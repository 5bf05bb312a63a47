// Splitting a stream ("-" on a pipe, a socket or a device): its size is
// known only at its end, so the pieces are counted as they are written.
#pragma once

#include "sys/os2types.h"

// Reads the stream's first byte and keeps it for the first piece, so that
// an empty stream is refused before anything is created. FALSE after a
// reported failure or refusal.
BOOL peekStream();

// Copies the stream into pieces of rs.cbPiece bytes, the last holding the
// rest, numbered up to rs.cPieces (the most the mask can number); then the
// count and size are the real ones, the sums and the batch file written.
// FALSE after a reported failure.
BOOL splitStream();
