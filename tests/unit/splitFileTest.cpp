// The split from preparation to the last piece through real files: the
// pieces' bytes, the read and write counts (or the copies, where the system
// moves the bytes), and what a failure leaves. The failures are the buffer
// loop's here; the tests at the end run them on both paths.
#include "splitter/splitFile.h"

#include "captureOutput.h"
#include "jobFixture.h"
#include "sys/runState.h"
#include "splitter/jobPrepare.h"
#include "logged/fileOps.h"
#include "logged/memBlocks.h"
#include "sys/posix/consoleModel.h"
#include "sysDouble.h"
#include "testFiles.h"
#include "byteChecks.h"

#include "sysHint.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <vector>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

const ULONG CB_MIB = 1048576;

// How often the key prompt has been shown so far (standard output is
// captured into a file).
unsigned promptsShown()
{
    std::string out = readFile("/proc/self/fd/1");
    unsigned c = 0;
    for (size_t at = out.find("Press any key"); at != std::string::npos; at = out.find("Press any key", at + 1))
        ++c;
    return c;
}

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

// The loop reads and writes; without a bar the copy moves each piece in one
// call, however the loop's reads and writes would cut it.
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
            ULONG cPieces = (ULONG)((c.cbSource + c.cbPiece - 1) / c.cbPiece);
            EXPECT_EQ(sys.calls(SC_COPYRANGE), fLoop ? 1u : cPieces);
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
    EXPECT_NE(cap.out.find("Splitting:\n " + job.source + "\nin 7 pieces of 10 bytes...\n"),
              std::string::npos)
        << cap.out;
    EXPECT_NE(cap.out.find("Writing file part     7\n(" + job.outDir + "/pie00007.vum)...\n\n"),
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
     true, "Error: file read operation failed.\nThe file gave fewer bytes than expected\nType 'vum help SYS0030'"},
    {"ShortWrite", [](SysDouble &s) { s.shortCount(SC_WRITE, 10, 2); }, ERROR_WRITE_FAULT, 1, true,
     "Error: write operation failed (had to write 1048576 bytes, wrote 10 bytes).\n"},
    {"DiskFullOnWrite", [](SysDouble &s) { s.failCall(SC_WRITE, ERROR_DISK_FULL, 3); }, ERROR_DISK_FULL,
     2, true, "Error: file write operation failed.\nNo space left on device\nType 'vum help SYS0112'"},
    {"DriveFullBeforePieceThree",
     [](SysDouble &s) { s.setFreeSpace({64 * CB_MIB, 64 * CB_MIB, 64 * CB_MIB, 64 * CB_MIB, 512000}); },
     ERROR_DISK_FULL, 2, false, "Error: not enough disk space for the required operation.\n"},
    {"SpaceQueryFailsBeforePieceOne",
     [](SysDouble &s) { s.failCall(SC_QUERYFSINFO, ERROR_ACCESS_DENIED, 3); }, ERROR_DISK_FULL, 0, false,
     "Error: failed to get the amount of available space for drive C:.\nDosQueryFSInfo() returned "
     "5.\nError: not enough disk space for the required operation.\n"},
    {"SpaceQueryFailsUpFront", [](SysDouble &s) { s.failCall(SC_QUERYFSINFO, ERROR_ACCESS_DENIED, 1); },
     ERROR_ACCESS_DENIED, 0, false,
     "Error: failed to get the amount of available space for drive C:.\n"},
    {"PieceTwoCannotBeCreated", [](SysDouble &s) { s.failOpenOf("pie00002.vum", ERROR_ACCESS_DENIED); },
     ERROR_ACCESS_DENIED, 1, false, "Error: failed to open the file:\n"},
    // The source shrinks to 1.5 MiB after it was measured.
    {"SourceEndsEarly", [](SysDouble &s) { s.shortCount(SC_READ, 0, 3); }, ERROR_READ_FAULT, 2, true,
     "Error: file read operation failed:\n"},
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

// A piece that is the source under another name is refused before any
// piece is written, and the source keeps its bytes.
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
    EXPECT_TRUE(sameBytes(readFile(source), job.bytes));
    EXPECT_FALSE(fileExists(job.piecePath(1)));
    EXPECT_FALSE(fileExists(job.piecePath(3)));
    EXPECT_EQ(cap.err, "Error: the file piece 2:\n" + job.outDir + "/pie00002.vum\nis the file to be "
                       "splitted:\n" + alias + "\nNo split operation is possible.\n");
}

