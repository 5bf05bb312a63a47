// The progress bar and percentage line on the model, and the screen clear.
#include "console/progress.h"
#include "sys/runState.h"
#include "sys/posix/consoleModel.h"
#include "sys/vioCalls.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ProgressBar : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetRunState();
        consoleAttach(-1, -1, 80, 25, FALSE, HFILE_NONE);
        ASSERT_TRUE(clearScreen(0x0A));
        std::string ruler;
        for (int i = 0; i < 20; i++)
            ruler += "---+";
        VioWrtCharStr(ruler.data(), 80, 14, 0, 0);
    }
    void TearDown() override { consoleDetach(); }

    static std::string bar()
    {
        std::string s;
        for (USHORT c = 0; c < 80; c++) {
            BYTE ch = 0, a = 0;
            consoleGetCell(14, c, &ch, &a);
            s += (char)ch;
        }
        return s;
    }
    static std::string stateLine()
    {
        std::string s;
        for (USHORT c = 1; c < 26; c++) {
            BYTE ch = 0, a = 0;
            consoleGetCell(15, c, &ch, &a);
            s += (char)ch;
        }
        return s;
    }
    static std::string ruler(int from, int to)
    {
        std::string s;
        for (int c = from; c < to; c++)
            s += (c % 4 == 3) ? '+' : '-';
        return s;
    }
};

TEST_F(ProgressBar, JobOf320BytesInOneBuffer)
{
    rs.flRun = RS_PROGRESS;
    rs.cbWholeFile = 320;
    updateProgress(320);   // the read
    EXPECT_EQ(rs.cProgressSteps, 160u);
    EXPECT_EQ(bar(), std::string(40, '\xDB') + ruler(40, 80));
    EXPECT_EQ(stateLine(), "current state :  50.00 % ");
    updateProgress(320);   // the write
    EXPECT_EQ(bar(), std::string(80, '\xDB'));
    // The space flag comes on top of the width: 100.00 takes seven places.
    EXPECT_EQ(stateLine(), "current state :  100.00 %");
    BYTE ch = 0, a = 0;
    consoleGetCell(14, 79, &ch, &a);
    EXPECT_EQ(a, 0x0A);   // characters only; the cleared attribute stays
}

TEST_F(ProgressBar, EachStepDarkensItsCellAndSmallCallsWaitForAStep)
{
    rs.flRun = RS_PROGRESS;
    rs.cbWholeFile = 320;
    updateProgress(1);
    EXPECT_EQ(rs.cProgressSteps, 0u);
    EXPECT_EQ(stateLine(), std::string(25, ' '));
    const char shades[] = "\xB0\xB1\xB2\xDB";
    for (int n = 1; n <= 4; n++) {
        updateProgress(2);
        EXPECT_EQ(bar().substr(0, 2), std::string(1, shades[n - 1]) + "-") << n;
    }
    EXPECT_EQ(stateLine(), "current state :   1.25 % ");
}

TEST_F(ProgressBar, NothingWithoutTheOptionOrWithoutASize)
{
    rs.cbWholeFile = 320;
    updateProgress(320);
    EXPECT_EQ(rs.cbProgress, 0u);
    EXPECT_EQ(bar(), ruler(0, 80));

    rs.flRun = RS_PROGRESS;
    rs.cbWholeFile = 0;
    updateProgress(1000);
    EXPECT_EQ(rs.cProgressSteps, 0u);
    EXPECT_EQ(bar(), ruler(0, 80));
}

TEST_F(ProgressBar, StepsPastTheRowDrawNothingAndNeverWrapToTheLeft)
{
    rs.flRun = RS_PROGRESS;
    rs.cbWholeFile = 80;
    updateProgress(40);   // 80 steps: 20 full cells
    // A file that grew far beyond its measured size: step 262146 falls on
    // column 65536, which as a 16-bit column would be column 0.
    updateProgress(131073 - 40);
    EXPECT_EQ(bar(), std::string(80, '\xDB'));
}

// A stretch of the step's bytes, read and written, moves the bar by one step
// at most (below 320 bytes a byte is more than a step: one byte at a time);
// without a bar nothing limits a stretch.
TEST_F(ProgressBar, AStepsBytesMoveTheBarByOneStepAtMost)
{
    struct {
        ULONG flRun;
        LONGLONG cbWholeFile;
        LONGLONG cbStep;
    } cases[] = {
        {RS_PROGRESS, 3200, 10},
        {RS_PROGRESS, 3519, 10},
        {RS_PROGRESS, 100, 1},
        {RS_PROGRESS, 0, 0},
        {0, 3200, 0},
    };
    for (const auto &c : cases) {
        rs.flRun = c.flRun;
        rs.cbWholeFile = c.cbWholeFile;
        rs.cbProgress = 0;
        rs.cProgressSteps = 0;
        LONGLONG cbStep = progressStepBytes();
        EXPECT_EQ(cbStep, c.cbStep) << c.cbWholeFile;
        for (LONGLONG cbDone = 0; cbStep > 0 && c.cbWholeFile >= 320 && cbDone < c.cbWholeFile;
             cbDone += cbStep) {
            ULONG cStepsBefore = rs.cProgressSteps;
            updateProgress((ULONG)cbStep);
            updateProgress((ULONG)cbStep);
            ASSERT_LE(rs.cProgressSteps, cStepsBefore + 1) << c.cbWholeFile << " at " << cbDone;
        }
    }
    consoleSetAbsent();
    rs.flRun = RS_PROGRESS;
    rs.cbWholeFile = 3200;
    EXPECT_EQ(progressStepBytes(), 0);
}

TEST(ClearScreen, BlanksInTheAttributeAndHomesTheCursor)
{
    resetRunState();
    consoleAttach(-1, -1, 80, 25, FALSE, HFILE_NONE);
    VioWrtCharStr("text", 4, 24, 76, 0);
    VioSetCurPos(12, 12, 0);
    ASSERT_TRUE(clearScreen(0xF0));
    for (USHORT r = 0; r < 25; r++)
        for (USHORT c = 0; c < 80; c++) {
            BYTE ch = 0, a = 0;
            consoleGetCell(r, c, &ch, &a);
            ASSERT_EQ(ch, ' ');
            ASSERT_EQ(a, 0xF0);
        }
    USHORT row = 9, col = 9;
    VioGetCurPos(&row, &col, 0);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 0);
    consoleSetAbsent();
    EXPECT_FALSE(clearScreen(0x00));
    consoleDetach();
}

}  // namespace
