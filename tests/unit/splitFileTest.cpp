// The split from preparation to the last piece through real files: the
// pieces' bytes, the read and write counts (or the copies, where the system
// moves the bytes), and what a failure leaves. The failures are the buffer
// loop's here; the tests at the end run them on both paths.
#include "splitter/splitFile.h"

#include "captureOutput.h"
#include "jobFixture.h"
#include "frame/runState.h"
#include "splitter/jobPrepare.h"
#include "sys/fileOps.h"
#include "sys/memBlocks.h"
#include "sysDouble.h"
#include "testFiles.h"
#include "byteChecks.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

const ULONG CB_MIB = 1048576;

struct CountCase {
    const char *name;
    size_t cbSource;
    LONGLONG cbPiece;
    ULONG cbBuffer;
    ULONG cbBufferUsed;
    unsigned cReads;
    unsigned cWrites;
};

const CountCase countCases[] = {
    // One read and one write per piece.
    {"BufferOfOnePiece", 2621440, CB_MIB, CB_MIB, CB_MIB, 3, 3},
    // The buffer is trimmed to the file: one read feeds all pieces.
    {"BufferOfTheWholeFile", 2621440, CB_MIB, 4 * CB_MIB, 2621440, 1, 3},
    // A buffer of two pieces: each read feeds two.
    {"BufferOfTwoPieces", 1000000, 300000, 700000, 600000, 2, 4},
    // Pieces larger than the buffer: whole-buffer reads, writes cut at the
    // piece ends (200000 = 3 * 65536 + 3392, then 62144 + 2 * 65536 + 6784,
    // then 58752 + 41248).
    {"PiecesLargerThanTheBuffer", 500000, 200000, 65536, 65536, 8, 10},
};

// The loop reads and writes; the copy moves each write's stretch in one call.
TEST(SplitterSplit, PiecesHoldTheirStretchesWithWholeBufferReads)
{
    for (bool fLoop : {true, false}) {
        for (const CountCase &c : countCases) {
            SCOPED_TRACE(std::string(c.name) + (fLoop ? " (loop)" : " (copy)"));
            SplitJob job(c.cbSource, c.cbPiece, c.cbBuffer);
            SysDouble sys;
            if (fLoop)
                forceLoop(sys);
            CaptureOutput cap;
            EXPECT_TRUE(job.run());
            cap.finish();
            EXPECT_EQ(rs.rc, NO_ERROR);
            EXPECT_EQ(rs.cbBuffer, c.cbBufferUsed);
            EXPECT_EQ(sys.calls(SC_READ), fLoop ? c.cReads : 0u);
            EXPECT_EQ(sys.calls(SC_WRITE), fLoop ? c.cWrites : 0u);
            EXPECT_EQ(sys.calls(SC_COPYRANGE), fLoop ? 1u : c.cWrites);
            ULONG cPieces = (ULONG)((c.cbSource + c.cbPiece - 1) / c.cbPiece);
            EXPECT_EQ(rs.cPieces, cPieces);
            for (ULONG i = 1; i <= cPieces; ++i)
                EXPECT_TRUE(
                    sameBytes(readFile(job.piecePath(i)), job.bytes.substr((i - 1) * c.cbPiece, c.cbPiece)))
                    << "piece " << i;
            EXPECT_FALSE(fileExists(job.piecePath(cPieces + 1)));
            EXPECT_EQ(cap.err, "");
        }
    }
}

TEST(SplitterSplit, AnnouncesEachPieceRightAligned)
{
    SplitJob job(70, 10, CB_MIB);
    CaptureOutput cap;
    EXPECT_TRUE(job.run());
    cap.finish();
    EXPECT_NE(cap.out.find("Splitting:\r\n " + job.source + "\r\nin 7 pieces of 10 bytes...\r\n"),
              std::string::npos)
        << cap.out;
    EXPECT_NE(cap.out.find("Writing file part     7\r\n(" + job.outDir + "\\pie00007.vum)...\r\n\r\n"),
              std::string::npos)
        << cap.out;
}

struct FaultCase {
    const char *name;
    std::function<void(SysDouble &)> arm;
    APIRET rc;
    ULONG cComplete;   // pieces written whole
    bool fStarted;     // the next piece exists (created at its full size)
    const char *pszErr;  // the start of the report; null: not checked
};

