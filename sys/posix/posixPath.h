// Paths as the system takes them. The program composes paths with `\` as
// well as `/`; the system knows only `/`.
#pragma once

#include "sys/os2types.h"

#include <cstddef>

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

// The length of a directory's name without its trailing '/'s ("/" stays).
size_t lengthWithoutSlash(const char *psz, size_t cch);

// The directory a path lies in, as a part of it: what stands before its last
// '/' (without the '/'s that end it; "/" for a name right under the root),
// or "." for a name without a '/'; *pcchDir is its length.
const char *dirPartOf(const char *pszPath, size_t *pcchDir);
