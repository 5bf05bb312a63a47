// The command letter, the option dispatch, the simple options and the free
// parameters.
#pragma once

#include "sys/os2types.h"

// Most piece names a join takes from the command line.
static const ULONG MAX_CMDLINE_PIECES = 9999;

BOOL parseCommand(int argc, char **argv);
BOOL parseJoinCommand(PSZ pszCommand);
BOOL parseOption(PSZ pszOption);
BOOL parseBatchOption(PSZ pszOption);
BOOL parseDirOption(PSZ pszOption);
// /K[:sumsfile]: SHA-256 sums of the pieces, written by a split, checked by a join.
BOOL parseSumsOption(PSZ pszOption);
BOOL parsePriorityOption(PSZ pszOption);
BOOL parseConfirmOption(PSZ pszOption);
BOOL addParameter(PSZ pszParameter);

// The values of the options the command line left out that the job needs:
// the buffer size (/B) and, for a split, the pieces' mask (/O). Run after
// the command line is read and before the job is prepared.
BOOL applyOptionDefaults();

