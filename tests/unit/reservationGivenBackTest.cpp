// A piece is reserved at its full size when it is opened; where its writing
// fails, what was reserved past the bytes written is given back when it is
// closed, and its size stays the bytes written. Real files on the scratch
// directory's file system (where a reservation is made: ext4, say); the
// write failures come from the test double, with the split's copy in the
// buffer loop and in the system.
#include "jobFixture.h"
#include "captureOutput.h"
#include "sys/runState.h"
#include "sys/posix/dosPosix.h"
#include "sysDouble.h"
#include "testFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace {

const ULONG CB_MIB = 1048576;

TEST(ReservationGivenBack, APieceWhoseWriteFailsKeepsNoBlocksPastItsBytes)
{
    const struct {
        const char *pszWhat;
        bool fLoop;
        SysCall call;
        unsigned nth;
    } rows[] = {
        {"a full disk at the third write", true, SC_WRITE, 3},
        {"a full disk at the second copy", false, SC_COPYRANGE, 2},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.pszWhat);
        SplitJob job(32 * CB_MIB, 16 * CB_MIB, CB_MIB);
        struct statfs sfs;
        ASSERT_EQ(statfs(job.dir.path.c_str(), &sfs), 0);
        if (!reservationPays((ULONGLONG)sfs.f_type, 16 * CB_MIB))
            GTEST_SKIP() << "no reservation is made on this file system";
        SysDouble sys;
        if (row.fLoop)
            forceLoop(sys);
        sys.failCall(row.call, ERROR_DISK_FULL, row.nth);
        if (!row.fLoop)
            sys.shortCount(SC_COPYRANGE, 3 * CB_MIB, 1);
        CaptureOutput cap;
        EXPECT_FALSE(job.run());
        cap.finish();
        EXPECT_EQ(rs.rc, ERROR_DISK_FULL);
        struct stat st;
        ASSERT_EQ(stat(job.piecePath(1).c_str(), &st), 0);
        EXPECT_GT(st.st_size, 0);
        EXPECT_LT(st.st_size, (off_t)(16 * CB_MIB)) << "the piece was not cut short";
        EXPECT_LE((long long)st.st_blocks * 512, (long long)st.st_size + st.st_blksize)
            << "blocks reserved past the bytes written stayed allocated";
        EXPECT_EQ(readFile(job.piecePath(1)), job.bytes.substr(0, (size_t)st.st_size));
    }
}

} // namespace
