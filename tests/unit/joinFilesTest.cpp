// The join through real files: the buffer filled across pieces, the read
// and write counts (or the copies, where the system moves the bytes), every
// failure, a piece that ends early, and the refusal of a join whose whole
// file is one of its pieces. The failures are the buffer loop's here;
// the tests at the end run them on both paths.
#include "splitter/joinFiles.h"

#include "captureOutput.h"
#include "cmdline/commandLine.h"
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

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

const ULONG CB_MIB = 1048576;

// The buffer is filled across piece boundaries: 700000 + 348576 make the one
// full write, the rest (351424 + 600000 = 951424 bytes) the last.
TEST(SplitterJoin, FillsTheBufferAcrossPieces)
{
    for (bool fLoop : {true, false}) {
        SCOPED_TRACE(fLoop ? "loop" : "copy");
        JoinJob job({700000, 700000, 600000}, CB_MIB);
        CaptureOutput capPrepare;
        ASSERT_TRUE(prepareJoin());
        capPrepare.finish();
        EXPECT_EQ(rs.cbWholeFile, 2000000);
        EXPECT_EQ(rs.cbPiece, 700000);
        job.allocBuffer();
        SysDouble sys;
        if (fLoop)
            forceLoop(sys);
        CaptureOutput cap;
        EXPECT_TRUE(joinFiles());
        cap.finish();
        releaseJob();
        EXPECT_EQ(rs.rc, NO_ERROR);
        // The loop reads 700000, 348576, 351424 and 600000 bytes; the copy
        // moves each piece in one call.
        EXPECT_EQ(sys.calls(SC_READ), fLoop ? 4u : 0u);
        EXPECT_EQ(sys.calls(SC_WRITE), fLoop ? 2u : 0u);
        EXPECT_EQ(sys.calls(SC_COPYRANGE), fLoop ? 1u : 3u);
        EXPECT_TRUE(sameBytes(readFile(job.whole), job.bytes));
        EXPECT_EQ(cap.err, "");
        EXPECT_NE(cap.out.find("Joining 3 pieces of 700000 bytes into:\n " + job.whole + "...\n"),
                  std::string::npos)
            << cap.out;
        EXPECT_NE(cap.out.find("Reading file part     3\n(" + job.dir.path + "/p3.bin)...\n\n"),
                  std::string::npos)
            << cap.out;
    }
}

// The whole road: job start trims the buffer to a whole number of pieces.
TEST(SplitterJoin, RunsFromPreparationToTheLastWrite)
{
    for (bool fLoop : {true, false}) {
        SCOPED_TRACE(fLoop ? "loop" : "copy");
        JoinJob job({700000, 700000, 600000}, CB_MIB);
        SysDouble sys;
        if (fLoop)
            forceLoop(sys);
        CaptureOutput cap;
        EXPECT_TRUE(job.run());
        cap.finish();
        EXPECT_EQ(rs.rc, NO_ERROR);
        EXPECT_EQ(rs.cbBuffer, 700000u);
        EXPECT_EQ(sys.calls(SC_READ), fLoop ? 3u : 0u);
        EXPECT_EQ(sys.calls(SC_WRITE), fLoop ? 3u : 0u);
        EXPECT_EQ(sys.calls(SC_COPYRANGE), fLoop ? 1u : 3u);
        EXPECT_TRUE(sameBytes(readFile(job.whole), job.bytes));
        EXPECT_EQ(cap.err, "");
    }
}