// 2621440 bytes in pieces of 1 MiB through a buffer of 1 MiB: read n and
// write n belong to piece n; the free space is asked twice up front (the
// estimate, then the test), then before each piece.
const FaultCase faultCases[] = {
    {"ReadFails", [](SysDouble &s) { s.failCall(SC_READ, ERROR_READ_FAULT, 2); }, ERROR_READ_FAULT, 1,
     true, "Error: file read operation failed.\r\nType 'HELP SYS0030'"},
    {"ShortWrite", [](SysDouble &s) { s.shortCount(SC_WRITE, 10, 2); }, ERROR_WRITE_FAULT, 1, true,
     "Error: write operation failed (had to write 1048576 bytes, wrote 10 bytes).\r\n"},
    {"DiskFullOnWrite", [](SysDouble &s) { s.failCall(SC_WRITE, ERROR_DISK_FULL, 3); }, ERROR_DISK_FULL,
     2, true, "Error: file write operation failed.\r\nType 'HELP SYS0112'"},
    {"DriveFullBeforePieceThree",
     [](SysDouble &s) { s.setFreeSpace({64 * CB_MIB, 64 * CB_MIB, 64 * CB_MIB, 64 * CB_MIB, 512000}); },
     ERROR_DISK_FULL, 2, false, "Error: not enough disk space for the required operation.\r\n"},
    {"SpaceQueryFailsBeforePieceOne",
     [](SysDouble &s) { s.failCall(SC_QUERYFSINFO, ERROR_ACCESS_DENIED, 3); }, ERROR_DISK_FULL, 0, false,
     "Error: failed to get the amount of available space for drive C:.\r\nDosQueryFSInfo() returned "
     "5.\r\nError: not enough disk space for the required operation.\r\n"},
    {"SpaceQueryFailsUpFront", [](SysDouble &s) { s.failCall(SC_QUERYFSINFO, ERROR_ACCESS_DENIED, 1); },
     ERROR_ACCESS_DENIED, 0, false,
     "Error: failed to get the amount of available space for drive C:.\r\n"},
    {"PieceTwoCannotBeCreated", [](SysDouble &s) { s.failOpenOf("pie00002.vum", ERROR_ACCESS_DENIED); },
     ERROR_ACCESS_DENIED, 1, false, "Error: failed to open the file:\r\n"},
    // The source shrinks to 1.5 MiB after it was measured.
    {"SourceEndsEarly", [](SysDouble &s) { s.shortCount(SC_READ, 0, 3); }, ERROR_READ_FAULT, 2, true,
     "Error: file read operation failed:\r\n"},
};

TEST(SplitterSplit, AFailureStopsTheSplitAndLeavesThePiecesWritten)
{
    for (const FaultCase &c : faultCases) {
        SCOPED_TRACE(c.name);
        SplitJob job(2621440, CB_MIB, CB_MIB);
        size_t cFdsBefore = openFdCount();
        SysDouble sys;
        forceLoop(sys);
        c.arm(sys);
        CaptureOutput cap;
        EXPECT_FALSE(job.run());
        cap.finish();
        EXPECT_EQ(rs.rc, c.rc);
        for (ULONG i = 1; i <= c.cComplete; ++i)
            EXPECT_TRUE(sameBytes(readFile(job.piecePath(i)), job.bytes.substr((i - 1) * CB_MIB, CB_MIB))) << i;
        EXPECT_EQ(fileExists(job.piecePath(c.cComplete + 1)), c.fStarted);
        EXPECT_FALSE(fileExists(job.piecePath(c.cComplete + 2)));
        EXPECT_EQ(cap.err.rfind(c.pszErr, 0), 0u) << cap.err;
        EXPECT_EQ(openFdCount(), cFdsBefore);  // no handle left open
    }
}

