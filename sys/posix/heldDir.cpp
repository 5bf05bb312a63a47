// The one directory held open (DosHoldDir): paths in it are resolved from
// its descriptor, not walked again from their start, and keep leading into
// it while its name is moved or replaced.
#include "sys/posix/dosPosix.h"
#include "sys/posix/errnoCodes.h"
#include "sys/posix/posixPath.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct HeldDir {
    int fd;                        // -1: none held
    char achDir[CB_POSIXPATH];     // its name as held: '/' only, no trailing '/'
    size_t cchDir;
};

HeldDir held = {-1, {0}, 0};

BOOL isHeldName(const char *pchDir, size_t cchDir)
{
    cchDir = lengthWithoutSlash(pchDir, cchDir);
    return held.fd >= 0 && cchDir == held.cchDir && memcmp(pchDir, held.achDir, cchDir) == 0 ? TRUE : FALSE;
}

void letGo()
{
    if (held.fd >= 0)
        close(held.fd);
    held.fd = -1;
    held.cchDir = 0;
    held.achDir[0] = '\0';
}

} // namespace

APIRET posixHoldDir(PCSZ pszDir, FILEID *pfid)
{
    letGo();
    if (!pszDir)
        return NO_ERROR;
    if (!pfid)
        return ERROR_INVALID_PARAMETER;
    char szDir[CB_POSIXPATH];
    APIRET rc = toPosixPath(*pszDir ? pszDir : ".", szDir, sizeof szDir);
    if (rc != NO_ERROR)
        return rc;
    int fd = open(szDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT ? rcForMissing(szDir, ERROR_PATH_NOT_FOUND) : rcFromErrno(errno);
    // Never in the place of a closed standard handle.
    if (fd <= STDERR_FILENO) {
        int fdHigh = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        int errSaved = errno;
        close(fd);
        errno = errSaved;
        if (fdHigh < 0)
            return rcFromErrno(errno);
        fd = fdHigh;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        rc = rcFromErrno(errno);
        close(fd);
        return rc;
    }
    pfid->ullDevice = (ULONGLONG)st.st_dev;
    pfid->ullInode = (ULONGLONG)st.st_ino;
    pfid->cbFile = 0;
    pfid->nsModified = (LONGLONG)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
    held.cchDir = lengthWithoutSlash(szDir, strlen(szDir));
    memcpy(held.achDir, szDir, held.cchDir);
    held.achDir[held.cchDir] = '\0';
    held.fd = fd;
    return NO_ERROR;
}

int heldDirAt(const char *pszPosixPath, const char **ppszRel)
{
    *ppszRel = pszPosixPath;
    if (held.fd < 0)
        return AT_FDCWD;
    const char *pchSlash = strrchr(pszPosixPath, '/');
    const char *pszLeaf = pchSlash ? pchSlash + 1 : pszPosixPath;
    if (!*pszLeaf)
        return AT_FDCWD;   // a path that ends in '/' names a directory by itself
    size_t cchDir;
    const char *pszDir = dirPartOf(pszPosixPath, &cchDir);
    if (!isHeldName(pszDir, cchDir))
        return AT_FDCWD;
    *ppszRel = pszLeaf;
    return held.fd;
}

int heldDirItself(const char *pszPosixDir)
{
    return isHeldName(pszPosixDir, strlen(pszPosixDir)) ? held.fd : -1;
}

BOOL heldDirPathOf(int fdAt, const char *pszRel, char *pszOut, size_t cbOut)
{
    int cch = snprintf(pszOut, cbOut, "/proc/self/fd/%d/%s", fdAt, pszRel);
    return cch > 0 && (size_t)cch < cbOut ? TRUE : FALSE;
}