// Unchecked, an empty piece costs the loop one read of 0 bytes, the copy no
// call at all, and nothing else.
TEST(SplitterJoin, AnEmptyPieceIsJoinedUnchecked)
{
    for (bool fLoop : {true, false}) {
        SCOPED_TRACE(fLoop ? "loop" : "copy");
        JoinJob job({1000, 0, 500}, CB_MIB);
        rs.flRun |= RS_CONFIRM | RS_NOCHECK | RS_PROGRESS;
        rs.flRun &= ~RS_UNATTENDED;
        SysDouble sys;
        if (fLoop)
            forceLoop(sys);
        CaptureOutput cap;
        EXPECT_TRUE(job.run());
        cap.finish();
        EXPECT_EQ(rs.rc, NO_ERROR);
        EXPECT_FALSE(rs.flRun & RS_PROGRESS);
        EXPECT_EQ(sys.calls(SC_READ), fLoop ? 3u : 0u);
        EXPECT_EQ(sys.calls(SC_COPYRANGE), fLoop ? 1u : 2u);
        EXPECT_TRUE(sameBytes(readFile(job.whole), job.bytes));
    }
}

struct FaultCase {
    const char *name;
    std::function<void(SysDouble &)> arm;
    APIRET rc;
    const char *pszErr;  // the start of the report
};

// Three pieces of 700000 bytes through a buffer of 1 MiB: read 2 fills the
// buffer, write 1 follows it.
const FaultCase faultCases[] = {
    {"ReadFails", [](SysDouble &s) { s.failCall(SC_READ, ERROR_READ_FAULT, 2); }, ERROR_READ_FAULT,
     "Error: file read operation failed.\nThe file gave fewer bytes than expected\nType 'vum help SYS0030'"},
    {"ShortWrite", [](SysDouble &s) { s.shortCount(SC_WRITE, 10, 1); }, ERROR_WRITE_FAULT,
     "Error: write operation failed (had to write 1048576 bytes, wrote 10 bytes).\n"},
    {"LastWriteFails", [](SysDouble &s) { s.failCall(SC_WRITE, ERROR_DISK_FULL, 2); }, ERROR_DISK_FULL,
     "Error: file write operation failed.\nNo space left on device\nType 'vum help SYS0112'"},
    {"PieceTwoCannotBeOpened", [](SysDouble &s) { s.failOpenOf("p2.bin", ERROR_ACCESS_DENIED); },
     ERROR_ACCESS_DENIED, "Error: failed to open the file:\n"},
    {"PieceSizeQueryFails", [](SysDouble &s) { s.failCall(SC_QUERYFILEINFO, ERROR_ACCESS_DENIED, 3); },
     ERROR_ACCESS_DENIED, "Error: file size query failed.\n"},
    {"WholeFileCannotBeCreated", [](SysDouble &s) { s.failCall(SC_OPEN, ERROR_DISK_FULL, 1); },
     ERROR_DISK_FULL, "Error: failed to open the file:\n"},
};

TEST(SplitterJoin, AFailureStopsTheJoinAndChangesNoPiece)
{
    for (const FaultCase &c : faultCases) {
        SCOPED_TRACE(c.name);
        JoinJob job({700000, 700000, 700000}, CB_MIB);
        size_t cFdsBefore = openFdCount();
        CaptureOutput capPrepare;
        ASSERT_TRUE(prepareJoin());
        capPrepare.finish();
        job.allocBuffer();
        SysDouble sys;
        forceLoop(sys);
        c.arm(sys);
        CaptureOutput cap;
        EXPECT_FALSE(joinFiles());
        cap.finish();
        releaseJob();
        EXPECT_EQ(rs.rc, c.rc);
        EXPECT_EQ(cap.err.rfind(c.pszErr, 0), 0u) << cap.err;
        EXPECT_TRUE(sameBytes(job.piece(1) + job.piece(2) + job.piece(3), job.bytes));
        EXPECT_EQ(openFdCount(), cFdsBefore);  // no handle left open
    }
}