// Before each piece the drive needs room for that piece alone, to the byte:
// 3100 bytes in pieces of 1000, asked twice up front, then 1000, 1000, 1000
// and 100.
TEST(SplitterSplit, EachPieceNeedsRoomForItsOwnBytes)
{
    for (unsigned long long cbLastFree : {100ull, 99ull}) {
        SCOPED_TRACE(cbLastFree);
        SplitJob job(3100, 1000, CB_MIB);
        SysDouble sys;
        sys.setFreeSpace({3100, 3100, 1000, 1000, 1000, cbLastFree}, 1);
        CaptureOutput cap;
        EXPECT_EQ(job.run(), cbLastFree == 100);
        cap.finish();
        EXPECT_EQ(rs.rc, cbLastFree == 100 ? NO_ERROR : ERROR_DISK_FULL);
        EXPECT_EQ(sys.calls(SC_QUERYFSINFO), 6u);
        EXPECT_TRUE(sameBytes(readFile(job.piecePath(3)), job.bytes.substr(2000, 1000)));
        EXPECT_EQ(fileExists(job.piecePath(4)), cbLastFree == 100);
    }
}

// The source holds a shared lock while it is split; the exclusive open of
// a piece of the same name is refused, and the source keeps its bytes.
TEST(SplitterSplit, APieceNamedLikeTheSourceIsRefused)
{
    SplitJob job(2621440, CB_MIB, CB_MIB);
    std::string source = job.piecePath(2);
    writeFile(source, job.bytes);
    std::string alias = job.dir / "pcs/../pcs/pie00002.vum";
    rs.pszWholeFile = alias.data();
    CaptureOutput cap;
    EXPECT_FALSE(job.run());
    cap.finish();
    EXPECT_EQ(rs.rc, ERROR_SHARING_VIOLATION);
    EXPECT_TRUE(sameBytes(readFile(source), job.bytes));
    EXPECT_TRUE(sameBytes(readFile(job.piecePath(1)), job.bytes.substr(0, CB_MIB)));
    EXPECT_FALSE(fileExists(job.piecePath(3)));
    EXPECT_EQ(cap.err.rfind("Error: failed to open the file:\r\n" + job.outDir + "\\pie00002.vum.\r\n", 0),
              0u)
        << cap.err;
}


// The split moved by the system (the copy) against the buffer loop: each
// case runs on both and must leave the same files, output, log, progress
// and code.
struct SplitCase {
    const char *name;
    size_t cbSource;
    LONGLONG cbPiece;
    ULONG cbBuffer;
    Arm armCopy;   // the fault as the copy meets it
    Arm armLoop;   // the same fault as the loop meets it
    Hook between;  // after the job started, before the copy
    bool fSums = false;   // /K: the sums file pcs/vum.sha256
};

// Splits the case's source, set up anew in the job's directory.
Outcome runSplit(SplitJob &job, const SplitCase &c, bool fForceLoop)
{
    job.setUp(c.cbSource, c.cbPiece, c.cbBuffer);
    static char szDefaultSums[] = "";
    if (c.fSums)
        rs.pszSumsFile = szDefaultSums;
    startTestJob();
    if (c.between)
        c.between();
    return runCopy(job.dir, splitFile, fForceLoop ? c.armLoop : c.armCopy, fForceLoop);
}

// 2621440 bytes in pieces of 1 MiB through a buffer of 1 MiB: copy n is read n
// and write n. 500000 bytes in pieces of 200000 through 65536 bytes: the
// copies are the writes, 65536 65536 65536 3392 | 62144 65536 65536 6784 | ...
const SplitCase splitCases[] = {
    {"Whole", 2621440, CB_MIB, CB_MIB, nullptr, nullptr, nullptr},
    {"BufferOfThreePieces", 300000, 100000, CB_MIB, nullptr, nullptr, nullptr},
    {"PiecesLargerThanTheBuffer", 500000, 200000, 65536, nullptr, nullptr, nullptr},
    {"ReadSideFails", 2621440, CB_MIB, CB_MIB,
     [](SysDouble &s) { s.failCall(SC_COPYRANGE, ERROR_READ_FAULT, 2); },
     [](SysDouble &s) { s.failCall(SC_READ, ERROR_READ_FAULT, 2); }, nullptr},
    {"DiskFullOnTheWriteSide", 2621440, CB_MIB, CB_MIB,
     [](SysDouble &s) { s.failCall(SC_COPYRANGE, ERROR_DISK_FULL, 3); },
     [](SysDouble &s) { s.failCall(SC_WRITE, ERROR_DISK_FULL, 3); }, nullptr},
    {"ShortCopy", 2621440, CB_MIB, CB_MIB, [](SysDouble &s) { s.shortCount(SC_COPYRANGE, 10, 2); },
     [](SysDouble &s) { s.shortCount(SC_WRITE, 10, 2); }, nullptr},
    {"DriveFullBeforePieceThree", 2621440, CB_MIB, CB_MIB,
     [](SysDouble &s) { s.setFreeSpace({64 * CB_MIB, 64 * CB_MIB, 512000}); },
     [](SysDouble &s) { s.setFreeSpace({64 * CB_MIB, 64 * CB_MIB, 512000}); }, nullptr},
    {"FallbackWithinABufferAndAPiece", 500000, 200000, 65536,
     [](SysDouble &s) { s.failCall(SC_COPYRANGE, ERROR_NOT_SUPPORTED, 5); }, nullptr, nullptr},
    {"FallbackWithinAPiece", 500000, 200000, 65536,
     [](SysDouble &s) { s.failCall(SC_COPYRANGE, ERROR_NOT_SUPPORTED, 3); }, nullptr, nullptr},
    {"FallbackWithinAPieceOfTheBuffer", 300000, 100000, CB_MIB,
     [](SysDouble &s) { s.failCall(SC_COPYRANGE, ERROR_NOT_SUPPORTED, 2); }, nullptr, nullptr},
};

