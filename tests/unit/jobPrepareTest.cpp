// Job preparation: the refusals of a split and a join before anything is
// written, the measuring of the pieces, the buffer size and the job start.
#include "splitter/jobPrepare.h"

#include "captureOutput.h"
#include "jobFixture.h"
#include "cmdline/commandLine.h"
#include "sys/runState.h"
#include "logged/fileOps.h"
#include "logged/memBlocks.h"
#include "sysDouble.h"
#include "testFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using SplitterSplitPrepare = JobPrepareFixture;
using SplitterJoinPrepare = JobPrepareFixture;
using SplitterJobStart = JobPrepareFixture;

// The job a test prepares next: what a job before it held is released first.
void resetForPrepare(ULONG flRun)
{
    // The release has to come before the reset: the run state holds the pointer to the job's
    // buffer, and clearing it first would lose the block.
    releaseJob();
    resetRunState();
    rs.flRun = flRun;
    // The size startJob begins with and may only trim, so it is set anew for each job.
    rs.cbBuffer = 1048576;
}

TEST_F(SplitterSplitPrepare, RefusesAMissingNameAndAnEmptyFile)
{
    resetForPrepare(RS_SPLIT);
    rs.cPieces = 3;
    CaptureOutput capName;
    // Either step may refuse the job, and the && keeps the preparation from running on options
    // already refused.
    EXPECT_FALSE(applyOptionDefaults() && prepareJob());
    capName.finish();
    EXPECT_EQ(capName.err, "Error: the name of the file to be splitted has not been specified\n"
                           "Type \"VUM ?\" for details on the program usage.\n");

    ScratchDir dir;
    std::string empty = dir / "empty.bin";
    writeFile(empty, "");
    resetForPrepare(RS_SPLIT | RS_UNATTENDED);
    rs.cPieces = 3;
    // rs takes pointers into the strings of the test, not copies, so these must outlive the
    // preparation and stay unchanged during it.
    rs.pszWholeFile = empty.data();
    std::string batch = dir / "join.cmd";
    rs.pszBatchFile = batch.data();
    CaptureOutput capEmpty;
    EXPECT_FALSE(applyOptionDefaults() && prepareJob());
    capEmpty.finish();
    EXPECT_EQ(capEmpty.out, "Opening:\n " + empty + "...\n");
    EXPECT_EQ(capEmpty.err, "Error: the size of the file:\n" + empty +
                                "\nis 0 byte.\nNo split operation is possible.\n");
    // The batch file is named in the options only so that its absence can be checked: the empty
    // source has to be found before it is written.
    EXPECT_FALSE(fileExists(batch));
}

// A path that would not fit is refused after widening, before the batch
// file is written.
TEST_F(SplitterSplitPrepare, RefusesTooLongPiecePathsBeforeTheBatchFile)
{
    ScratchDir dir;
    std::string source = dir / "data.bin";
    writeFile(source, patternBytes(1000));
    std::string batch = dir / "join.cmd";
    // Fills the directory up to 250 characters whatever the length of the scratch path, which must
    // not exceed 249 for the subtraction to hold. The 12 characters of a piece name are "pie",
    // five digits and ".vum", so with the slash the path comes to 263.
    std::string outDir = dir.path + "/" + std::string(249 - dir.path.size(), 'd');
    resetForPrepare(RS_SPLIT | RS_UNATTENDED);
    rs.cPieces = 3;
    rs.pszWholeFile = source.data();
    rs.pszBatchFile = batch.data();
    rs.pszOutDir = outDir.data();  // 250 + 1 + 12 characters
    SysDouble sys;
    CaptureOutput cap;
    EXPECT_FALSE(applyOptionDefaults() && prepareJob());
    cap.finish();
    EXPECT_EQ(cap.err.rfind("Error: the path of the file pieces is too long (263 characters):\n", 0), 0u)
        << cap.err;
    EXPECT_FALSE(fileExists(batch));
    // The length is checked before the free room is asked for, so a path that cannot be used costs
    // no look at the disk.
    EXPECT_EQ(sys.calls(SC_QUERYFSINFO), 0u);
}

