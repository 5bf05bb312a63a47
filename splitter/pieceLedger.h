// The pieces of a split as written, so that a piece that another process
// replaced or changed before the verdict (a second split into the same names,
// say) makes the split fail instead of reporting pieces that join to neither
// file.
#pragma once

#include "sys/os2types.h"

// Closes piece iPiece, written to its end. Under /W it is first put on the
// device (its medium may be changed next); otherwise its identity, size and
// modification time are noted. FALSE after a reported failure (rs.rc set).
BOOL closeFinishedPiece(ULONG iPiece, HFILE hf);

// Without /W: TRUE when every piece is still the file noted at its close;
// otherwise the first piece that is not is reported and rs.rc is 32. Where
// the directory of the pieces was held, the name of that directory must
// still lead to it, so that the pieces are where their names say; otherwise
// that is reported (with where the pieces are now) and rs.rc is 32. Under /W
// (whose media are gone by now) TRUE at once.
BOOL piecesAsWritten();

// Without /W: holds the directory of the pieces open (DosHoldDir), so that
// the pieces are made in, and looked at again in, the directory that the
// check of the run's files saw, by its descriptor, however its name is moved
// meanwhile. Nothing is held where it cannot be (the pieces are then made by
// their paths) and under /W, whose media are changed between pieces.
void holdPieceDir();
// Lets the directory of the pieces go.
void releasePieceDir();
