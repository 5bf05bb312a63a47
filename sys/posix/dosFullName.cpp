// The full name of an existing path: realpath(3) of its POSIX form.
#include "sys/posix/dosPosix.h"
#include "sys/posix/errnoCodes.h"
#include "sys/posix/posixPath.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>

APIRET posixQueryFullName(PCSZ pszPath, PCH pchFull, ULONG cbFull)
{
    if (!pchFull || cbFull == 0)
        return ERROR_INVALID_PARAMETER;
    pchFull[0] = '\0';
    char szPath[CB_POSIXPATH];
    APIRET rc = toPosixPath(pszPath, szPath, sizeof szPath);
    if (rc != NO_ERROR)
        return rc;
    // A name in the directory held is resolved from its descriptor: where the
    // directory is now.
    const char *pszRel;
    int fdAt = heldDirAt(szPath, &pszRel);
    char szThrough[CB_POSIXPATH + 32];
    const char *pszResolved = szPath[0] ? szPath : ".";
    if (fdAt != AT_FDCWD && heldDirPathOf(fdAt, pszRel, szThrough, sizeof szThrough))
        pszResolved = szThrough;
    char szFull[PATH_MAX];
    if (!realpath(pszResolved, szFull))
        return errno == ENOENT ? rcForMissing(szPath, ERROR_FILE_NOT_FOUND) : rcFromErrno(errno);
    size_t cch = std::strlen(szFull);
    if (cch >= cbFull)
        return ERROR_FILENAME_EXCED_RANGE;
    std::memcpy(pchFull, szFull, cch + 1);
    return NO_ERROR;
}
