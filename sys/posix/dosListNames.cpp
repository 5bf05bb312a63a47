// The names of a directory, read in one pass (getdents64 through readdir).
#include "sys/posix/dosPosix.h"
#include "sys/posix/errnoCodes.h"
#include "sys/posix/posixPath.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

APIRET posixListNames(PCSZ pszDir, BOOL (*pfnName)(PVOID pv, PCSZ pszName), PVOID pv)
{
    if (!pszDir || !pfnName)
        return ERROR_INVALID_PARAMETER;
    char szDir[CB_POSIXPATH];
    APIRET rc = toPosixPath(*pszDir ? pszDir : ".", szDir, sizeof szDir);
    if (rc != NO_ERROR)
        return rc;
    // The directory held is read through a new open of its own descriptor,
    // so that the read starts at its first name.
    int fdHeld = heldDirItself(szDir);
    int fd = fdHeld >= 0 ? openat(fdHeld, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK)
                         : open(szDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT ? ERROR_PATH_NOT_FOUND : rcFromErrno(errno);
    DIR *pDir = fdopendir(fd);
    if (!pDir) {
        rc = rcFromErrno(errno);
        close(fd);
        return rc;
    }
    rc = NO_ERROR;
    for (;;) {
        errno = 0;
        struct dirent *pEntry = readdir(pDir);
        if (!pEntry) {
            if (errno != 0)
                rc = rcFromErrno(errno);
            break;
        }
        const char *psz = pEntry->d_name;
        if (psz[0] == '.' && (psz[1] == '\0' || (psz[1] == '.' && psz[2] == '\0')))
            continue;
        if (!pfnName(pv, psz)) {
            rc = ERROR_MORE_DATA;
            break;
        }
    }
    closedir(pDir);
    return rc;
}
