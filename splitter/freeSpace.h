// Room on the file system of the pieces.
#pragma once

#include "sys/os2types.h"

LONGLONG queryFreeSpace(PCSZ pszPath, ULONG *pcbSector);
BOOL ensureFreeSpace(LONGLONG cbRequired, PCSZ pszPath);
BOOL checkSplitSpace();
LONGLONG roundUpToSectors(LONGLONG cb, ULONG cbSector);
