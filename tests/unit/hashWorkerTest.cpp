// The hashing threads beside the copy: stretches read back from a file and
// stretches from memory, in any mix, give the digests of the pieces and of
// the whole; a read-back that fails or comes short is handed over, never
// lost; the worker's own handles outlive the caller's and are all closed.
// Then the same failures as the join reports them.
#include "splitter/hashWorker.h"
#include "splitter/pieceSums.h"

#include "byteChecks.h"
#include "captureOutput.h"
#include "caseNames.h"
#include "jobFixture.h"
#include "frame/runState.h"
#include "runStateTest.h"
#include "sys/memBlocks.h"
#include "sysDouble.h"

#include "sysHint.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

std::string digestOf(const std::string &bytes)
{
    Sha256 *pSha = sha256New();
    BYTE ab[CB_SHA256];
    EXPECT_TRUE(sha256Feed(pSha, bytes.data(), (ULONG)bytes.size()));
    EXPECT_TRUE(sha256Take(pSha, ab));
    sha256Free(pSha);
    return std::string((const char *)ab, CB_SHA256);
}

std::string asString(const BYTE *pb)
{
    return std::string((const char *)pb, CB_SHA256);
}

class HashWorkerTest : public LoggedRunTest {
protected:
    std::string data = patternBytes(3 * 1048576 + 12345, 7);
    int fd = -1;
    size_t cFdStart = 0;
    void SetUp() override
    {
        LoggedRunTest::SetUp();
        writeFile(dir / "data", data);
        fd = open((dir / "data").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        cFdStart = openFdCount();
        ASSERT_TRUE(hashStart(TRUE));
    }
    void TearDown() override
    {
        hashStop();
        EXPECT_EQ(cFdStart, openFdCount());
        close(fd);
        LoggedRunTest::TearDown();
    }
};

// Pieces of uneven size, each fed in stretches that are read back or come
// from memory, the stretches not aligned to anything.
TEST_F(HashWorkerTest, PiecesAndWholeInAnyMixOfStretches)
{
    const std::vector<size_t> acbPiece = {1048576, 700001, 1, data.size() - 1748578};
    size_t ib = 0, iStretch = 0;
    for (size_t cbPiece : acbPiece) {
        for (size_t ibPiece = 0; ibPiece < cbPiece; ++iStretch) {
            size_t cb = std::min<size_t>(cbPiece - ibPiece, 65536 * (iStretch % 5) + 4097);
            if (iStretch % 3 == 2)
                hashFeedBuffer((const BYTE *)data.data() + ib, (ULONG)cb);
            else
                hashFeedFile(fd, (LONGLONG)ib, (ULONG)cb);
            ib += cb;
            ibPiece += cb;
        }
        BYTE ab[CB_SHA256];
        HashFault fault;
        ASSERT_TRUE(hashPieceEnd(ab, &fault));
        EXPECT_EQ(NO_ERROR, fault.rc);
        EXPECT_TRUE(asString(ab) == digestOf(data.substr(ib - cbPiece, cbPiece))) << "piece ending at " << ib;
    }
    BYTE ab[CB_SHA256];
    HashFault fault;
    ASSERT_TRUE(hashWholeEnd(ab, &fault));
    EXPECT_TRUE(asString(ab) == digestOf(data));
}

// The caller closes its handle as soon as the copy is done; what is still
// queued is read through the worker's own.
TEST_F(HashWorkerTest, ReadBackOutlivesTheCallersHandle)
{
    int fdPiece = open((dir / "data").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fdPiece, 0);
    for (size_t ib = 0; ib < data.size(); ib += 100000)
        hashFeedFile(fdPiece, (LONGLONG)ib, (ULONG)std::min<size_t>(100000, data.size() - ib));
    close(fdPiece);
    BYTE ab[CB_SHA256];
    HashFault fault;
    ASSERT_TRUE(hashPieceEnd(ab, &fault));
    EXPECT_TRUE(asString(ab) == digestOf(data));
}

// Stretches of many chunks, a piece ending inside a chunk's worth: the
// chunks are read back by two readers but hashed in their order, and each
// byte is read back once for both digests.
TEST_F(HashWorkerTest, StretchesOfManyChunksAreHashedInOrder)
{
    hashStop();
    SysDouble sys;
    ASSERT_TRUE(hashStart(TRUE));
    const size_t cbPiece = 2 * 1048576 + 777;
    const size_t acbStretch[] = {1300001, cbPiece - 1300001, data.size() - cbPiece};
    size_t ib = 0;
    std::vector<std::string> pieces;
    for (size_t cb : acbStretch) {
        hashFeedFile(fd, (LONGLONG)ib, (ULONG)cb);
        ib += cb;
        if (ib == cbPiece || ib == data.size()) {
            BYTE ab[CB_SHA256];
            HashFault fault;
            ASSERT_TRUE(hashPieceEnd(ab, &fault));
            pieces.push_back(asString(ab));
        }
    }
    BYTE ab[CB_SHA256];
    HashFault fault;
    ASSERT_TRUE(hashWholeEnd(ab, &fault));
    EXPECT_TRUE(asString(ab) == digestOf(data));
    ASSERT_EQ(2u, pieces.size());
    EXPECT_TRUE(pieces[0] == digestOf(data.substr(0, cbPiece)));
    EXPECT_TRUE(pieces[1] == digestOf(data.substr(cbPiece)));
    // Chunks of 512 KiB: 1300001 = 2 + 251425, 797928 = 1 + 273640, 1060144 = 2 + 11568.
    EXPECT_EQ(8u, sys.calls(SC_READAT));
    hashStop();
}

// Under /K a piece is copied in stretches that the hashing works on while
// the next is copied, not in one call; the sums are those of the pieces.
TEST(SumsBesideTheCopy, PiecesAreCopiedInStretchesAndSummed)
{
    for (bool fSums : {false, true}) {
        SCOPED_TRACE(fSums ? "with sums" : "without sums");
        SplitJob job(20 * 1048576 + 5, 12 * 1048576, 1048576);
        static char szDefaultSums[] = "";
        if (fSums)
            rs.pszSumsFile = szDefaultSums;
        SysDouble sys;
        CaptureOutput cap;
        EXPECT_TRUE(job.run());
        cap.finish();
        EXPECT_EQ(NO_ERROR, rs.rc);
        // 12 MiB = 8 + 4 MiB, 8 MiB + 5 = 8 MiB + 5 bytes.
        EXPECT_EQ(fSums ? 4u : 2u, sys.calls(SC_COPYRANGE));
        if (!fSums)
            continue;
        auto hex = [](const std::string &digest) {
            char ach[CCH_SHA256_HEX + 1];
            sha256ToHex((const BYTE *)digest.data(), ach);
            return std::string(ach);
        };
        EXPECT_EQ(hex(digestOf(job.bytes.substr(0, 12 * 1048576))) + "  pie00001.vum\n" +
                      hex(digestOf(job.bytes.substr(12 * 1048576))) + "  pie00002.vum\n" +
                      hex(digestOf(job.bytes)) + "  data.bin\n",
                  readFile(job.outDir + "/vum.sha256"));
    }
}

// Without the whole file's digest only the piece thread reads back.
TEST_F(HashWorkerTest, NoWholeDigestNoSecondReadBack)
{
    hashStop();
    SysDouble sys;
    ASSERT_TRUE(hashStart(FALSE));
    for (size_t ib = 0; ib < 1048576; ib += 131072)
        hashFeedFile(fd, (LONGLONG)ib, 131072);
    BYTE ab[CB_SHA256];
    HashFault fault;
    ASSERT_TRUE(hashPieceEnd(ab, &fault));
    EXPECT_TRUE(asString(ab) == digestOf(data.substr(0, 1048576)));
    EXPECT_EQ(8u, sys.calls(SC_READAT));
    hashStop();
}

struct FaultCase {
    const char *pszWhat;
    SysCall call;
    APIRET rcFail;   // 0: a short count
    unsigned nth;
    APIRET rcFault;
    BOOL fShort;
};

void PrintTo(const FaultCase &c, std::ostream *pos)
{
    *pos << c.pszWhat;
}

class HashFaults : public HashWorkerTest, public ::testing::WithParamInterface<FaultCase> {};

// A failure at any stretch of the first piece is handed over at its end,
// and again at every later end: the digests are spoilt for good.
TEST_P(HashFaults, AreHandedOverAtEveryEnd)
{
    const FaultCase &c = GetParam();
    hashStop();
    SysDouble sys;
    if (c.rcFail)
        sys.failCall(c.call, c.rcFail, c.nth);
    else
        sys.shortCount(c.call, 1000, c.nth);
    ASSERT_TRUE(hashStart(TRUE));
    for (size_t ib = 0; ib < 2 * 1048576; ib += 262144)
        hashFeedFile(fd, (LONGLONG)ib, 262144);
    BYTE ab[CB_SHA256];
    HashFault fault = {NO_ERROR, FALSE};
    EXPECT_FALSE(hashPieceEnd(ab, &fault));
    EXPECT_EQ(c.rcFault, fault.rc);
    EXPECT_EQ(c.fShort, fault.fShort);
    hashFeedBuffer((const BYTE *)data.data(), 10);
    fault = {NO_ERROR, FALSE};
    EXPECT_FALSE(hashPieceEnd(ab, &fault));
    EXPECT_EQ(c.rcFault, fault.rc);
    fault = {NO_ERROR, FALSE};
    EXPECT_FALSE(hashWholeEnd(ab, &fault));
    EXPECT_EQ(c.rcFault, fault.rc);
    hashStop();
}

INSTANTIATE_TEST_SUITE_P(ReadBack, HashFaults, ::testing::Values(
    FaultCase{"first read fails", SC_READAT, ERROR_READ_FAULT, 1, ERROR_READ_FAULT, FALSE},
    FaultCase{"a later read fails", SC_READAT, ERROR_READ_FAULT, 7, ERROR_READ_FAULT, FALSE},
    FaultCase{"bad handle", SC_READAT, ERROR_INVALID_HANDLE, 3, ERROR_INVALID_HANDLE, FALSE},
    FaultCase{"a read comes short", SC_READAT, 0, 5, ERROR_READ_FAULT, TRUE},
    FaultCase{"no handle of its own", SC_DUPHANDLE, ERROR_TOO_MANY_OPEN_FILES, 1,
              ERROR_TOO_MANY_OPEN_FILES, FALSE}), CaseNames());

// The same faults as a join meets them: the piece end stops the join with
// the report of a failed read (or of a file that ended early), and its code.
class SumsFaultTest : public LoggedRunTest {
protected:
    char szSums[16] = "vum.sha256";
    void SetUp() override
    {
        LoggedRunTest::SetUp();
        rs.flRun |= RS_SPLIT;
        rs.pszSumsFile = szSums;
        rs.cPieces = 2;
        rs.pbSums = (PBYTE)memAlloc(3 * CB_SHA256);
        static char szWhole[] = "whole.bin";
        rs.pszWholeFile = szWhole;
    }
    void TearDown() override
    {
        releaseSums();
        LoggedRunTest::TearDown();
    }
};

TEST_F(SumsFaultTest, ReadBackFailuresAreReportedAsReadFailures)
{
    writeFile(dir / "whole.bin", patternBytes(1000000));   // room for both cases
    int fdWhole = open((dir / "whole.bin").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fdWhole, 0);
    struct Case {
        bool fShort;
        APIRET rc;
        std::string report;
    };
    const Case cases[] = {
        {false, ERROR_READ_FAULT,
         "Error: file read operation failed.\n" + sysHint(30) + "\n"},
        {true, ERROR_READ_FAULT,
         "Error: file read operation failed:\nwhole.bin\nended before its expected size.\n"
         + sysHint(30) + "\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fShort ? "short" : "failed");
        ASSERT_EQ(0, ftruncate(rs.hfLog, 0));
        SysDouble sys;
        if (c.fShort)
            sys.shortCount(SC_READAT, 10, 2);
        else
            sys.failCall(SC_READAT, c.rc, 2);
        ASSERT_TRUE(hashStart(TRUE));
        rs.rc = NO_ERROR;
        sumsFeedCopied(fdWhole, 100000);
        sumsFeedCopied(fdWhole, 100000);
        EXPECT_FALSE(sumsPieceEnd(1));
        EXPECT_EQ(c.rc, rs.rc);
        EXPECT_EQ(c.report, log());
        hashStop();
    }
    close(fdWhole);
}

} // namespace
