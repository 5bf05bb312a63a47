// The environment, the process priority, the current directory, the
// program's own path and the signals a write can raise, on POSIX.
#include "sys/posix/dosPosix.h"
#include "sys/posix/errnoCodes.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Thin wrappers over POSIX calls that answer in the program's return codes. The functions share no
// state; those that take arguments check them before asking the system. Failures of setpriority
// and readlink, and of getcwd except for ERANGE, pass through rcFromErrno, which also keeps the
// errno for DosQueryErrorReason.
const APIRET ERROR_BAD_LENGTH = 24;
const APIRET ERROR_BUFFER_OVERFLOW = 111;
const APIRET ERROR_ENVVAR_NOT_FOUND = 203;

// Nice values of the priority classes.
const int NICE_IDLETIME = 19;
const int NICE_FOREGROUNDSERVER = -10;

} // namespace

APIRET posixScanEnv(PCSZ pszName, PCSZ *ppszValue)
{
    if (!pszName || !ppszValue)
        return ERROR_INVALID_PARAMETER;
    // The result points into the environment itself, so a later change to the variable may
    // invalidate it. A variable set to nothing still counts as found.
    const char *pszValue = getenv(pszName);
    if (!pszValue)
        return ERROR_ENVVAR_NOT_FOUND;
    *ppszValue = pszValue;
    return NO_ERROR;
}

APIRET posixSetPriority(ULONG ulScope, ULONG ulClass, LONG lDelta, ULONG pid)
{
    // The class alone chooses the nice value; a delta within the class has
    // no counterpart.
    (void)lDelta;
    if (ulScope != PRTYS_PROCESS)
        return ERROR_INVALID_PARAMETER;
    int iNice;
    switch (ulClass) {
    case PRTYC_IDLETIME:
        iNice = NICE_IDLETIME;
        break;
    case PRTYC_FOREGROUNDSERVER:
        iNice = NICE_FOREGROUNDSERVER;
        break;
    default:
        return ERROR_INVALID_PARAMETER;
    }
    // A pid of 0 means the calling process. Going down to -10 normally needs privilege; a refusal
    // comes back as ERROR_ACCESS_DENIED.
    if (setpriority(PRIO_PROCESS, (id_t)pid, iNice) != 0)
        return rcFromErrno(errno);
    return NO_ERROR;
}

APIRET posixQueryModuleName(ULONG hmod, ULONG cbName, PCH pch)
{
    (void)hmod;
    if (!pch || cbName == 0)
        return ERROR_INVALID_PARAMETER;
    pch[0] = '\0';
    char szExe[CCHMAXPATH > 4096 ? CCHMAXPATH : 4096];
    ssize_t cch = readlink("/proc/self/exe", szExe, sizeof szExe);
    if (cch < 0)
        return rcFromErrno(errno);
    // readlink cuts silently and adds no terminator, so a full buffer counts as too long. A
    // 10-byte path needs cbName of at least 11.
    if ((size_t)cch >= sizeof szExe || (ULONG)cch >= cbName)
        return ERROR_BAD_LENGTH;
    memcpy(pch, szExe, (size_t)cch);
    pch[cch] = '\0';
    return NO_ERROR;
}

APIRET DosQueryCurrentDir(ULONG ulDrive, PCH pch, ULONG *pcb)
{
    (void)ulDrive;
    if (!pch || !pcb || *pcb == 0)
        return ERROR_INVALID_PARAMETER;
    char szDir[4096];
    if (!getcwd(szDir, sizeof szDir))
        return errno == ERANGE ? ERROR_BUFFER_OVERFLOW : rcFromErrno(errno);
    // The leading slash is dropped: "/home/x" gives "home/x", and the root gives an empty string.
    const char *pszDir = szDir[0] == '/' ? szDir + 1 : szDir;
    size_t cch = strlen(pszDir);
    // For "home/x" with *pcb 6, the caller gets 7 back, the size with the terminator; on success
    // *pcb stays unchanged.
    if (cch >= *pcb) {
        *pcb = (ULONG)(cch + 1);
        return ERROR_BUFFER_OVERFLOW;
    }
    memcpy(pch, pszDir, cch + 1);
    return NO_ERROR;
}

void ignoreWriteSignals()
{
    // By default either signal ends the process. Ignored, the write fails instead with EPIPE or
    // EFBIG, which rcFromErrno turns into ERROR_BROKEN_PIPE or ERROR_DISK_FULL.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}
