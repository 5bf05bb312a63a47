// The text of a symbolic link: readlinkat(2) of its POSIX form.
#include "sys/posix/dosPosix.h"
#include "sys/posix/errnoCodes.h"
#include "sys/posix/posixPath.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

// Translates the path, reads the link from the held directory's descriptor where it lies there,
// and gives its text NUL-terminated, without following it.
APIRET posixQueryLinkTarget(PCSZ pszPath, PCH pchTarget, ULONG cbTarget)
{
    if (!pchTarget || cbTarget == 0)
        return ERROR_INVALID_PARAMETER;
    pchTarget[0] = '\0';
    char szPath[CB_POSIXPATH];
    APIRET rc = toPosixPath(pszPath, szPath, sizeof szPath);
    if (rc != NO_ERROR)
        return rc;
    const char *pszRel;
    int fdAt = heldDirAt(szPath, &pszRel);
    ssize_t cch = readlinkat(fdAt, pszRel, pchTarget, cbTarget);
    if (cch < 0)
        return errno == ENOENT ? rcForMissing(szPath, ERROR_FILE_NOT_FOUND) : rcFromErrno(errno);
    // readlinkat cuts a long text silently and adds no NUL, so a full buffer counts as too small:
    // with cbTarget 8, 7 bytes fit and 8 are refused.
    if ((size_t)cch >= cbTarget) {
        pchTarget[0] = '\0';
        return ERROR_FILENAME_EXCED_RANGE;
    }
    pchTarget[cch] = '\0';
    return NO_ERROR;
}
