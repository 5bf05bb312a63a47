// A round trip of a sparse file larger than 4 GiB: split by count and by
// size, joined back, compared by checksum. Offsets and sizes above 2^31 and
// 2^32 must survive every step.
#include "e2eCommon.h"
#include "runVum.h"
#include "testFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

const uint64_t MIB = 1024 * 1024;
const uint64_t CB_WHOLE = 4 * 1024 * MIB + 300 * MIB + 12345; // 4.3 GiB and an odd tail

// Byte ranges with data; the rest is a hole.
struct Island {
    uint64_t off;
    size_t cb;
    unsigned seed;
};
const Island kIslands[] = {
    {0, MIB, 11},
    {(1ull << 31) - 4096, 8192, 12},            // across 2 GiB
    {(1ull << 32) - 3 * MIB / 2, 3 * MIB, 13},  // across 4 GiB
    {CB_WHOLE - 777777, 777777, 14},            // the tail
};

bool makeSparse(const std::string &path)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool fOk = ftruncate(fd, (off_t)CB_WHOLE) == 0;
    for (const Island &is : kIslands) {
        std::string bytes = patternBytes(is.cb, is.seed);
        fOk = fOk && pwrite(fd, bytes.data(), bytes.size(), (off_t)is.off) == (ssize_t)bytes.size();
    }
    return close(fd) == 0 && fOk;
}

// A 64-bit checksum of the file and its length; position-dependent.
std::pair<uint64_t, uint64_t> checksum(const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {0, UINT64_MAX};
    std::vector<uint64_t> buf(4 * MIB / 8);
    uint64_t h = 0x243F6A8885A308D3ull, cb = 0;
    for (;;) {
        ssize_t k = read(fd, buf.data(), buf.size() * 8);
        if (k <= 0)
            break;
        size_t cw = (size_t)(k + 7) / 8;
        if (k % 8)
            std::fill((char *)buf.data() + k, (char *)(buf.data() + cw), 0);
        for (size_t i = 0; i < cw; ++i) {
            h ^= buf[i] + (cb / 8 + i);
            h *= 0x9E3779B97F4A7C15ull;
            h ^= h >> 29;
        }
        cb += (uint64_t)k;
    }
    close(fd);
    return {h, cb};
}

class ReliabilityLargeFile : public ::testing::TestWithParam<const char *> {};

TEST_P(ReliabilityLargeFile, SparseFileAbove4GiBSurvivesSplitAndJoin)
{
    ScratchDir dir;
    struct statvfs vfs;
    ASSERT_EQ(statvfs(dir.path.c_str(), &vfs), 0);
    uint64_t cbFree = (uint64_t)vfs.f_bavail * vfs.f_frsize;
    if (cbFree < 2 * CB_WHOLE + 1024 * MIB)
        GTEST_SKIP() << "needs " << (2 * CB_WHOLE + 1024 * MIB) / MIB << " MiB free for the pieces and the joined file, "
                     << cbFree / MIB << " MiB free";
    if (!makeSparse(dir / "big.bin"))
        GTEST_SKIP() << "cannot make a sparse file of " << CB_WHOLE << " bytes here";
    auto sumSource = checksum(dir / "big.bin");
    ASSERT_EQ(sumSource.second, CB_WHOLE);

    VumResult split = vum(dir, {GetParam(), "big.bin", "/B:16", "/U"});
    ASSERT_EQ(split.status, 0) << split.out << split.err;
    unsigned cPieces = 0;
    uint64_t cbPieces = 0;
    for (;; ++cPieces) {
        char sz[32];
        std::snprintf(sz, sizeof sz, "pie%05u.vum", cPieces + 1);
        if (!fileExists(dir / sz))
            break;
        cbPieces += checksum(dir / sz).second;
    }
    ASSERT_GE(cPieces, 3u);
    EXPECT_EQ(cbPieces, CB_WHOLE);

    VumResult join = vum(dir, {"J:back.bin", "/I:" + std::to_string(cPieces) + ":pie?????.vum", "/B:16", "/U"});
    ASSERT_EQ(join.status, 0) << join.out << join.err;
    EXPECT_EQ(checksum(dir / "back.bin"), sumSource);
    EXPECT_EQ(checksum(dir / "big.bin"), sumSource);
}

// By count: three pieces of about 1.4 GiB; by size: pieces of 1 GiB and a
// last one of about 300 MiB.
INSTANTIATE_TEST_SUITE_P(, ReliabilityLargeFile, ::testing::Values("S:3", "S:1Gi"),
                         [](const ::testing::TestParamInfo<const char *> &i) {
                             return i.index == 0 ? std::string("ByCount") : std::string("BySize");
                         });

} // namespace
