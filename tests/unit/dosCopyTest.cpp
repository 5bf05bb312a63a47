// The copy service between two open files: offsets, the source's end,
// refusal, a full file.
#include "sys/posix/dosPosix.h"
#include "testFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>

namespace {

// The real service between two files of this file system.
struct CopyFiles {
    ScratchDir dir;
    std::string bytes = patternBytes(300000, 5);
    int fdFrom = -1, fdTo = -1;

    CopyFiles()
    {
        writeFile(dir / "from", bytes);
        fdFrom = open((dir / "from").c_str(), O_RDONLY | O_CLOEXEC);
        fdTo = open((dir / "to").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    }
    ~CopyFiles()
    {
        close(fdFrom);
        close(fdTo);
    }
};

TEST(CopyRange, MovesAtBothOffsetsUpToTheSourcesEnd)
{
    CopyFiles f;
    ASSERT_EQ(lseek(f.fdFrom, 1000, SEEK_SET), 1000);
    ULONG cbRead = 1, cbWritten = 1;
    EXPECT_EQ(posixCopyRange(f.fdFrom, f.fdTo, 200000, &cbRead, &cbWritten), NO_ERROR);
    EXPECT_EQ(cbRead, 200000u);
    EXPECT_EQ(cbWritten, 200000u);
    // The rest is shorter than asked for, then nothing is left.
    EXPECT_EQ(posixCopyRange(f.fdFrom, f.fdTo, 200000, &cbRead, &cbWritten), NO_ERROR);
    EXPECT_EQ(cbRead, 99000u);
    EXPECT_EQ(cbWritten, 99000u);
    EXPECT_EQ(posixCopyRange(f.fdFrom, f.fdTo, 200000, &cbRead, &cbWritten), NO_ERROR);
    EXPECT_EQ(cbWritten, 0u);
    EXPECT_EQ(lseek(f.fdFrom, 0, SEEK_CUR), 300000);
    EXPECT_EQ(lseek(f.fdTo, 0, SEEK_CUR), 299000);
    EXPECT_TRUE(readFile(f.dir / "to") == f.bytes.substr(1000));
}

// A pipe cannot take part: refused, nothing moved, so reading and writing go
// on at the same offsets.
TEST(CopyRange, APipeIsRefused)
{
    CopyFiles f;
    int afd[2];
    ASSERT_EQ(pipe(afd), 0);
    ULONG cbRead = 1, cbWritten = 1;
    EXPECT_EQ(posixCopyRange(f.fdFrom, afd[1], 4096, &cbRead, &cbWritten), ERROR_NOT_SUPPORTED);
    EXPECT_EQ(cbWritten, 0u);
    EXPECT_EQ(lseek(f.fdFrom, 0, SEEK_CUR), 0);
    close(afd[0]);
    close(afd[1]);
}

// A file that may grow no further (here by the size limit, EFBIG as a full
// disk): the bytes stored first are a short write measured against what a
// read would have given, and the next copy fails with 112.
TEST(CopyRange, AFullTargetIsAShortWriteThenDiskFull)
{
    CopyFiles f;
    APIRET rcFirst, rcSecond;
    ULONG cbRead = 0, cbWritten = 0, cbRead2 = 0, cbWritten2 = 1;
    {
        FileSizeLimit limit(100000);
        ASSERT_TRUE(limit.fSet);
        rcFirst = posixCopyRange(f.fdFrom, f.fdTo, 150000, &cbRead, &cbWritten);
        rcSecond = posixCopyRange(f.fdFrom, f.fdTo, 250000, &cbRead2, &cbWritten2);
    }
    EXPECT_EQ(rcFirst, NO_ERROR);
    EXPECT_EQ(cbRead, 150000u);
    EXPECT_EQ(cbWritten, 100000u);
    EXPECT_EQ(rcSecond, ERROR_DISK_FULL);
    EXPECT_EQ(cbRead2, 200000u);
    EXPECT_EQ(cbWritten2, 0u);
}

// A copy shares extents only with both offsets on a block and its length
// too, unless it reaches the source's end; elsewhere the file system copies
// pages (and on btrfs the copy is refused for the caller's loop).
TEST(CopyRange, SharesExtentsOnlyOnBlocksOrToTheSourcesEnd)
{
    struct Case {
        LONGLONG cbBlock, offFrom, offTo, cb, cbSource;
        BOOL fShares;
    };
    for (const Case &c : {Case{4096, 0, 0, 8192, 100000, TRUE}, Case{4096, 8192, 4096, 4096, 100000, TRUE},
                          Case{4096, 0, 0, 5000, 5000, TRUE}, Case{4096, 4096, 8192, 5000, 9096, TRUE},
                          Case{4096, 0, 0, 5000, 100000, FALSE}, Case{4096, 0, 1000, 4096, 100000, FALSE},
                          Case{4096, 100, 0, 4096, 100000, FALSE}, Case{0, 0, 0, 4096, 4096, FALSE}})
        EXPECT_EQ(copyCanShareExtents(c.cbBlock, c.offFrom, c.offTo, c.cb, c.cbSource), c.fShares)
            << c.cbBlock << " " << c.offFrom << " " << c.offTo << " " << c.cb << " " << c.cbSource;
}

// Where the target's file system copies pages slowly (noted as btrfs), a
// copy off the blocks is refused. The offsets that decide it are those the
// copies left, and after a write through the layer those the system tells:
// a stale offset would let the copy through.
TEST(CopyRange, OnAPageCopyingFileSystemTheOffsetsThatDecideFollowEveryMove)
{
    CopyFiles f;
    copyNoteTarget(f.fdTo, BTRFS_SUPER_MAGIC, 4096);
    ULONG cbRead = 0, cbWritten = 0;
    EXPECT_EQ(posixCopyRange(f.fdFrom, f.fdTo, 8192, &cbRead, &cbWritten), NO_ERROR);
    EXPECT_EQ(cbWritten, 8192u);
    EXPECT_EQ(posixCopyRange(f.fdFrom, f.fdTo, 8192, &cbRead, &cbWritten), NO_ERROR);
    EXPECT_EQ(cbWritten, 8192u);
    // A length off the blocks that ends before the source's end.
    EXPECT_EQ(posixCopyRange(f.fdFrom, f.fdTo, 5000, &cbRead, &cbWritten), ERROR_NOT_SUPPORTED);
    ULONG cbActual = 0;
    ASSERT_EQ(posixWrite(f.fdTo, "x", 1, &cbActual), NO_ERROR);
    EXPECT_EQ(posixCopyRange(f.fdFrom, f.fdTo, 4096, &cbRead, &cbWritten), ERROR_NOT_SUPPORTED);
    EXPECT_EQ(cbWritten, 0u);
    ASSERT_EQ(posixWrite(f.fdTo, std::string(4095, 'y').data(), 4095, &cbActual), NO_ERROR);
    // On the blocks again, and to the source's end with the odd rest.
    LONGLONG cbRest = (LONGLONG)f.bytes.size() - 16384;
    EXPECT_EQ(posixCopyRange(f.fdFrom, f.fdTo, (ULONG)cbRest, &cbRead, &cbWritten), NO_ERROR);
    EXPECT_EQ((LONGLONG)cbWritten, cbRest);
    EXPECT_EQ(readFile(f.dir / "to"), f.bytes.substr(0, 16384) + "x" + std::string(4095, 'y') + f.bytes.substr(16384));
    copyForgetHandle(f.fdFrom);
    copyForgetHandle(f.fdTo);
}

}  // namespace
