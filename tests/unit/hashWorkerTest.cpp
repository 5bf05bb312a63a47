// The hashing threads beside the copy: stretches read back from a file and
// stretches from memory, in any mix, give the digests of the pieces and of
// the whole, a piece's end being a mark that the caller does not wait for;
// small stretches met while the threads are idle are done on the caller's
// thread; a read-back that fails or comes short is handed over, never lost;
// the worker's own handles outlive the caller's and are all closed. Then the
// same failures as the join reports them.
#include "splitter/hashWorker.h"
#include "splitter/pieceSums.h"

#include "byteChecks.h"
#include "captureOutput.h"
#include "caseNames.h"
#include "jobFixture.h"
#include "sys/runState.h"
#include "runStateTest.h"
#include "logged/memBlocks.h"
#include "sysDouble.h"

#include "sysHint.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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

const ULONG C_PIECES_MAX = 400;

class HashWorkerTest : public LoggedRunTest {
protected:
    std::string data = patternBytes(3 * 1048576 + 12345, 7);
    int fd = -1;
    size_t cFdStart = 0;
    BYTE abPieces[C_PIECES_MAX * CB_SHA256] = {};
    ULONG cEnds = 0;
    BOOL start(BOOL fWhole = TRUE)
    {
        cEnds = 0;
        return hashStart(fWhole, abPieces, C_PIECES_MAX);
    }
    // Ends the next piece without waiting; its digest once everything is in.
    void endPiece(BOOL fFileDone = FALSE) { hashPieceEnd(++cEnds, fFileDone); }
    std::string piece(ULONG i) const { return asString(abPieces + (i - 1) * CB_SHA256); }
    void SetUp() override
    {
        LoggedRunTest::SetUp();
        writeFile(dir / "data", data);
        fd = open((dir / "data").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        cFdStart = openFdCount();
        ASSERT_TRUE(start());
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
    const std::vector<size_t> acbPiece = {1048576, 700001, 1, 3000, data.size() - 1751578};
    size_t ib = 0, iStretch = 0;
    std::vector<size_t> aibEnd;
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
        endPiece();
    }
    BYTE ab[CB_SHA256];
    HashFault fault;
    ASSERT_TRUE(hashWholeEnd(ab, &fault));
    EXPECT_EQ(NO_ERROR, fault.rc);
    EXPECT_TRUE(asString(ab) == digestOf(data));
    EXPECT_EQ(acbPiece.size(), hashPiecesDone(FALSE));
    size_t ibPiece = 0;
    for (size_t i = 0; i < acbPiece.size(); ++i) {
        EXPECT_TRUE(piece(i + 1) == digestOf(data.substr(ibPiece, acbPiece[i]))) << "piece " << i + 1;
        ibPiece += acbPiece[i];
    }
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
    endPiece(TRUE);
    EXPECT_EQ(1u, hashPiecesDone(TRUE));
    EXPECT_TRUE(piece(1) == digestOf(data));
    // The worker's handle is closed after its last stretch, not at the stop.
    EXPECT_EQ(cFdStart, openFdCount());
}

// Many small pieces, each of a file of its own, met while the threads are
// idle: read back and hashed on the caller's thread, one read each, with no
// handle of the worker's own.
TEST_F(HashWorkerTest, SmallPiecesAreHashedWhereTheyAre)
{
    hashStop();
    SysDouble sys;
    ASSERT_TRUE(start());
    for (size_t i = 0; i < 40; ++i) {
        hashFeedFile(fd, (LONGLONG)(i * 700), 700);
        endPiece(TRUE);
    }
    EXPECT_EQ(40u, hashPiecesDone(FALSE));   // no waiting needed
    EXPECT_EQ(40u, sys.calls(SC_READAT));
    EXPECT_EQ(0u, sys.calls(SC_DUPHANDLE));
    for (size_t i = 0; i < 40; ++i)
        EXPECT_TRUE(piece(i + 1) == digestOf(data.substr(i * 700, 700))) << "piece " << i + 1;
    BYTE ab[CB_SHA256];
    HashFault fault;
    ASSERT_TRUE(hashWholeEnd(ab, &fault));
    EXPECT_TRUE(asString(ab) == digestOf(data.substr(0, 28000)));
    hashStop();
}

// Stretches of many chunks, a piece ending inside a chunk's worth: the
// chunks are read back in their order, and each byte is read back once for
// both digests.
TEST_F(HashWorkerTest, StretchesOfManyChunksAreHashedInOrder)
{
    hashStop();
    SysDouble sys;
    ASSERT_TRUE(start());
    const size_t cbPiece = 2 * 1048576 + 777;
    const size_t acbStretch[] = {1300001, cbPiece - 1300001, data.size() - cbPiece};
    size_t ib = 0;
    for (size_t cb : acbStretch) {
        hashFeedFile(fd, (LONGLONG)ib, (ULONG)cb);
        ib += cb;
        if (ib == cbPiece || ib == data.size())
            endPiece();
    }
    BYTE ab[CB_SHA256];
    HashFault fault;
    ASSERT_TRUE(hashWholeEnd(ab, &fault));
    EXPECT_TRUE(asString(ab) == digestOf(data));
    ASSERT_EQ(2u, hashPiecesDone(FALSE));
    EXPECT_TRUE(piece(1) == digestOf(data.substr(0, cbPiece)));
    EXPECT_TRUE(piece(2) == digestOf(data.substr(cbPiece)));
    // Chunks of 1 MiB: 1300001 = 1 + 251425, 797928 = 1, 1060144 = 1 + 11568.
    EXPECT_EQ(5u, sys.calls(SC_READAT));
    hashStop();
}

// Hundreds of small pieces, each of a file of its own closed at once, as a
// split makes them: many go to the threads in one chunk, some are done on
// the caller's thread; every piece's digest is of its bytes alone, each
// stretch is read back once, and the worker never holds more than a bounded
// number of handles of its own.
TEST_F(HashWorkerTest, ManySmallPiecesOfTheirOwnFilesAreEachSummed)
{
    hashStop();
    SysDouble sys;
    ASSERT_TRUE(start());
    const size_t acbCycle[] = {5000, 100, 12000, 4097, 30000, 1, 8192, 4096};
    const size_t cPieces = 300;
    std::vector<size_t> aibPiece, acbPiece;
    size_t ib = 0, cStretches = 0, cFdMost = 0;
    for (size_t i = 0; i < cPieces; ++i) {
        size_t cb = acbCycle[i % (sizeof acbCycle / sizeof acbCycle[0])];
        int fdPiece = open((dir / "data").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fdPiece, 0);
        // A piece above 8 KiB in two stretches.
        size_t cbFirst = cb > 8192 ? cb / 2 : cb;
        hashFeedFile(fdPiece, (LONGLONG)ib, (ULONG)cbFirst);
        if (cb > cbFirst)
            hashFeedFile(fdPiece, (LONGLONG)(ib + cbFirst), (ULONG)(cb - cbFirst));
        cStretches += cb > cbFirst ? 2 : 1;
        close(fdPiece);
        endPiece(TRUE);
        cFdMost = std::max(cFdMost, openFdCount());
        aibPiece.push_back(ib);
        acbPiece.push_back(cb);
        ib += cb;
    }
    BYTE ab[CB_SHA256];
    HashFault fault;
    ASSERT_TRUE(hashWholeEnd(ab, &fault));
    EXPECT_TRUE(asString(ab) == digestOf(data.substr(0, ib)));
    ASSERT_EQ(cPieces, hashPiecesDone(FALSE));
    for (size_t i = 0; i < cPieces; ++i)
        EXPECT_TRUE(piece(i + 1) == digestOf(data.substr(aibPiece[i], acbPiece[i]))) << "piece " << i + 1;
    EXPECT_EQ(cStretches, sys.calls(SC_READAT));
    EXPECT_LE(sys.calls(SC_DUPHANDLE), cPieces);
    EXPECT_LE(cFdMost, cFdStart + 66);
    EXPECT_EQ(cFdStart, openFdCount());
    hashStop();
}

// A read-back that fails or comes short among many small pieces of one
// file (as a join writes them), on the caller's thread or on the reader's:
// the piece named is the one whose stretch was being read back.
struct SmallFaultCase {
    const char *pszWhat;
    ULONG cbPiece;     // up to 4 KiB: read back here, on the caller's thread
    APIRET rcFail;     // 0: a short count
    unsigned nth;
};

void PrintTo(const SmallFaultCase &c, std::ostream *pos)
{
    *pos << c.pszWhat;
}

class SmallPieceFaults : public HashWorkerTest, public ::testing::WithParamInterface<SmallFaultCase> {};

TEST_P(SmallPieceFaults, NameThePieceReadBack)
{
    const SmallFaultCase &c = GetParam();
    hashStop();
    SysDouble sys;
    if (c.rcFail)
        sys.failCall(SC_READAT, c.rcFail, c.nth);
    else
        sys.shortCount(SC_READAT, 10, c.nth);
    ASSERT_TRUE(start());
    for (size_t i = 0; i < 100; ++i) {
        hashFeedFile(fd, (LONGLONG)(i * c.cbPiece), c.cbPiece);
        endPiece();
    }
    BYTE ab[CB_SHA256];
    HashFault fault = {NO_ERROR, FALSE, 0};
    EXPECT_FALSE(hashWholeEnd(ab, &fault));
    EXPECT_EQ(c.rcFail ? c.rcFail : (APIRET)ERROR_READ_FAULT, fault.rc);
    EXPECT_EQ(c.rcFail ? FALSE : TRUE, fault.fShort);
    EXPECT_EQ(c.nth, fault.iPiece);
    hashStop();
}

INSTANTIATE_TEST_SUITE_P(ReadBack, SmallPieceFaults, ::testing::Values(
    SmallFaultCase{"here, first fails", 700, ERROR_READ_FAULT, 1},
    SmallFaultCase{"here, 37th comes short", 700, 0, 37},
    SmallFaultCase{"reader, first fails", 5000, ERROR_READ_FAULT, 1},
    SmallFaultCase{"reader, 37th bad handle", 5000, ERROR_INVALID_HANDLE, 37},
    SmallFaultCase{"reader, 64th comes short", 5000, 0, 64}), CaseNames());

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
        // Stretches of 2 MiB: 12 MiB in six, 8 MiB + 5 in four and 5 bytes.
        EXPECT_EQ(fSums ? 11u : 2u, sys.calls(SC_COPYRANGE));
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

// The sums file's write and close fail as the batch file's do: each
// reported with the file named, the split failed, never its success.
TEST(SumsBesideTheCopy, TheSumsFileFailsLikeTheBatchFile)
{
    const struct {
        const char *pszWhat;
        SysCall call;
        std::string report;
    } rows[] = {
        {"write", SC_WRITE, "Error: file write operation failed.\n" + sysHint(112)},
        {"close", SC_CLOSE, "Error: failed to complete the file:\n@/vum.sha256.\n" + sysHint(112)},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.pszWhat);
        SplitJob job(300000, 100000, 65536);
        static char szDefaultSums[] = "";
        rs.pszSumsFile = szDefaultSums;
        SysDouble sys;
        // The next call of its kind after the sums file's open is its own.
        sys.onOpen = [&sys, &row](const char *pszName) {
            if (std::string(pszName).find("vum.sha256") != std::string::npos)
                sys.failCall(row.call, ERROR_DISK_FULL, sys.calls(row.call) + 1);
        };
        CaptureOutput cap;
        EXPECT_FALSE(job.run());
        cap.finish();
        EXPECT_EQ(ERROR_DISK_FULL, rs.rc);
        std::string report = row.report;
        size_t iAt = report.find('@');
        if (iAt != std::string::npos)
            report.replace(iAt, 1, job.outDir);
        // The question after it has no console here: what is shown is the
        // failure itself, as for the batch file.
        auto noCr = [](std::string text) {
            text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
            return text;
        };
        EXPECT_EQ(noCr(report), noCr(cap.err));
    }
}

