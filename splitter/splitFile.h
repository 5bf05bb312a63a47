// Copying the whole file into its pieces.
#pragma once

#include "sys/posix/os2types.h"

BOOL splitFile();
HFILE createPiece(ULONG iPiece, LONGLONG cbSize);
