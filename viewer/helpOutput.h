// The help text for a standard output that is not the console (a pipe, a
// file, a run from cron), or for a terminal that cannot show the viewer (no
// TERM, TERM=dumb): the text goes there as it stands.
#pragma once

#include "sys/os2types.h"

// Copies the program's help file to standard output, byte for byte. TRUE
// when all of it was written or the reader stopped reading; FALSE after a
// report otherwise.
BOOL writeHelpText();

// TRUE when the help goes to standard output as text: it is not the console,
// or the console cannot be drawn on (a terminal that cannot move its cursor).
BOOL helpGoesAsText();
