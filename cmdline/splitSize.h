// The count or piece size of the split command, and the decimal reader.
#pragma once

#include "sys/posix/os2types.h"

BOOL parseSplitCommand(PSZ pszCommand);
void setPieceSize(char chNext, ULONGLONG ullDecimal, LONGLONG llNumber, ULONGLONG ullBinary);
LONGLONG parseDecimal64(PCSZ pszText, PCSZ *ppszStop);
