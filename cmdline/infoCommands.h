// The two commands that only tell about the program: --help (a short usage
// summary) and --version. Both write plain text to standard output.
#pragma once

#include "sys/posix/os2types.h"

// TRUE when pszCommand is --help or --version: its text has been written and
// rs.rc says whether that worked. FALSE, with nothing done, for any other.
BOOL runInfoCommand(PCSZ pszCommand);
