// The errno of a failed system call told in the return codes the program
// knows. Every code is below 256, so that it survives as an exit status.
#include "sys/posix/errnoCodes.h"

#include "sys/posix/posixPath.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

APIRET rcFromErrno(int err)
{
    switch (err) {
    case 0:
        return NO_ERROR;
    case ENOENT:
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EROFS:
        return ERROR_WRITE_PROTECT;
    case EWOULDBLOCK:
        return ERROR_SHARING_VIOLATION;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return ERROR_DISK_FULL;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EPIPE:
        return ERROR_BROKEN_PIPE;
    default:
        return ERROR_GEN_FAILURE;
    }
}

APIRET rcForMissing(const char *pszPosixPath, APIRET rcIfParentExists)
{
    char szParent[CB_POSIXPATH];
    size_t cch = strlen(pszPosixPath);
    if (cch >= sizeof szParent)
        return ERROR_FILENAME_EXCED_RANGE;
    memcpy(szParent, pszPosixPath, cch + 1);
    if (!cutToParent(szParent))
        return ERROR_PATH_NOT_FOUND;
    struct stat st;
    if (stat(szParent, &st) == 0 && S_ISDIR(st.st_mode))
        return rcIfParentExists;
    return ERROR_PATH_NOT_FOUND;
}
