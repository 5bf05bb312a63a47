// The command letter, the option dispatch, the simple options and the free
// parameters.
#pragma once

#include "sys/posix/os2types.h"

// Most piece names a join takes from the command line.
static const ULONG MAX_CMDLINE_PIECES = 9999;

BOOL parseCommand(int argc, char **argv);
BOOL parseJoinCommand(PSZ pszCommand);
// FALSE when the join command names no whole file (it is the default).
BOOL joinNameGiven();
BOOL parseOption(PSZ pszOption);
BOOL parseBatchOption(PSZ pszOption);
BOOL parseDirOption(PSZ pszOption);
// /K[:sumsfile]: SHA-256 sums of the pieces, written by a split, checked by a join.
BOOL parseSumsOption(PSZ pszOption);
BOOL parsePriorityOption(PSZ pszOption);
BOOL parseConfirmOption(PSZ pszOption);
BOOL addParameter(PSZ pszParameter);

// The value of an option: from its third character, a ':' there skipped.
PSZ optionValue(PSZ pszOption);
