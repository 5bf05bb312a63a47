// Where the console's text goes and how its lines end: what messages,
// questions and key waits share below them.
#pragma once

#include "sys/os2types.h"

// Where messages go: standard output, or standard error where standard
// output carries the joined file.
HFILE messageHandle();

// Ends every line of the text with LF alone: the CR of each CR LF is taken
// out, in place. Returns the new length; a NUL-terminated text stays so.
ULONG dropLineEndCRs(PCH pchText, ULONG cchText);