// Without the whole file's digest only the piece thread reads back.
TEST_F(HashWorkerTest, NoWholeDigestNoSecondReadBack)
{
    hashStop();
    SysDouble sys;
    ASSERT_TRUE(start(FALSE));
    for (size_t ib = 0; ib < 1048576; ib += 131072)
        hashFeedFile(fd, (LONGLONG)ib, 131072);
    endPiece();
    EXPECT_EQ(1u, hashPiecesDone(TRUE));
    EXPECT_TRUE(piece(1) == digestOf(data.substr(0, 1048576)));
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

// A failure at any stretch of the first piece is handed over once it is
// hashed, and again at every later end: the digests are spoilt for good.
TEST_P(HashFaults, AreHandedOverAtEveryEnd)
{
    const FaultCase &c = GetParam();
    hashStop();
    SysDouble sys;
    if (c.rcFail)
        sys.failCall(c.call, c.rcFail, c.nth);
    else
        sys.shortCount(c.call, 1000, c.nth);
    ASSERT_TRUE(start());
    for (size_t ib = 0; ib < 2 * 1048576; ib += 262144)
        hashFeedFile(fd, (LONGLONG)ib, 262144);
    endPiece();
    hashPiecesDone(TRUE);
    BYTE ab[CB_SHA256];
    HashFault fault = {NO_ERROR, FALSE, 0};
    EXPECT_FALSE(hashFaultless(&fault));
    EXPECT_EQ(c.rcFault, fault.rc);
    EXPECT_EQ(c.fShort, fault.fShort);
    EXPECT_EQ(c.rcFault == ERROR_TOO_MANY_OPEN_FILES ? 0u : 1u, fault.iPiece);
    hashFeedBuffer((const BYTE *)data.data(), 10);
    endPiece();
    fault = {NO_ERROR, FALSE, 0};
    EXPECT_FALSE(hashFaultless(&fault));
    EXPECT_EQ(c.rcFault, fault.rc);
    fault = {NO_ERROR, FALSE, 0};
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

// The same faults as a split meets them: the report of a failed read (or of
// a piece that ended early, named), and its code.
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
        static char szPrefix[] = "pie", szSuffix[] = ".vum";
        rs.maskSplit = {szPrefix, szSuffix, 5};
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
         "Error: file read operation failed:\npie00001.vum\nended before its expected size.\n"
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
        ASSERT_TRUE(hashStart(TRUE, rs.pbSums, 2));
        rs.rc = NO_ERROR;
        sumsFeedCopied(fdWhole, 100000);
        sumsFeedCopied(fdWhole, 100000);
        hashPiecesDone(TRUE);   // the fault is handed over once it happened
        EXPECT_FALSE(sumsPieceEnd(1));
        EXPECT_EQ(c.rc, rs.rc);
        EXPECT_EQ(c.report, log());
        hashStop();
    }
    close(fdWhole);
}

} // namespace
