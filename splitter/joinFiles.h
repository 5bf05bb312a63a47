// Copying the pieces into the whole file.
#pragma once

#include "sys/os2types.h"

BOOL joinFiles();
BOOL openPiece(ULONG iPiece, LONGLONG *pcbSize, HFILE *phf);
