// The execute bits of a file, for a script the program writes.
#include "sys/dosCalls.h"
#include "sys/posix/errnoCodes.h"

#include <cerrno>
#include <sys/stat.h>

APIRET DosSetExecutable(HFILE hf)
{
    mode_t maskUser = umask(0);
    umask(maskUser);
    struct stat st;
    if (fstat(hf, &st) != 0)
        return rcFromErrno(errno);
    mode_t mode = (st.st_mode & 07777) | (0111 & ~maskUser);
    if (fchmod(hf, mode) != 0)
        return rcFromErrno(errno);
    return NO_ERROR;
}
