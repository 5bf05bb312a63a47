// The directory of a file, and one directory seen from another, resolved.
#include "splitter/dirPath.h"

#include "sys/runState.h"
#include "splitter/pieceName.h"
#include "sys/dosCalls.h"

#include <cstdio>
#include <cstring>

PSZ baseName(PSZ pszPath)
{
    PSZ pszSlash = findLastSlash(pszPath);
    return pszSlash ? pszSlash + 1 : pszPath;
}

BOOL dirOfFile(PCSZ pszFile, PCH pchDir, ULONG cbDir)
{
    int cch = std::snprintf(pchDir, cbDir, "%s", pszFile);
    if (cch < 0 || (ULONG)cch >= cbDir)
        return FALSE;
    PSZ pszSlash = findLastSlash(pchDir);
    if (!pszSlash)
        std::snprintf(pchDir, cbDir, ".");
    else
        pszSlash[pszSlash == pchDir ? 1 : 0] = '\0';
    return TRUE;
}

BOOL dirFromDir(PCSZ pszFrom, PCSZ pszTo, PCH pchRel, PCSZ *ppszFailed)
{
    PCSZ apszDir[2] = {pszFrom, pszTo};
    char aachFull[2][CB_FULLNAME + 1];
    for (int i = 0; i < 2; ++i) {
        rs.rc = DosQueryFullName(apszDir[i], aachFull[i], CB_FULLNAME);
        if (rs.rc != NO_ERROR) {
            *ppszFailed = apszDir[i];
            return FALSE;
        }
        if (std::strcmp(aachFull[i], "/") != 0)
            std::strcat(aachFull[i], "/");
    }
    // The last separator up to which both are the same, then a step up for
    // every further directory of pszFrom's.
    PCSZ pszFull = aachFull[0], pszToFull = aachFull[1];
    size_t iCommon = 0;
    for (size_t i = 0; pszFull[i] && pszFull[i] == pszToFull[i]; ++i)
        if (pszFull[i] == '/')
            iCommon = i + 1;
    // At most half the bytes of a full name are separators: the steps up
    // and the rest of the other name always fit.
    ULONG cch = 0;
    for (PCSZ psz = pszFull + iCommon; *psz; ++psz)
        if (*psz == '/' && cch + 3 < CB_RELDIR) {
            std::memcpy(pchRel + cch, "../", 3);
            cch += 3;
        }
    std::snprintf(pchRel + cch, CB_RELDIR - cch, "%s", pszToFull + iCommon);
    return TRUE;
}
