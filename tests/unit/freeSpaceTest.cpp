// The free space check: the room required up front, the drive named when
// the query fails, the question, and the unattended refusal.
#include "splitter/freeSpace.h"

#include "captureOutput.h"
#include "sys/runState.h"
#include "sysDouble.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Four pieces of 1000 bytes but the last, which has 100.
void resetForSpace(ULONG flRun)
{
    resetRunState();
    rs.flRun = RS_SPLIT | flRun;
    rs.cbWholeFile = 3100;
    rs.cPieces = 4;
    rs.cbPiece = 1000;
}

TEST(SplitterSpace, RoundsUpToWholeSectors)
{
    EXPECT_EQ(roundUpToSectors(1000, 512), 1024);
    EXPECT_EQ(roundUpToSectors(1024, 512), 1024);
    EXPECT_EQ(roundUpToSectors(100, 512), 512);
    EXPECT_EQ(roundUpToSectors(1, 4096), 4096);
    // A size above 32 bits that is already a multiple of the sector must come back unchanged, so
    // the rounding has to be done in 64 bits.
    EXPECT_EQ(roundUpToSectors(5LL << 32, 512), 5LL << 32);
}

struct SpaceCase {
    const char *name;
    ULONG flRun;
    // What the query reports as free, in bytes; fRoom below is the answer expected for it.
    unsigned long long cbFree;
    USHORT cbSector;
    BOOL fRoom;
};

// 1024 * 3 + 512 up front; one piece of 1024 with one piece per medium.
// With sectors of 300 bytes: 1200 * 3 + 300.
const SpaceCase spaceCases[] = {
    {"AllPiecesFit", 0, 3584, 512, TRUE},
    {"AllPiecesOneSectorShort", 0, 3072, 512, FALSE},
    {"OnePieceFits", RS_ONEPIECE, 1024, 512, TRUE},
    {"OnePieceOneSectorShort", RS_ONEPIECE, 512, 512, FALSE},
    {"OddSectorsFit", 0, 3900, 300, TRUE},
    {"OddSectorsOneShort", 0, 3600, 300, FALSE},
    {"OddSectorsOnePieceShort", RS_ONEPIECE, 900, 300, FALSE},
};

// Each piece is rounded up by itself, not the file as a whole. With sectors of 300 bytes, 3600
// free bytes would hold the 3100 bytes of data, yet the answer is no: the pieces take 1200 three
// times and 300 once, 3900 in all. As 300 is not a power of two, this also rules out rounding by a
// bit mask.
TEST(SplitterSpace, UpFrontNeedsEveryPieceInWholeSectors)
{
    for (const SpaceCase &c : spaceCases) {
        SCOPED_TRACE(c.name);
        // Unattended, so that a lack of room ends in the error at once and no question is asked.
        resetForSpace(RS_UNATTENDED | c.flRun);
        SysDouble sys;
        sys.setFreeSpace({c.cbFree}, c.cbSector);
        CaptureOutput cap;
        EXPECT_EQ(checkSplitSpace(), c.fRoom);
        cap.finish();
        if (c.fRoom) {
            EXPECT_EQ(rs.rc, NO_ERROR);
            EXPECT_EQ(cap.err, "");
        } else {
            EXPECT_EQ(rs.rc, ERROR_DISK_FULL);
            EXPECT_EQ(cap.err, "Error: not enough disk space for the required operation.\n");
        }
        EXPECT_EQ(sys.calls(SC_QUERYFSINFO), 2u);  // the estimate, then the test
    }
}

TEST(SplitterSpace, NoCheckSkipsTheUpFrontTest)
{
    resetForSpace(RS_UNATTENDED | RS_CONFIRM | RS_NOCHECK);
    SysDouble sys;
    // With nothing free, TRUE can only come from leaving the test out, which the count of zero
    // queries confirms. RS_NOCHECK has its way although RS_CONFIRM is set too.
    sys.setFreeSpace({0});
    EXPECT_TRUE(checkSplitSpace());
    EXPECT_EQ(sys.calls(SC_QUERYFSINFO), 0u);
}

