// Paths as the system takes them. The program composes paths with `\` as
// well as `/`; the system knows only `/`.
#pragma once

#include "sys/os2types.h"

// Room for a converted path, terminating NUL included (the system's PATH_MAX).
static const ULONG CB_POSIXPATH = 4096;

// Copies pszPath into pszOut (cbOut bytes) with every `\` turned into `/`.
// A path that does not fit is refused with 206 and never cut; a null path
// is 87. An empty path stays empty.
APIRET toPosixPath(PCSZ pszPath, char *pszOut, ULONG cbOut);

// Cuts the path in place to the directory it lies in: "a/b" -> "a",
// "a" -> ".", "/a" -> "/". FALSE when there is no further parent to go to
// (the path is "/", "." or empty); the path is then left as it is.
BOOL cutToParent(char *pszPath);