// A piece that gives out before its measured size is a failed read, not an
// endless loop of empty reads.
TEST(SplitterJoin, APieceEndingEarlyIsAReadFault)
{
    JoinJob job({700000, 700000, 700000}, CB_MIB);
    CaptureOutput capPrepare;
    ASSERT_TRUE(prepareJoin());
    capPrepare.finish();
    job.allocBuffer();
    SysDouble sys;
    forceLoop(sys);
    sys.shortCount(SC_READ, 0, 2);
    CaptureOutput cap;
    EXPECT_FALSE(joinFiles());
    cap.finish();
    releaseJob();
    EXPECT_EQ(rs.rc, ERROR_READ_FAULT);
    EXPECT_EQ(sys.calls(SC_READ), 2u);
    EXPECT_EQ(cap.err, "Error: file read operation failed:\n" + job.dir.path +
                           "/p2.bin\nended before its expected size.\n" +
                           sysHint(30));
}

// A piece that shrank after the size pass (during a key wait, say) fails
// the join with the read report once its bytes are copied, and the whole
// file ends at exactly the bytes copied, with no tail of zeros.
TEST(SplitterJoin, APieceShorterThanTheSizePassFoundIsAReadFault)
{
    for (bool fLoop : {true, false}) {
        SCOPED_TRACE(fLoop ? "loop" : "copy");
        JoinJob job({700000, 700000, 700000}, CB_MIB / 4);
        CaptureOutput capPrepare;
        ASSERT_TRUE(prepareJoin());
        capPrepare.finish();
        ASSERT_EQ(truncate((job.dir / "p2.bin").c_str(), 300000), 0);
        job.allocBuffer();
        SysDouble sys;
        if (fLoop)
            forceLoop(sys);
        CaptureOutput cap;
        rs.hfWholeFile = HFILE_NONE;
        EXPECT_FALSE(joinFiles());
        cap.finish();
        releaseJob();
        EXPECT_EQ(rs.rc, ERROR_READ_FAULT);
        EXPECT_EQ(cap.err, "Error: file read operation failed:\n" + job.dir.path +
                               "/p2.bin\nended before its expected size.\n" +
                               sysHint(30));
        // The loop wrote its full buffers, the copy every byte it moved.
        EXPECT_TRUE(sameBytes(readFile(job.whole), job.bytes.substr(0, fLoop ? 3 * CB_MIB / 4 : 1000000)));
    }
}

// With /W a missing piece is asked about; without a console the answer is R,
// which stops at once, after one open.
TEST(SplitterJoin, TheOpenQuestionStopsWithR)
{
    JoinJob job({100, 100}, CB_MIB);
    rs.flRun = (rs.flRun & ~RS_UNATTENDED) | RS_CONFIRM | RS_NOCHECK;
    SysDouble sys;
    sys.failOpenOf("p2.bin", ERROR_ACCESS_DENIED);
    CaptureOutput cap;
    EXPECT_FALSE(job.run());
    cap.finish();
    EXPECT_EQ(rs.rc, ERROR_ACCESS_DENIED);
    EXPECT_EQ(sys.calls(SC_OPEN), 3u);
    EXPECT_NE(cap.err.find("Failed to open the file...\n   [S] ... retry,\n"
                           "   [R] ... terminate the program."),
              std::string::npos)
        << cap.err;
}

using SplitterJoinPrepare = JobPrepareFixture;

// Replacing the whole file would destroy the piece before it is read.
TEST_F(SplitterJoinPrepare, AWholeFileThatIsOneOfThePiecesIsRefused)
{
    for (ULONG flExtra : {0u, ULONG(RS_CONFIRM | RS_NOCHECK)}) {
        SCOPED_TRACE(flExtra);
        JoinJob job({1000, 2000, 3000}, CB_MIB);
        std::string other = job.dir / "other.bin";
        ASSERT_EQ(link((job.dir / "p2.bin").c_str(), other.c_str()), 0);
        rs.pszWholeFile = other.data();
        rs.flRun = (rs.flRun & ~RS_UNATTENDED) | flExtra;
        SysDouble sys;
        CaptureOutput cap;
        EXPECT_FALSE(applyOptionDefaults() && prepareJob());
        cap.finish();
        EXPECT_EQ(rs.rc, NO_ERROR);  // the run ends with 87
        EXPECT_EQ(sys.calls(SC_OPEN), 0u);
        EXPECT_EQ(job.piece(2), job.bytes.substr(1000, 2000));
        EXPECT_EQ(cap.err, "Error: the file to be created:\n" + other +
                               "\nis the file piece 2 to be joined:\n" + job.dir.path +
                               "/p2.bin\nNo join operation is possible.\n");
    }
}