TEST(CopyPath, SplitGivesWhatTheLoopGives)
{
    SplitJob job;
    for (const SplitCase &c : splitCases) {
        SCOPED_TRACE(c.name);
        Outcome copy = runSplit(job, c, false);
        Outcome loop = runSplit(job, c, true);
        expectSame(copy, loop);
        EXPECT_GT(copy.cCopies, 0u);
        // The copy moved the bytes itself, up to a fallback.
        if (!c.armCopy) {
            EXPECT_EQ(copy.cReads + copy.cWrites, 0u);
            EXPECT_TRUE(copy.fDone);
            EXPECT_EQ(copy.cbProgress, 2 * c.cbSource);
            EXPECT_EQ(copy.cProgressSteps, 320u);
        }
    }
}

// With /K both paths write the same sums file, fallbacks and failures
// included, and it holds the sums of the pieces and the source.
TEST(CopyPath, SplitSumsAreTheSameOnBothPaths)
{
    SplitJob job;
    for (const SplitCase &base : splitCases) {
        SCOPED_TRACE(base.name);
        SplitCase c = base;
        c.fSums = true;
        Outcome copy = runSplit(job, c, false);
        Outcome loop = runSplit(job, c, true);
        expectSame(copy, loop);
        if (!copy.fDone) {
            EXPECT_EQ(copy.files.count("pcs/vum.sha256"), 0u);
            continue;
        }
        std::string expected;
        for (const auto &f : copy.files)
            if (f.first.rfind("pcs/pie", 0) == 0)
                expected += sumsLineOf(f.second, f.first.substr(4));
        expected += sumsLineOf(job.bytes, "data.bin");
        EXPECT_EQ(copy.files["pcs/vum.sha256"], expected);
    }
}

// The source shrinks after it was measured: the copy reaches its end early.
TEST(CopyPath, ASplitSourceEndingEarlyIsAReadFaultOnBothPaths)
{
    SplitJob job;
    SplitCase c = {"", 2621440, CB_MIB, CB_MIB, nullptr, nullptr,
                   [&job] { ASSERT_EQ(truncate(job.source.c_str(), 1572864), 0); }};
    Outcome copy = runSplit(job, c, false);
    Outcome loop = runSplit(job, c, true);
    expectSame(copy, loop);
    EXPECT_EQ(copy.rc, ERROR_READ_FAULT);
    EXPECT_NE(copy.err.find("ended before its expected size."), std::string::npos) << copy.err;
}

// Under /V the trace lists every read and write: the loop runs.
TEST(CopyPath, TheTraceKeepsTheLoop)
{
    SplitJob job;
    SplitCase c = {"", 300000, 100000, CB_MIB, nullptr, nullptr, [] { rs.flRun |= RS_VERBOSE; }};
    Outcome o = runSplit(job, c, false);
    EXPECT_TRUE(o.fDone);
    EXPECT_EQ(o.cCopies, 0u);
    EXPECT_EQ(o.cReads, 1u);
    EXPECT_EQ(o.cWrites, 3u);
    EXPECT_NE(o.out.find("File read: hf:"), std::string::npos);
    EXPECT_NE(o.out.find("File write: hf:"), std::string::npos);
}

}  // namespace
