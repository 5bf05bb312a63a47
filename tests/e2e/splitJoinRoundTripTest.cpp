// A split and the join of its pieces give the source back byte for byte, at
// the sizes where the buffer and the pieces meet, and beyond 4 GiB.
#include "e2eCommon.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Splits data.bin with cmd and the options, joins the pieces into back.bin
// by their mask and by a list file, and compares both with the source.
void roundTrip(long long cbFile, const std::string &cmd, const std::vector<std::string> &opts, int cPieces)
{
    SCOPED_TRACE(std::to_string(cbFile) + " " + cmd);
    ScratchDir d;
    std::string src = patternBytes((size_t)cbFile, (unsigned)cbFile);
    writeFile(d / "data.bin", src);
    std::vector<std::string> args = {cmd, "data.bin"};
    args.insert(args.end(), opts.begin(), opts.end());
    VumResult r = vum(d, args);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.err, "");
    std::vector<std::string> names = maskNames("pie", 5, ".vum", cPieces);
    ASSERT_EQ(listDir(d.path).size(), (size_t)cPieces + 1);
    ASSERT_EQ(readAll(d, names), src);

    VumResult j = vum(d, {"J:back.bin", strf("/I:%d:pie?????.vum", cPieces), "/B:0"});
    EXPECT_EQ(j.status, 0) << j.err;
    EXPECT_EQ(j.err, "");
    EXPECT_TRUE(readFile(d / "back.bin") == src);

    std::string list;
    for (const auto &n : names)
        list += n + "\r\n";
    writeFile(d / "list.txt", list);
    VumResult l = vum(d, {"J:list.bin", "/F:list.txt", "/B:0"});
    EXPECT_EQ(l.status, 0) << l.err;
    EXPECT_TRUE(readFile(d / "list.bin") == src);
}

TEST(RoundTrip, SmallestFile)
{
    roundTrip(2, "S:2", {}, 2);
}

// Sizes around the 64 KiB buffer of /B:0 and around the pieces.
TEST(RoundTrip, BufferAndPieceBoundaries)
{
    struct Case {
        long long cbFile;
        std::string cmd;
        int cPieces;
    };
    const std::vector<Case> cases = {
        {65535, "S:2", 2},        {65536, "S:2", 2},        {65537, "S:2", 2},
        {131071, "S:65536B", 2},  {131072, "S:65536B", 2},  {131073, "S:65536B", 3},
        {131072, "S:65535B", 3},  {131072, "S:65537B", 2},  {200000, "S:1000B", 200},
        {196608, "S:3", 3},       {196609, "S:3", 3},       {100001, "S:7", 7},
        {65536 * 5 + 17, "S:65536B", 6},
    };
    for (const auto &c : cases)
        roundTrip(c.cbFile, c.cmd, {"/B:0"}, c.cPieces);
}

// The default buffer of 1 MiB against pieces smaller and larger than it.
TEST(RoundTrip, DefaultBuffer)
{
    roundTrip(3000001, "S:3", {}, 3);
    roundTrip(3000001, "S:300001B", {}, 10);
}

// A sparse source of 4 GiB and 3 MiB with marks around the 4 GiB line: the
// sizes and offsets above 32 bits survive the split and the join.
TEST(RoundTrip, BeyondFourGigabytes)
{
    const long long cbFile = (4LL << 30) + (3LL << 20);
    ScratchDir d;
    // The pieces and the joined file take their full size on the disk.
    if (freeBytes(d.path) < 2 * cbFile + (1LL << 30))
        GTEST_SKIP() << "not enough room for the pieces and the joined file";
    const std::vector<std::pair<long long, std::string>> marks = {
        {0, "first bytes"},
        {(2LL << 30) - 5, "across the first piece line"},
        {(4LL << 30) - 7, "across the 4 GiB line"},
        {cbFile - 9, "last byte"},
    };
    ASSERT_TRUE(makeSparse(d / "big.bin", cbFile, marks));

    VumResult r = vum(d, {"S:2Gi", "big.bin", "/C", "/B:16"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find("Writing")),
              msgOpening("big.bin") + msgAllocating(16 << 20) + msgSplitting("big.bin", 3, 2LL << 30));
    EXPECT_EQ(fileSize(d / "pie00001.vum"), 2LL << 30);
    EXPECT_EQ(fileSize(d / "pie00002.vum"), 2LL << 30);
    EXPECT_EQ(fileSize(d / "pie00003.vum"), 3LL << 20);
    EXPECT_EQ(readFile(d / "join.cmd"), "rem file created by vum.exe\n@echo off\nvum J:big.bin /I:3:pie?????.vum ");

    ASSERT_EQ(mkdir((d / "back").c_str(), 0755), 0);
    VumResult j = vum(d, {"J:back\\big.bin", "/I:3:pie?????.vum", "/B:16"});
    ASSERT_EQ(j.status, 0) << j.err;
    EXPECT_EQ(j.out.substr(0, j.out.find("Checking")), msgCalculating("back\\big.bin", 3));
    EXPECT_NE(j.out.find(msgJoining(3, 2LL << 30, "back\\big.bin")), std::string::npos);
    ASSERT_EQ(fileSize(d / "back/big.bin"), cbFile);
    // The pieces are no longer needed; compare the two whole files.
    for (const char *p : {"pie00001.vum", "pie00002.vum", "pie00003.vum"})
        unlink((d / p).c_str());
    int a = open((d / "big.bin").c_str(), O_RDONLY), b = open((d / "back/big.bin").c_str(), O_RDONLY);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    std::vector<char> ba(1 << 24), bb(1 << 24);
    long long off = 0, firstDiff = -1;
    while (off < cbFile && firstDiff < 0) {
        ssize_t na = pread(a, ba.data(), ba.size(), off), nb = pread(b, bb.data(), bb.size(), off);
        ASSERT_GT(na, 0);
        ASSERT_EQ(na, nb);
        for (ssize_t i = 0; i < na; i++)
            if (ba[(size_t)i] != bb[(size_t)i]) {
                firstDiff = off + i;
                break;
            }
        off += na;
    }
    close(a);
    close(b);
    EXPECT_EQ(firstDiff, -1);
    EXPECT_EQ(off, cbFile);
}

} // namespace
