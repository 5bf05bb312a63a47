// The return code for each errno.
#include "sys/posix/errnoCodes.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// Runs rcFromErrno over a table of errno values, several of which share one code: ENOSPC, EDQUOT
// and EFBIG all give 112, while EIO, ELOOP and EXDEV give 31.
TEST(SysMapping, ErrnoToReturnCode)
{
    const struct {
        int err;
        APIRET rc;
    } table[] = {
        {ENOENT, 3}, {ENOTDIR, 3}, {EMFILE, 4}, {ENFILE, 4}, {EACCES, 5},
        {EPERM, 5}, {EISDIR, 5}, {EBADF, 6}, {ENOMEM, 8}, {EROFS, 19},
        {EWOULDBLOCK, 32}, {EINVAL, 87}, {ENOSPC, 112}, {EDQUOT, 112}, {EFBIG, 112},
        {ENAMETOOLONG, 206}, {EIO, 31}, {ELOOP, 31}, {EXDEV, 31},
    };
    for (const auto &row : table)
        EXPECT_EQ(rcFromErrno(row.err), row.rc) << "errno " << row.err;
}

} // namespace