TEST_F(SplitterSplitPrepare, AppliesTheDefaultMaskAndWritesTheBatchFile)
{
    ScratchDir dir;
    std::string source = dir / "data.bin";
    writeFile(source, patternBytes(1000));
    std::string batch = dir / "join.cmd";
    resetForPrepare(RS_SPLIT | RS_UNATTENDED);
    rs.cPieces = 3;
    rs.pszWholeFile = source.data();
    rs.pszBatchFile = batch.data();
    CaptureOutput cap;
    EXPECT_TRUE(applyOptionDefaults() && prepareJob());
    cap.finish();
    // 1000 bytes in 3 pieces are rounded up to 334 each, which leaves 332 for the last; rounding
    // down to 333 would leave one byte over.
    EXPECT_EQ(rs.cbPiece, 334);
    EXPECT_STREQ(rs.maskSplit.pszPrefix, "pie");
    EXPECT_EQ(rs.maskSplit.cDigits, 5u);
    // The mask has one question mark for each of the five digits. The whole content is compared,
    // so the blank at the end, with no line break after it, counts as well.
    EXPECT_EQ(readFile(batch), "rem file created by vum.exe\n@echo off\nvum J:data.bin /I:3:pie?????.vum ");
}

// fMaskAndDir sets both the mask and the directory of the pieces, the pair of options that exclude
// each other.
struct JoinRefusal {
    const char *name;
    ULONG cPieces;
    bool fMaskAndDir;
    const char *pszErr;
};

const JoinRefusal joinRefusals[] = {
    {"NoPiece", 0, false, "Error: no file to be joined has been specified.\n"},
    {"OnePiece", 1, false, "Error: only one file to be joined has been specified.\n"},
    {"MaskAndDir", 3, true,
     "Error: cannot use both /D and /I options.\nThe path of the files to be joined must be "
     "specified with the /I option\nType \"VUM ?\" for details on the program usage.\n"},
};

TEST_F(SplitterJoinPrepare, RefusesTheCountAndTheOptionConflict)
{
    for (const JoinRefusal &c : joinRefusals) {
        SCOPED_TRACE(c.name);
        resetForPrepare(RS_JOIN);
        // Arrays rather than literals, because the fields of rs point to writable characters.
        char achWhole[] = "wholefil.vum", achDir[] = "in", achMask[] = "p";
        rs.pszWholeFile = achWhole;
        rs.cPieces = c.cPieces;
        if (c.fMaskAndDir) {
            rs.flRun |= RS_JOINMASK;
            rs.pszJoinDir = achDir;
            // The mask is what stands before the digits, what stands after them, and their number:
            // here "p", an empty string (the NUL of the same array) and one digit.
            rs.maskJoin = {achMask, achMask + 1, 1};
        }
        CaptureOutput cap;
        EXPECT_FALSE(applyOptionDefaults() && prepareJob());
        cap.finish();
        EXPECT_EQ(cap.err, c.pszErr);
        // Nothing on the standard output means that the refusal came before the first progress
        // message.
        EXPECT_EQ(cap.out, "");
    }
}

// Pieces named by a mask, measured one by one.
struct MeasureJob {
    // Declared first because the two names below are built from its path, and members are
    // initialized in the order of their declaration.
    ScratchDir dir;
    std::string whole = dir / "whole.bin";
    std::string mask = dir.path + "\\pie?.vum";

    // Writes pie1.vum, pie2.vum and so on with the given sizes, then points rs at this object's
    // own strings; the object must therefore stay in place, uncopied, until the preparation is
    // over.
    MeasureJob(const std::vector<size_t> &acb, ULONG flRun)
    {
        for (size_t i = 0; i < acb.size(); ++i)
            writeFile(dir / ("pie" + std::to_string(i + 1) + ".vum"), patternBytes(acb[i]));
        resetForPrepare(RS_JOIN | RS_JOINMASK | flRun);
        rs.pszWholeFile = whole.data();
        rs.cPieces = (ULONG)acb.size();
        // "?.vum" is 5 characters long, so this is the question mark. A NUL put over it cuts the
        // string in two: the path up to "pie" before it and ".vum" after it, both in the storage
        // of mask.
        PSZ pszRun = mask.data() + mask.size() - 5;
        *pszRun = '\0';
        rs.maskJoin = {mask.data(), pszRun + 1, 1};
    }
};

TEST_F(SplitterJoinPrepare, SumsThePieceSizes)
{
    MeasureJob job({300, 200, 100}, 0);
    SysDouble sys;
    CaptureOutput cap;
    EXPECT_TRUE(applyOptionDefaults() && prepareJob());
    cap.finish();
    // 300 + 200 + 100.
    EXPECT_EQ(rs.cbWholeFile, 600);
    EXPECT_EQ(rs.cbPiece, 300);
    // One look a piece, the check of the run's files', whose sizes the size
    // pass takes (and two at the whole file that is not there, and its
    // directory).
    EXPECT_EQ(sys.calls(SC_QUERYFILEID), 3u + 2u);
    EXPECT_EQ(sys.calls(SC_QUERYPATHINFO), 0u);
    EXPECT_NE(cap.out.find("Calculating the size of:\n" + job.whole +
                           "\nto be created from the concatenation of 3 files...\n"),
              std::string::npos)
        << cap.out;
    EXPECT_NE(cap.out.find("Checking the size of " + std::string(rs.maskJoin.pszPrefix) + "3.vum...\n"), std::string::npos)
        << cap.out;
}

