// The help text for a standard output that is not the console (a pipe, a
// file, a run from cron): the text goes there as it stands.
#pragma once

#include "sys/posix/os2types.h"

// Copies the program's help file to standard output, byte for byte. TRUE
// when all of it was written or the reader stopped reading; FALSE after a
// report otherwise.
BOOL writeHelpText();
