// The text of a sums file: one line per file, "<64 hex digits>  <name>" and
// LF, as sha256sum writes and checks it. A name holding a backslash, CR or
// LF is written escaped (the line starts with a backslash, and the three
// are written \\, \r and \n), as sha256sum does.
#pragma once

#include "sys/os2types.h"
#include "sys/sha256.h"

// One line as read: its name (unescaped, a string inside the text) and sum.
struct SumLine {
    PSZ pszName;
    BYTE abSum[CB_SHA256];
};

// The line for the file pszDir + pszName (pszDir empty or ending in '/'),
// written at pchOut unless that is null. Returns the line's length.
ULONG sumsLine(PCH pchOut, const BYTE abSum[CB_SHA256], PCSZ pszDir, PCSZ pszName);

// The most lines a text of cchText bytes can hold (for the size of aLines).
ULONG sumsLineRoom(PCSZ pchText, ULONG cchText);

// Cuts the text (cchText bytes, a NUL after them) into its lines in place,
// into aLines. Empty lines are passed over, and a CR before a line's LF is
// taken as part of the line end. FALSE at the first line that is not a sum
// line (a NUL byte in the text is one), its number from 1 in *piBadLine.
BOOL parseSums(PCH pchText, ULONG cchText, SumLine *aLines, ULONG *pcLines, ULONG *piBadLine);