TEST_F(SplitterJoinPrepare, OnePiecePerMediumEstimatesFromTheFirst)
{
    MeasureJob job({300}, RS_CONFIRM | RS_ONEPIECE);
    // Replaces the count of 1 taken from the list: three of the four pieces are not there, as if
    // on media still to be inserted.
    rs.cPieces = 4;
    SysDouble sys;
    CaptureOutput cap;
    EXPECT_TRUE(applyOptionDefaults() && prepareJob());
    cap.finish();
    // The one piece present stands for all: 4 times 300 bytes. The single size query below shows
    // that the others were not looked for.
    EXPECT_EQ(rs.cbWholeFile, 1200);
    EXPECT_EQ(sys.calls(SC_QUERYPATHINFO), 1u);
}

// An empty third piece ends the preparation: silently without /W, after
// the question (answered R without a console) with it.
TEST_F(SplitterJoinPrepare, AnEmptyPieceFails)
{
    // The conversion gives both entries one type, which a braced list in a range for needs.
    for (ULONG flRun : {0u, ULONG(RS_CONFIRM)}) {
        SCOPED_TRACE(flRun);
        MeasureJob job({300, 200, 0}, flRun);
        SysDouble sys;
        CaptureOutput cap;
        EXPECT_FALSE(applyOptionDefaults() && prepareJob());
        cap.finish();
        // An empty piece is no failed system call, so the code stays clean and only the false
        // result tells the caller to stop.
        EXPECT_EQ(rs.rc, NO_ERROR);
        // Without /W the empty piece alone is measured again, by its name.
        EXPECT_EQ(sys.calls(SC_QUERYPATHINFO), flRun & RS_CONFIRM ? 3u : 1u);
        if (flRun & RS_CONFIRM)
            EXPECT_NE(cap.err.find("Failed to get the file size...\n   [S] ... retry (after having "
                                   "inserted the media with the missing file)\n   [R] ... terminate "
                                   "the program."),
                      std::string::npos)
                << cap.err;
        else
            EXPECT_EQ(cap.err, "");
    }
}

// The sizes of the file and of a piece, and the buffer expected after trimming the 1048576 bytes
// set by resetForPrepare.
struct BufferCase {
    LONGLONG cbWhole;
    LONGLONG cbPiece;
    ULONG cbBuffer;
};

TEST_F(SplitterJobStart, TrimsTheBufferToTheJobAndStarts)
{
    // A file smaller than the buffer cuts it to 300000. Otherwise the buffer shrinks to a whole
    // number of pieces: 1048576 holds three of 300000, hence 900000. A piece as large as the
    // buffer or larger leaves it as it is.
    const BufferCase cases[] = {
        {300000, 0, 300000},
        {10000000, 300000, 900000},
        {10000000, 2 * 1048576, 1048576},
        {10000000, 1048576, 1048576},
    };
    for (const BufferCase &c : cases) {
        SCOPED_TRACE(c.cbPiece);
        // Also frees the buffer of the case before and restores the full size; a size already
        // trimmed would carry over into the next case.
        resetForPrepare(RS_SPLIT | RS_PROGRESS);
        rs.cbWholeFile = c.cbWhole;
        rs.cbPiece = c.cbPiece;
        CaptureOutput cap;
        EXPECT_TRUE(startJob());
        cap.finish();
        EXPECT_EQ(rs.cbBuffer, c.cbBuffer);
        EXPECT_NE(rs.pbBuffer, nullptr);
        EXPECT_TRUE(rs.flRun & RS_JOBSTARTED);
        EXPECT_FALSE(rs.flRun & RS_SCREENSET);  // no console to set
        EXPECT_EQ(cap.out, "Allocating " + std::to_string(c.cbBuffer) +
                               " bytes for the read/write file buffer\n");
    }
}

TEST_F(SplitterJobStart, AFailedAllocationLeavesTheJobUnstarted)
{
    resetForPrepare(RS_SPLIT);
    rs.cbWholeFile = 1000;
    SysDouble sys;
    sys.failCall(SC_ALLOCMEM, ERROR_NOT_ENOUGH_MEMORY, 0);
    CaptureOutput cap;
    EXPECT_FALSE(startJob());
    cap.finish();
    // The flag is set only once the buffer is held, and the null pointer below keeps a later
    // release from freeing a block that was never got.
    EXPECT_FALSE(rs.flRun & RS_JOBSTARTED);
    EXPECT_EQ(rs.pbBuffer, nullptr);
}

}  // namespace
