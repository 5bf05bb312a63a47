// The full name of an existing path: realpath(3) of its POSIX form.
#include "sys/posix/dosPosix.h"
#include "sys/posix/errnoCodes.h"
#include "sys/posix/posixPath.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

APIRET posixQueryFullName(PCSZ pszPath, PCH pchFull, ULONG cbFull)
{
    if (!pchFull || cbFull == 0)
        return ERROR_INVALID_PARAMETER;
    pchFull[0] = '\0';
    char szPath[CB_POSIXPATH];
    APIRET rc = toPosixPath(pszPath, szPath, sizeof szPath);
    if (rc != NO_ERROR)
        return rc;
    char szFull[PATH_MAX];
    if (!realpath(szPath[0] ? szPath : ".", szFull))
        return errno == ENOENT ? rcForMissing(szPath, ERROR_FILE_NOT_FOUND) : rcFromErrno(errno);
    size_t cch = std::strlen(szFull);
    if (cch >= cbFull)
        return ERROR_FILENAME_EXCED_RANGE;
    std::memcpy(pchFull, szFull, cch + 1);
    return NO_ERROR;
}
