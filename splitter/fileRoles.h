// The files of a run in their roles (inputs it reads, outputs it writes),
// told apart by identity, so that no output ever replaces an input or
// another output: a name, a hard link and a symbolic link to one file are
// the same file. A held log (one that existed before the run) is opened only
// here, once it is known to be none of the other files.
#pragma once

#include "sys/os2types.h"

// Compares every output of the run with every input and every other output:
// by device and inode where the file exists, by directory and last name part
// where it does not exist yet (for a symbolic link that leads nowhere yet,
// those of the name at the end of its chain, which an open would make). The first clash is reported with both roles
// and names, and the result is FALSE (the run ends with 87), before anything
// is created or emptied. A held log is then opened, unless it takes part in
// a clash; a log that cannot be opened gives FALSE as well.
//
// fJob: the job is complete (its pieces are named). Otherwise the run is
// ending early or runs no job: only the log is compared, with the inputs
// known so far, and nothing is reported.
BOOL checkFileRoles(BOOL fJob);

// A stream's piece iPiece, before it is created, against the run's single
// files (the log, the sums file, the batch file): a clash is reported as by
// checkFileRoles and gives FALSE (rs.rc 87). The pieces of a stream are not
// known before it ends, so they are not among checkFileRoles' files.
BOOL checkStreamPiece(ULONG iPiece);

// The size that checkFileRoles(TRUE) found for piece iPiece of a join (its
// look at the name, which the size pass takes in place of a look of its
// own), or -1 where it found none: the piece was missing, or the check made
// no look at it. forgetPieceSizesSeen lets the sizes go.
LONGLONG pieceSizeSeen(ULONG iPiece);
void forgetPieceSizesSeen();
