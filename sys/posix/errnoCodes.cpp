// The errno of a failed system call told in the return codes the program
// knows. Every code is below 256, so that it survives as an exit status.
#include "sys/posix/errnoCodes.h"

#include "sys/dosCalls.h"
#include "sys/posix/dosPosix.h"
#include "sys/posix/posixPath.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

// The last failure told in a code: the code in the high half, the error
// number in the low one; 0 when none is kept. A read of a second thread may
// fail too, so the pair is stored in one step.
static std::atomic<unsigned long long> lastFailure{0};

static void noteFailure(int err, APIRET rc)
{
    if (err > 0 && rc != NO_ERROR)
        lastFailure.store((unsigned long long)rc << 32 | (unsigned)err, std::memory_order_relaxed);
}

static APIRET codeOfErrno(int err)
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

APIRET rcFromErrno(int err)
{
    return rcNoted(err, codeOfErrno(err));
}

APIRET rcNoted(int err, APIRET rc)
{
    noteFailure(err, rc);
    return rc;
}

// The error number a code stands for when no failure behind it is known; 0
// for a code that no error number gives.
static int errnoOfCode(APIRET rc)
{
    switch (rc) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_ACCESS_DENIED:
        return EACCES;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
        return ENOMEM;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
        return EIO;
    case ERROR_SHARING_VIOLATION:
        return EWOULDBLOCK;
    case ERROR_NOT_SUPPORTED:
        return EOPNOTSUPP;
    case ERROR_INVALID_PARAMETER:
        return EINVAL;
    case ERROR_BROKEN_PIPE:
        return EPIPE;
    case ERROR_DISK_FULL:
        return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    default:
        return 0;
    }
}

void DosQueryErrorReason(APIRET rc, PCH pch, ULONG cb)
{
    if (cb == 0)
        return;
    unsigned long long kept = lastFailure.load(std::memory_order_relaxed);
    int err = 0;
    if (kept >> 32 == rc && lastFailure.compare_exchange_strong(kept, 0, std::memory_order_relaxed))
        err = (int)(kept & 0xFFFFFFFFu);
    if (err == 0)
        err = errnoOfCode(rc);
    if (err != 0)
        std::snprintf(pch, cb, "%s", strerror(err));
    else if (rc == ERROR_READ_FAULT)
        std::snprintf(pch, cb, "%s", "The file gave fewer bytes than expected");
    else if (rc == ERROR_NOT_READY)
        std::snprintf(pch, cb, "%s", "Device not ready");
    else
        std::snprintf(pch, cb, "Unknown error %u", (unsigned)rc);
}

APIRET rcForMissing(const char *pszPosixPath, APIRET rcIfParentExists)
{
    // In the directory held, the parent is the one held, where it still is.
    const char *pszRel;
    int fdHeld = heldDirAt(pszPosixPath, &pszRel);
    struct stat st;
    if (fdHeld != AT_FDCWD) {
        APIRET rc = fstat(fdHeld, &st) == 0 && st.st_nlink > 0 ? rcIfParentExists : ERROR_PATH_NOT_FOUND;
        noteFailure(ENOENT, rc);
        return rc;
    }
    char szParent[CB_POSIXPATH];
    size_t cch = strlen(pszPosixPath);
    if (cch >= sizeof szParent)
        return ERROR_FILENAME_EXCED_RANGE;
    memcpy(szParent, pszPosixPath, cch + 1);
    if (!cutToParent(szParent))
        return ERROR_PATH_NOT_FOUND;
    APIRET rc = stat(szParent, &st) == 0 && S_ISDIR(st.st_mode) ? rcIfParentExists : ERROR_PATH_NOT_FOUND;
    noteFailure(ENOENT, rc);
    return rc;
}