TEST_F(SplitterJoinPrepare, AnExistingWholeFileOfItsOwnIsReplaced)
{
    JoinJob job({1000, 2000}, CB_MIB);
    writeFile(job.whole, std::string(5000, 'w'));
    CaptureOutput cap;
    EXPECT_TRUE(job.run());
    cap.finish();
    EXPECT_TRUE(sameBytes(readFile(job.whole), job.bytes));
}


// The join moved by the system (the copy) against the buffer loop: each
// case runs on both and must leave the same files, output, log, progress
// and code.
struct JoinCase {
    const char *name;
    std::vector<size_t> acbPieces;
    ULONG cbBuffer;
    Arm armCopy;
    Arm armLoop;
    bool fUnchecked = false;   // /N: pieces unmeasured, so no progress steps
    bool fConfirm = false;     // /W: a key before each piece
    int iWrongSum = -1;        // /K: the sums file lists every piece, and this
                               // one (from 1) with a wrong sum; -1: no /K
};

// Joins the case's pieces, set up anew in the job's directory.
Outcome runJoin(JoinJob &job, const JoinCase &c, bool fForceLoop)
{
    job.setUp(c.acbPieces, c.cbBuffer);
    rs.flRun |= (c.fUnchecked ? (ULONG)RS_NOCHECK : 0u) | (c.fConfirm ? (ULONG)RS_CONFIRM : 0u);
    static std::string sumsFile;
    if (c.iWrongSum >= 0) {
        std::string text;
        for (size_t i = 1; i <= job.names.size(); ++i)
            text += sumsLineOf(job.piece(i) + (i == (size_t)c.iWrongSum ? "x" : ""), job.names[i - 1]);
        text += sumsLineOf(job.bytes, "whole.bin");
        sumsFile = job.dir / "pieces.sha256";
        writeFile(sumsFile, text);
        rs.pszSumsFile = sumsFile.data();
    }
    startTestJob();
    return runCopy(job.dir, joinFiles, fForceLoop ? c.armLoop : c.armCopy, fForceLoop);
}

// Pieces of 1 MiB, 1 MiB and 512 KiB through a buffer of 1 MiB: copy n is
// read n and write n (the third write is the last one, of 512 KiB).
const std::vector<size_t> EVEN = {CB_MIB, CB_MIB, CB_MIB / 2};