struct DriveCase {
    const char *pszOutDir;  // null: none
    const char *pszAsked;   // the directory handed to the query ("" for none)
    // The letter in the message: upper case even if the path has it in lower case, and C when the
    // path names no drive.
    char chDrive;
};

const DriveCase driveCases[] = {
    {"d:\\pieces", "d:\\pieces", 'D'},
    {"E:", "E:", 'E'},
    {nullptr, "", 'C'},
    {"", "\\", 'C'},
    {"out/pieces", "out/pieces", 'C'},
};

TEST(SplitterSpace, AFailedQueryNamesTheDriveOfThePath)
{
    for (const DriveCase &c : driveCases) {
        SCOPED_TRACE(c.pszAsked);
        resetForSpace(RS_UNATTENDED);
        // rs.pszOutDir points into this string, so it has to live until the check has returned.
        std::string outDir = c.pszOutDir ? c.pszOutDir : "";
        rs.pszOutDir = c.pszOutDir ? outDir.data() : nullptr;
        SysDouble sys;
        sys.failCall(SC_QUERYFSINFO, ERROR_ACCESS_DENIED, 0);
        CaptureOutput cap;
        EXPECT_FALSE(checkSplitSpace());
        cap.finish();
        EXPECT_EQ(rs.rc, ERROR_ACCESS_DENIED);
        EXPECT_EQ(cap.err, std::string("Error: failed to get the amount of available space for drive ") +
                               c.chDrive + ":.\nDosQueryFSInfo() returned 5.\n");
        // A single query, where a successful check makes two: the first failure ends it.
        ASSERT_EQ(sys.fsInfoPaths.size(), 1u);
        EXPECT_EQ(sys.fsInfoPaths[0], c.pszAsked);
    }
}

// Before a piece, a failed query counts as too little room.
TEST(SplitterSpace, AFailedQueryBeforeAPieceIsTooLittleRoom)
{
    resetForSpace(RS_UNATTENDED);
    SysDouble sys;
    sys.failCall(SC_QUERYFSINFO, ERROR_ACCESS_DENIED, 0);
    CaptureOutput cap;
    EXPECT_FALSE(ensureFreeSpace(1000, nullptr));
    cap.finish();
    // The code ends as disk full and not as the query's own 5, unlike in the up-front check;
    // stderr shows both messages.
    EXPECT_EQ(rs.rc, ERROR_DISK_FULL);
    EXPECT_EQ(cap.err,
              "Error: failed to get the amount of available space for drive C:.\n"
              "DosQueryFSInfo() returned 5.\n"
              "Error: not enough disk space for the required operation.\n");
}

// Without a console the question takes its second key, T: the run ends
// with 112 after one query.
TEST(SplitterSpace, TheRoomQuestionTerminatesWithT)
{
    resetForSpace(0);
    SysDouble sys;
    // The answers are used up in order, and sectors of one byte keep rounding out of it. The first
    // is one byte short; the second would be enough, so a retry would have returned TRUE after two
    // queries.
    sys.setFreeSpace({999, 1000}, 1);
    CaptureOutput cap;
    EXPECT_FALSE(ensureFreeSpace(1000, nullptr));
    cap.finish();
    EXPECT_EQ(rs.rc, ERROR_DISK_FULL);
    EXPECT_EQ(sys.calls(SC_QUERYFSINFO), 1u);
    EXPECT_NE(cap.err.find("There is not enough disk space...\n"
                           "   [R] ... retry (after having freed disk space),\n"
                           "   [T] ... terminate the program."),
              std::string::npos)
        << cap.err;
}

TEST(SplitterSpace, ExactRoomIsEnough)
{
    resetForSpace(RS_UNATTENDED);
    SysDouble sys;
    // The first call finds exactly the 1000 bytes it asks for, the second finds one fewer and
    // fails.
    sys.setFreeSpace({1000, 999}, 1);
    EXPECT_TRUE(ensureFreeSpace(1000, nullptr));
    EXPECT_EQ(rs.rc, NO_ERROR);
    // Set up only now, since the second call is the one that writes an error.
    CaptureOutput cap;
    EXPECT_FALSE(ensureFreeSpace(1000, nullptr));
}

}  // namespace
