// Loading a text file into one block with an index of its lines.
#pragma once

#include "sys/os2types.h"

// A loaded text: the file's bytes and one NUL in pchText, every line break
// overwritten by NUL, and apszLines[0..cLines-1] pointing at the line starts.
struct HelpText {
    ULONG cLines;
    ULONG iTopLine;
    PCH pchText;
    PSZ *apszLines;
};

// The largest text loadHelpText takes: its block (size + 1) and its index
// (one pointer a line, at most size + 1 lines) both stay countable in 32 bits.
static const ULONG CB_HELPTEXT_MAX = 0x1FFFFFFEu;

// Lines of a NUL-terminated text: 1 + its line ends (CR LF counts once).
ULONG countLines(PCSZ pszText);
// Counts the lines of pText->pchText, allocates and fills the index, sets
// iTopLine to 0 and cuts the text at its line breaks. Null (reported) when the
// index cannot be allocated.
PSZ *buildLineIndex(HelpText *pText);
// Loads the named text, or the program's own help file when pszFileName is
// null. TRUE when loaded and indexed; FALSE after a report, with nothing held.
BOOL loadHelpText(PCSZ pszFileName, HelpText *pText);
// Frees what pText holds; an empty HelpText is left as it is.
void releaseHelpText(HelpText *pText);
// Turns the program path in pchPath (CCHMAXPATH bytes) into the name of its
// help file: the extension of the last path component replaced by ".txt".
// FALSE, with the path unchanged, when the name would not fit the buffer.
BOOL helpFileNameFromPath(PCH pchPath);
// The program's own path with ".txt" for its extension, in achName
// (CCHMAXPATH bytes); when no such file is there but the installed help text
// (vum.txt in the data directory the build was configured for) is, its name. FALSE after a report when the path cannot be had or
// the name does not fit; achName then holds a defined string all the same.
BOOL deriveHelpFileName(PCH achName);