// Under /W each piece reaches the device (its data, then after its close its
// directory entry) before the key wait for the next medium, and the last
// one before the split ends; without /W nothing is flushed.
TEST(SplitterSplit, UnderConfirmEachPieceIsFlushedBeforeTheNextKeyWait)
{
    for (bool fConfirm : {true, false}) {
        SCOPED_TRACE(fConfirm ? "/W" : "without /W");
        SplitJob job(2621440, CB_MIB, CB_MIB);
        if (fConfirm)
            rs.flRun |= RS_CONFIRM;
        SysDouble sys;
        std::vector<unsigned> promptsAtFlush;
        sys.onCall(SC_RESETBUFFER, [&] { promptsAtFlush.push_back(promptsShown()); });
        CaptureOutput cap;
        EXPECT_TRUE(job.run());
        cap.finish();
        EXPECT_EQ(rs.rc, NO_ERROR);
        const std::vector<unsigned> expectedPrompts =
            fConfirm ? std::vector<unsigned>{1, 2, 3} : std::vector<unsigned>{};
        EXPECT_EQ(promptsAtFlush, expectedPrompts);
        EXPECT_EQ(sys.calls(SC_RESETDIRBUFFER), fConfirm ? 3u : 0u);
        // Data, close, directory entry, for each piece in turn.
        std::vector<SysCall> order;
        for (SysCall call : sys.journal)
            if (call == SC_RESETBUFFER || call == SC_RESETDIRBUFFER || (call == SC_CLOSE && fConfirm))
                order.push_back(call);
        std::vector<SysCall> expected;
        for (int i = 0; fConfirm && i < 3; ++i)
            expected.insert(expected.end(), {SC_RESETBUFFER, SC_CLOSE, SC_RESETDIRBUFFER});
        expected.push_back(SC_CLOSE);   // the source, closed at the end
        if (!fConfirm)
            expected.clear();
        EXPECT_EQ(order, expected);
    }
}

// A flush that fails under /W, or a close that fails with or without it, is
// the piece's write failure: reported with its name, the split stops.
TEST(SplitterSplit, AFailedFlushOrCloseIsAWriteFailure)
{
    const struct {
        const char *pszWhat;
        ULONG flExtra;
        SysCall call;
    } rows[] = {
        {"data flush", RS_CONFIRM, SC_RESETBUFFER},
        {"directory flush", RS_CONFIRM, SC_RESETDIRBUFFER},
        {"close under /W", RS_CONFIRM, SC_CLOSE},
        {"close", 0, SC_CLOSE},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.pszWhat);
        SplitJob job(2621440, CB_MIB, CB_MIB);
        rs.flRun |= row.flExtra;
        SysDouble sys;
        sys.failCall(row.call, ERROR_DISK_FULL, 2);
        CaptureOutput cap;
        EXPECT_FALSE(job.run());
        cap.finish();
        EXPECT_EQ(rs.rc, ERROR_DISK_FULL);
        EXPECT_EQ(cap.err, "Error: failed to complete the file:\n" + job.outDir + "/pie00002.vum.\n" +
                           sysHint(112));
        EXPECT_TRUE(sameBytes(readFile(job.piecePath(1)), job.bytes.substr(0, CB_MIB)));
        EXPECT_FALSE(fileExists(job.piecePath(3)));
    }
}