const JoinCase joinCases[] = {
    {"Whole", EVEN, CB_MIB, nullptr, nullptr},
    {"BufferAcrossPieces", {700000, 700000, 600000}, CB_MIB, nullptr, nullptr},
    {"PiecesLargerThanTheBuffer", {200000, 200000, 100000}, 65536, nullptr, nullptr},
    {"AnEmptyPieceUnchecked", {1000, 0, 500}, CB_MIB, nullptr, nullptr, true},
    {"ReadSideFails", EVEN, CB_MIB, [](SysDouble &s) { s.failCall(SC_COPYRANGE, ERROR_READ_FAULT, 2); },
     [](SysDouble &s) { s.failCall(SC_READ, ERROR_READ_FAULT, 2); }},
    {"DiskFullOnTheWriteSide", EVEN, CB_MIB,
     [](SysDouble &s) { s.failCall(SC_COPYRANGE, ERROR_DISK_FULL, 2); },
     [](SysDouble &s) { s.failCall(SC_WRITE, ERROR_DISK_FULL, 2); }},
    {"ShortCopy", EVEN, CB_MIB, [](SysDouble &s) { s.shortCount(SC_COPYRANGE, 10, 1); },
     [](SysDouble &s) { s.shortCount(SC_WRITE, 10, 1); }},
    {"LastWriteShort", EVEN, CB_MIB, [](SysDouble &s) { s.shortCount(SC_COPYRANGE, 0, 3); },
     [](SysDouble &s) { s.shortCount(SC_WRITE, 0, 3); }},
    // Refused at the start of piece 2, when the buffer would hold 3392 bytes
    // (with the bar drawn: within piece 1).
    {"FallbackWithinAPiece", {200000, 200000, 100000}, 65536,
     [](SysDouble &s) { s.failCall(SC_COPYRANGE, ERROR_NOT_SUPPORTED, 2); }, nullptr},
    // The buffer is trimmed to 700000 bytes; refused at the start of piece 3,
    // when the buffer would hold the last 200000 bytes of piece 2.
    {"FallbackWithinTheBuffer", {700000, 900000, 600000}, CB_MIB,
     [](SysDouble &s) { s.failCall(SC_COPYRANGE, ERROR_NOT_SUPPORTED, 3); }, nullptr},
};

TEST(CopyPath, JoinGivesWhatTheLoopGives)
{
    JoinJob job;
    for (const JoinCase &c : joinCases) {
        SCOPED_TRACE(c.name);
        Outcome copy = runJoin(job, c, false);
        Outcome loop = runJoin(job, c, true);
        expectSame(copy, loop);
        if (!c.armCopy) {
            // One call a piece, for exactly its bytes; none for an empty one.
            std::vector<ULONG> pieces;
            for (size_t cb : c.acbPieces)
                if (cb != 0)
                    pieces.push_back((ULONG)cb);
            expectWholePieceCopies(copy, pieces, c.fUnchecked ? 0u : 320u);
        }
    }
}

