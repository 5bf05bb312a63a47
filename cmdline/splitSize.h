// The count or piece size of the split command, and the decimal reader.
#pragma once

#include "sys/os2types.h"

BOOL parseSplitCommand(PSZ pszCommand);
void setPieceSize(char chNext, ULONGLONG ullDecimal, LONGLONG llNumber, ULONGLONG ullBinary);
// The value modulo 2^64, read as signed; *pfWrapped (when given) tells
// whether the digits stood for 2^64 or more.
LONGLONG parseDecimal64(PCSZ pszText, PCSZ *ppszStop, BOOL *pfWrapped = nullptr);
