// The pure parts of the platform layer: errno to return code, path
// conversion and walking up, the allocation record from statvfs counts.
#include "sys/posix/dosPosix.h"
#include "sys/posix/errnoCodes.h"
#include "sys/posix/posixPath.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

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

TEST(SysMapping, BackslashesBecomeSlashesAndLongPathsAreRefused)
{
    char sz[16];
    ASSERT_EQ(toPosixPath("out\\sub\\p.vum", sz, sizeof sz), 0u);
    EXPECT_STREQ(sz, "out/sub/p.vum");
    ASSERT_EQ(toPosixPath("", sz, sizeof sz), 0u);
    EXPECT_STREQ(sz, "");
    // 15 characters fit 16 bytes; 16 do not, and nothing is cut.
    EXPECT_EQ(toPosixPath("abcdefghijklmno", sz, sizeof sz), 0u);
    EXPECT_EQ(toPosixPath("abcdefghijklmnop", sz, sizeof sz), 206u);
    EXPECT_STREQ(sz, "");
    EXPECT_EQ(toPosixPath(nullptr, sz, sizeof sz), 87u);
}

TEST(SysMapping, CutToParent)
{
    const struct {
        const char *pszIn;
        bool fCut;
        const char *pszOut;
    } table[] = {
        {"a/b/c", true, "a/b"}, {"a//b/", true, "a"},  {"a", true, "."},
        {"/a", true, "/"},      {"/a/b", true, "/a"},  {"/", false, "/"},
        {".", false, "."},      {"", false, ""},       {"..", true, "."},
    };
    for (const auto &row : table) {
        char sz[32];
        snprintf(sz, sizeof sz, "%s", row.pszIn);
        EXPECT_EQ(cutToParent(sz) != FALSE, row.fCut) << row.pszIn;
        EXPECT_STREQ(sz, row.pszOut) << row.pszIn;
    }
}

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

} // namespace