// A piece that changes its size after it was opened and measured, before
// any of its bytes are copied: both paths take it at its measured size. One
// that grew gives its measured bytes only (the whole file is the pieces as
// measured), one that shrank is the read fault of a piece that ends early.
TEST(CopyPath, APieceThatChangesAfterItsMeasureIsTakenAtItsMeasuredSize)
{
    struct {
        const char *name;
        off_t cbNow;   // piece 2's size once it is measured
    } cases[] = {{"grows", 900000}, {"shrinks", 300000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        JoinJob job;
        std::string original;
        // Piece 2 is measured by the size query after its open, which the
        // open's own look answers: the file changes just before it.
        Arm arm = [&job, &c](SysDouble &sys) {
            auto fOpened = std::make_shared<bool>(false);
            sys.onOpen = [fOpened](const char *pszName) {
                *fOpened = std::string(pszName).size() >= 6 &&
                           std::string(pszName).compare(std::string(pszName).size() - 6, 6, "p2.bin") == 0;
            };
            std::string path = job.dir / "p2.bin";
            sys.onCall(SC_QUERYFILEINFO, [fOpened, path, &c] {
                if (!*fOpened)
                    return;
                *fOpened = false;
                std::string bytes = readFile(path);
                bytes.resize((size_t)c.cbNow, 'g');
                writeFile(path, bytes);
            });
        };
        JoinCase jc = {"changed", {700000, 700000, 700000}, CB_MIB, arm, arm};
        Outcome copy = runJoin(job, jc, false);
        original = job.bytes;
        Outcome loop = runJoin(job, jc, true);
        bool fGrows = c.cbNow > 700000;
        if (!fGrows) {
            // Stopped early, the loop keeps in its buffer what the copy has
            // written already.
            copy.files.erase("whole.bin");
            loop.files.erase("whole.bin");
        }
        expectSame(copy, loop);
        EXPECT_EQ(copy.fDone, fGrows ? TRUE : FALSE);
        EXPECT_EQ(copy.rc, fGrows ? NO_ERROR : ERROR_READ_FAULT);
        if (fGrows) {
            EXPECT_TRUE(sameBytes(copy.files["whole.bin"], original));
            EXPECT_EQ(copy.cbProgress, 2ull * 2100000);
            EXPECT_EQ(copy.err, "");
        } else {
            EXPECT_EQ(copy.err, "Error: file read operation failed:\n" + job.dir.path +
                                    "/p2.bin\nended before its expected size.\n" +
                                    sysHint(30));
        }
    }
}

// A piece that grows between two reads of the buffer loop: the second read
// asks for the buffer's free room, more than the piece's measured rest, and
// gets the new bytes too; only the measured rest is taken, as the copy takes
// the measured size. The buffer is trimmed to the first piece, 700000 bytes:
// piece 2 of 900000 takes two reads, and the second finds it grown.
TEST(CopyPath, APieceThatGrowsBetweenTwoReadsGivesItsMeasuredRest)
{
    JoinJob job;
    // Before the call given (counted from 1) of that kind, piece 2 grows by
    // 200000 bytes.
    auto growBefore = [&job](SysCall call, unsigned iCall) {
        return [&job, call, iCall](SysDouble &sys) {
            auto pcCalls = std::make_shared<unsigned>(0);
            std::string path = job.dir / "p2.bin";
            sys.onCall(call, [pcCalls, path, iCall] {
                if (++*pcCalls == iCall)
                    writeFile(path, readFile(path) + std::string(200000, 'g'));
            });
        };
    };
    JoinCase jc = {"grows", {700000, 900000, 600000}, CB_MIB, growBefore(SC_COPYRANGE, 2), growBefore(SC_READ, 3)};
    Outcome copy = runJoin(job, jc, false);
    std::string original = job.bytes;
    Outcome loop = runJoin(job, jc, true);
    ASSERT_EQ(readFile(job.dir / "p2.bin").size(), 1100000u) << "the piece did not grow";
    expectSame(copy, loop);
    EXPECT_TRUE(loop.fDone);
    EXPECT_EQ(loop.rc, NO_ERROR);
    EXPECT_TRUE(sameBytes(loop.files["whole.bin"], original));
    EXPECT_EQ(loop.cbProgress, 2ull * 2200000);
}

// Where the bar is drawn, no copy asks for more than one step of it (a 320th
// of the whole file), and the join gives what the loop gives, a refusal
// included. (Faults the double counts in calls would fall elsewhere.)
TEST(CopyPath, JoinWithTheBarDrawnMovesAStepACall)
{
    JoinJob job;
    for (const JoinCase &c : joinCases) {
        if (c.armLoop || c.fUnchecked)
            continue;
        SCOPED_TRACE(c.name);
        consoleAttach(-1, -1, 80, 25, FALSE, HFILE_NONE);
        Outcome copy = runJoin(job, c, false);
        Outcome loop = runJoin(job, c, true);
        consoleDetach();
        expectSame(copy, loop);
        ULONGLONG cbAll = 0;
        for (size_t cb : c.acbPieces)
            cbAll += cb;
        ASSERT_FALSE(copy.copyAsks.empty());
        for (ULONG cb : copy.copyAsks)
            ASSERT_LE(cb, cbAll / 320);
        if (!c.armCopy) {
            EXPECT_EQ(copy.cProgressSteps, 320u);
        }
    }
}

// With /K both paths check the same sums: every piece right, or piece 2
// listed with a wrong sum, which both stop for with the data error's code.
TEST(CopyPath, JoinChecksTheSameSumsOnBothPaths)
{
    JoinJob job;
    for (const JoinCase &base : joinCases) {
        for (int iWrong : {0, 2}) {
            SCOPED_TRACE(std::string(base.name) + (iWrong ? " wrong" : ""));
            JoinCase c = base;
            c.iWrongSum = iWrong;
            Outcome copy = runJoin(job, c, false);
            Outcome loop = runJoin(job, c, true);
            // The copy does not wait for a piece's sum at its end: it may
            // stop a piece later than the loop, which hashes its buffer
            // before it goes on; both report the same piece, or a fault
            // armed later that the copy met first.
            if (iWrong) {
                EXPECT_FALSE(copy.fDone);
                EXPECT_FALSE(loop.fDone);
                if (!base.armCopy) {
                    EXPECT_EQ(copy.rc, loop.rc);
                    EXPECT_EQ(copy.err, loop.err);
                    EXPECT_NE(copy.err.find("the file piece 2 differs"), std::string::npos) << copy.err;
                }
            } else {
                expectSame(copy, loop);
            }
            if (!base.armCopy) {
                EXPECT_EQ(copy.fDone, iWrong == 0);
                EXPECT_EQ(copy.rc, iWrong == 0 ? NO_ERROR : ERROR_CRC);
            }
        }
    }
}

// What the job screen shows when a piece is opened, after its key: the
// bar's full cells (row 14; four steps a cell) and the percentage line (row 15).
struct PieceScreen {
    std::string name;
    unsigned cCells;
    std::string percent;
};

// The text of cch cells of a row, without the blanks at its end.
std::string screenText(USHORT usRow, USHORT usCol, USHORT cch)
{
    std::string text;
    BYTE ch = 0, bAttr = 0;
    for (USHORT i = 0; i < cch && consoleGetCell(usRow, usCol + i, &ch, &bAttr); ++i)
        text += (char)ch;
    return text.erase(text.find_last_not_of(' ') + 1);
}

Arm recordScreens(std::vector<PieceScreen> &screens)
{
    return [&screens](SysDouble &s) {
        s.onOpen = [&screens](const char *pszName) {
            std::string name = pszName;
            name.erase(0, name.find_last_of("/\\") + 1);
            if (name[0] != 'p')
                return;
            unsigned cCells = 0;
            BYTE ch = 0, bAttr = 0;
            while (consoleGetCell(14, (USHORT)cCells, &ch, &bAttr) && ch == 0xDB)
                ++cCells;
            screens.push_back({name, cCells, screenText(15, 1, 25)});
        };
    };
}

// Pieces of 1000, 1100 and 900 bytes with /P /W: at each key the bar shows
// the reads so far and no write, since the buffer (3000 bytes) is written
// only at the end. The copy shows the same, not each stretch as read and as
// written at once.
TEST(CopyPath, AJoinsBarAtEachPieceIsTheLoops)
{
    JoinJob job;
    const std::vector<PieceScreen> expected = {
        {"p1.bin", 0, ""},
        {"p2.bin", 13, "current state :  16.56 %"},   // 53 of 320 steps
        {"p3.bin", 28, "current state :  35.00 %"},   // 112 steps
    };
    for (bool fForceLoop : {false, true}) {
        SCOPED_TRACE(fForceLoop ? "loop" : "copy");
        std::vector<PieceScreen> screens;
        JoinCase c = {"", {1000, 1100, 900}, CB_MIB, recordScreens(screens), recordScreens(screens)};
        c.fConfirm = true;
        consoleAttach(-1, -1, 80, 25, FALSE, HFILE_NONE);
        Outcome o = runJoin(job, c, fForceLoop);
        std::string last = screenText(15, 1, 25);
        consoleDetach();
        EXPECT_TRUE(o.fDone);
        EXPECT_EQ(o.cReads != 0, fForceLoop);
        ASSERT_EQ(screens.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(screens[i].name, expected[i].name);
            EXPECT_EQ(screens[i].cCells, expected[i].cCells) << expected[i].name;
            EXPECT_EQ(screens[i].percent, expected[i].percent);
        }
        EXPECT_EQ(last, "current state :  100.00 %");
    }
}

}  // namespace
