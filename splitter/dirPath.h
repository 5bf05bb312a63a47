// The directory of a file, and one directory seen from another with every
// link, "." and ".." resolved as the system resolves them.
#pragma once

#include "sys/os2types.h"

// Room for a resolved full name, and for one directory seen from another
// (each step up is three bytes).
const ULONG CB_FULLNAME = 4096;
const ULONG CB_RELDIR = 3 * CB_FULLNAME;

// The last part of pszPath, after its last separator.
PSZ baseName(PSZ pszPath);

// The directory part of pszFile into pchDir (cbDir bytes): "." for a name
// without a separator, "/" for one right under the root. FALSE when it does
// not fit.
BOOL dirOfFile(PCSZ pszFile, PCH pchDir, ULONG cbDir);

// The directory pszTo as seen from the directory pszFrom, both existing:
// "" when they are the same, otherwise a path ending in '/', into pchRel
// (CB_RELDIR bytes). FALSE with rs.rc set and *ppszFailed the directory that
// could not be resolved.
BOOL dirFromDir(PCSZ pszFrom, PCSZ pszTo, PCH pchRel, PCSZ *ppszFailed);
