// Return codes of the base services from the errno of a failed system call.
#pragma once

#include "sys/os2types.h"

// The code for `err` after a failed call (ENOENT counts as a missing
// directory part; a caller that knows better refines it).
APIRET rcFromErrno(int err);

// Returns rc, the code chosen for errno err, and keeps err as the reason of
// that failure (DosQueryErrorReason); rcFromErrno does this for its own.
APIRET rcNoted(int err, APIRET rc);

// The code for a path that the system reported missing (ENOENT):
// rcIfParentExists when the directory the path would lie in exists, so that
// only the last name is missing; path not found (3) otherwise.
APIRET rcForMissing(const char *pszPosixPath, APIRET rcIfParentExists);
