// Turning the program's paths into paths the system takes, and walking a
// path up to its parent directory.
#include "sys/posix/posixPath.h"

#include <cstring>

APIRET toPosixPath(PCSZ pszPath, char *pszOut, ULONG cbOut)
{
    if (!pszPath || !pszOut || cbOut == 0)
        return ERROR_INVALID_PARAMETER;
    size_t cch = strlen(pszPath);
    if (cch >= cbOut) {
        pszOut[0] = '\0';
        return ERROR_FILENAME_EXCED_RANGE;
    }
    for (size_t i = 0; i < cch; ++i)
        pszOut[i] = pszPath[i] == '\\' ? '/' : pszPath[i];
    pszOut[cch] = '\0';
    return NO_ERROR;
}

// Drops the slashes at the end, but keeps a lone root slash.
static void dropTrailingSlashes(char *pszPath)
{
    size_t cch = strlen(pszPath);
    while (cch > 1 && pszPath[cch - 1] == '/')
        pszPath[--cch] = '\0';
}

BOOL cutToParent(char *pszPath)
{
    dropTrailingSlashes(pszPath);
    if (pszPath[0] == '\0' || strcmp(pszPath, "/") == 0 || strcmp(pszPath, ".") == 0)
        return FALSE;
    char *pchSlash = strrchr(pszPath, '/');
    if (!pchSlash) {
        strcpy(pszPath, ".");
        return TRUE;
    }
    if (pchSlash == pszPath) {
        pszPath[1] = '\0';
        return TRUE;
    }
    *pchSlash = '\0';
    dropTrailingSlashes(pszPath);
    return TRUE;
}

size_t lengthWithoutSlash(const char *psz, size_t cch)
{
    while (cch > 1 && psz[cch - 1] == '/')
        --cch;
    return cch;
}

const char *dirPartOf(const char *pszPath, size_t *pcchDir)
{
    const char *pchSlash = strrchr(pszPath, '/');
    if (!pchSlash) {
        *pcchDir = 1;
        return ".";
    }
    *pcchDir = pchSlash == pszPath ? 1 : lengthWithoutSlash(pszPath, (size_t)(pchSlash - pszPath));
    return pszPath;
}
