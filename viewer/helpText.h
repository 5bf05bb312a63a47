// Loading a text file into one block with an index of its lines.
#pragma once

#include "sys/os2types.h"

struct HelpText {
    ULONG cLines;
    ULONG iTopLine;
    PCH pchText;
    PSZ *apszLines;
};

// Lines of a NUL-terminated text: 1 + its line ends (CR LF counts once).
ULONG countLines(PCSZ pszText);
PSZ *buildLineIndex(HelpText *pText);
BOOL loadHelpText(PCSZ pszFileName, HelpText *pText);
void releaseHelpText(HelpText *pText);
// Turns the program path in pchPath (CCHMAXPATH bytes) into the name of its
// help file: the extension of the last path component replaced by ".txt".
void helpFileNameFromPath(PCH pchPath);
