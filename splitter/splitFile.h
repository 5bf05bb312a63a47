// Copying the whole file into its pieces.
#pragma once

#include "sys/os2types.h"

BOOL splitFile();
// After a split that succeeded: where the name of the piece after the last
// one exists (an older split into more pieces), one line says so, on the
// console and in the log. The verdict stays.
void noteOlderPieces();