// A piece that another process replaced or changed after it was written,
// while the split went on, fails the split, named, instead of a success
// verdict over pieces that join to neither file.
TEST(SplitterSplit, APieceReplacedOrChangedBeforeTheEndFailsTheSplit)
{
    const struct {
        const char *pszWhat;
        std::function<void(const std::string &)> change;
    } rows[] = {
        {"replaced by another file", [](const std::string &path) {
             writeFile(path + ".new", std::string(CB_MIB, 'x'));
             rename((path + ".new").c_str(), path.c_str());
         }},
        {"rewritten in place", [](const std::string &path) {
             struct timespec ts = {0, 2000000};
             nanosleep(&ts, nullptr);
             writeFile(path, std::string(CB_MIB, 'x'));
         }},
        {"cut short", [](const std::string &path) { truncate(path.c_str(), 1000); }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.pszWhat);
        SplitJob job(2621440, CB_MIB, CB_MIB);
        SysDouble sys;
        // While the last piece is written, piece 1 is done.
        sys.onCall(SC_QUERYHANDLEID, [&] {
            if (sys.calls(SC_QUERYHANDLEID) == 3)
                row.change(job.piecePath(1));
        });
        CaptureOutput cap;
        EXPECT_FALSE(job.run());
        cap.finish();
        EXPECT_EQ(rs.rc, ERROR_SHARING_VIOLATION);
        EXPECT_EQ(cap.err, "Error: the file piece 1:\n" + job.outDir + "/pie00001.vum\nhas been "
                           "replaced or changed since it was written.\n");
    }
    // Under /W the media are gone by the end: nothing is compared.
    SplitJob job(2621440, CB_MIB, CB_MIB);
    rs.flRun |= RS_CONFIRM;
    SysDouble sys;
    sys.onCall(SC_RESETBUFFER, [&] {
        if (sys.calls(SC_RESETBUFFER) == 3)
            writeFile(job.piecePath(1), "another medium");
    });
    CaptureOutput cap;
    EXPECT_TRUE(job.run());
    cap.finish();
    EXPECT_EQ(sys.calls(SC_QUERYHANDLEID), 0u);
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
// and write n. 500000 bytes in pieces of 200000 through 65536 bytes: copy n
// is piece n, the loop's writes 65536 65536 65536 3392 | 62144 65536 65536
// 6784 | ...; a copy that stores part of its piece fails as the loop's write
// that holds the first byte not stored, a write that stores nothing where
// the copy stopped just where it begins.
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
    {"ShortCopyWithinAWriteOfThePiece", 500000, 200000, 65536,
     [](SysDouble &s) { s.shortCount(SC_COPYRANGE, 140000, 1); },
     [](SysDouble &s) { s.shortCount(SC_WRITE, 140000 - 131072, 3); }, nullptr},
    {"ShortCopyWithinTheSecondWriteOfAPiece", 500000, 200000, 65536,
     [](SysDouble &s) { s.shortCount(SC_COPYRANGE, 70000, 2); },
     [](SysDouble &s) { s.shortCount(SC_WRITE, 70000 - 62144, 6); }, nullptr},
    {"CopyStoppedWhereAWriteBegins", 500000, 200000, 65536,
     [](SysDouble &s) { s.shortCount(SC_COPYRANGE, 62144, 2); },
     [](SysDouble &s) { s.failCall(SC_WRITE, ERROR_DISK_FULL, 6); }, nullptr},
    // Refused at the start of piece 2, within the fourth buffer (with the bar
    // drawn: within piece 1 and its first buffer).
    {"FallbackWithinABufferAndAPiece", 500000, 200000, 65536,
     [](SysDouble &s) { s.failCall(SC_COPYRANGE, ERROR_NOT_SUPPORTED, 2); }, nullptr, nullptr},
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
        // The copy moved the bytes itself, up to a fallback, each piece in
        // one call that asks for all of it.
        if (!c.armCopy) {
            std::vector<ULONG> pieces;
            for (size_t cbAt = 0; cbAt < c.cbSource; cbAt += (size_t)c.cbPiece)
                pieces.push_back((ULONG)std::min((size_t)c.cbPiece, c.cbSource - cbAt));
            expectWholePieceCopies(copy, pieces, 320u);
        }
    }
}

// Where the bar is drawn, no copy asks for more than one step of it (a 320th
// of the file), and the runs give what the loop gives, a refusal included.
// (Faults the double counts in calls would fall elsewhere: left out.)
TEST(CopyPath, SplitWithTheBarDrawnMovesAStepACall)
{
    SplitJob job;
    for (const SplitCase &c : splitCases) {
        if (c.armLoop)
            continue;
        SCOPED_TRACE(c.name);
        consoleAttach(-1, -1, 80, 25, FALSE, HFILE_NONE);
        Outcome copy = runSplit(job, c, false);
        Outcome loop = runSplit(job, c, true);
        consoleDetach();
        expectSame(copy, loop);
        ASSERT_FALSE(copy.copyAsks.empty());
        for (ULONG cb : copy.copyAsks)
            ASSERT_LE(cb, c.cbSource / 320);
        if (!c.armCopy) {
            EXPECT_TRUE(copy.fDone);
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
