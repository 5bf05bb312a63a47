// The current disk and the free space services: the allocation record made
// from statvfs counts, and the queries on the real system.
#include "sys/posix/dosPosix.h"
#include "testFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/statvfs.h>

namespace {

unsigned long long freeBytes(const FSALLOCATE &fsa)
{
    return (unsigned long long)fsa.cbSector * fsa.cSectorUnit * fsa.cUnitAvail;
}

TEST(SysMapping, AllocationRecordKeepsTheFreeBytes)
{
    const struct {
        unsigned long long cbFragment, cAvail, cTotal;
        USHORT cbSector;
        unsigned long long cbFree;  // what the record must multiply to
    } table[] = {
        // Ordinary: the fragment is the sector, one a unit.
        {4096, 1000, 5000, 4096, 4096ull * 1000},
        {32768, 7, 9, 32768, 32768ull * 7},
        // Fragments too large for a USHORT sector: more sectors a unit.
        {65536, 12345, 20000, 32768, 65536ull * 12345},
        {1u << 20, 3, 4, 32768, 3ull << 20},
        {100000, 10, 10, 25000, 1000000},
        // More free fragments than 32 bits hold: exact when they divide.
        {4096, 1ull << 33, 1ull << 34, 4096, 4096ull << 33},
        {4096, 0xFFFFFFFFull, 0xFFFFFFFFull, 4096, 4096ull * 0xFFFFFFFFull},
        {0, 10, 10, 512, 5120},
    };
    for (const auto &row : table) {
        FSALLOCATE fsa;
        fillFsAllocate(row.cbFragment, row.cAvail, row.cTotal, &fsa);
        EXPECT_EQ(fsa.cbSector, row.cbSector) << row.cbFragment;
        EXPECT_EQ(freeBytes(fsa), row.cbFree) << row.cbFragment << " x " << row.cAvail;
    }
}

TEST(SysMapping, AllocationRecordNeverOverstatesHugeFreeCounts)
{
    // 2^33 + 1 free fragments divide by 3, the least count a unit; the
    // prime 2^61 - 1 divides by none, so its units are rounded down.
    FSALLOCATE fsa;
    fillFsAllocate(4096, (1ull << 33) + 1, 1ull << 40, &fsa);
    EXPECT_EQ(freeBytes(fsa), 4096ull * ((1ull << 33) + 1));
    EXPECT_EQ(fsa.cUnit, 0xFFFFFFFFu);

    const unsigned long long cPrime = 2305843009213693951ull;  // 2^61 - 1
    fillFsAllocate(1, cPrime, cPrime, &fsa);
    unsigned long long cLeast = (cPrime + 0xFFFFFFFEull) / 0xFFFFFFFFull;
    EXPECT_LE(freeBytes(fsa), cPrime);
    EXPECT_GT(freeBytes(fsa), cPrime - cLeast);
}

struct FreeSpace {
    APIRET rc;
    FSALLOCATE fsa;
    unsigned long long cbFree() const
    {
        return (unsigned long long)fsa.cbSector * fsa.cSectorUnit * fsa.cUnitAvail;
    }
};

FreeSpace queryFs(const char *pszDir)
{
    FreeSpace fs;
    memset(&fs.fsa, 0, sizeof fs.fsa);
    fs.rc = DosQueryFSInfo(pszDir, FSIL_ALLOC, &fs.fsa, sizeof fs.fsa);
    return fs;
}

TEST(SysDisk, CurrentDiskIsC)
{
    ULONG ulDisk = 0, ulMap = 0;
    ASSERT_EQ(DosQueryCurrentDisk(&ulDisk, &ulMap), 0u);
    EXPECT_EQ(ulDisk, 3u);
    EXPECT_EQ(ulMap & 4u, 4u);
}

TEST(SysDisk, FreeSpaceOfADirectoryAndOfItsMissingChildren)
{
    ScratchDir dir;
    writeFile(dir / "file.txt", "x");
    struct statvfs vfs;
    ASSERT_EQ(statvfs(dir.path.c_str(), &vfs), 0);
    unsigned long long cbExpected = (unsigned long long)vfs.f_frsize * vfs.f_bavail;
    // Other tests may write meanwhile: allow for that.
    unsigned long long cbSlack = cbExpected / 100 + (64ull << 20);

    std::string back = dir.path + "\\not\\there\\yet";
    std::string paths[] = {dir.path, dir / "not/there/yet", back, dir / "file.txt/sub"};
    for (const std::string &path : paths) {
        FreeSpace fs = queryFs(path.c_str());
        ASSERT_EQ(fs.rc, 0u) << path;
        if (vfs.f_frsize <= 32768) {
            EXPECT_EQ(fs.fsa.cbSector, vfs.f_frsize) << path;
        }
        EXPECT_LE(fs.cbFree(), cbExpected + cbSlack) << path;
        EXPECT_GE(fs.cbFree() + cbSlack, cbExpected) << path;
    }
}

TEST(SysDisk, FreeSpaceOfTheCurrentDirectory)
{
    // Null, empty and relative paths all end at the current directory.
    const char *apsz[] = {nullptr, "", "no_such_dir\\below", "no_such_dir/x/y"};
    for (const char *psz : apsz) {
        FreeSpace fs = queryFs(psz);
        EXPECT_EQ(fs.rc, 0u) << (psz ? psz : "(null)");
        EXPECT_GT(fs.fsa.cbSector, 0u);
        EXPECT_GT(fs.fsa.cSectorUnit, 0u);
    }
    std::string tooLong(5000, 'd');
    EXPECT_EQ(queryFs(tooLong.c_str()).rc, 206u);
    FSALLOCATE fsa;
    EXPECT_EQ(DosQueryFSInfo(nullptr, FSIL_ALLOC, &fsa, sizeof fsa - 1), 87u);
}

} // namespace
