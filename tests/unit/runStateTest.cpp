// The fresh run state that every test starts from.
#include "sys/runState.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A test that closes "its" handles must not close descriptor 0 of a state
// that was only reset.
TEST(RunState, AResetLeavesNoHandleAndEveryOtherFieldZero)
{
    std::memset(&rs, 0xA5, sizeof rs);
    resetRunState();
    EXPECT_EQ(rs.hfWholeFile, HFILE_NONE);
    EXPECT_EQ(rs.hfLog, HFILE_NONE);
    EXPECT_EQ(rs.pszWholeFile, nullptr);
    EXPECT_EQ(rs.pbBuffer, nullptr);
    EXPECT_EQ(rs.apszPieces, nullptr);
    EXPECT_EQ(rs.maskJoin.pszSuffix, nullptr);
    EXPECT_EQ(rs.flRun, 0u);
    EXPECT_EQ(rs.cbBuffer, 0u);
    EXPECT_EQ(rs.cbWholeFile, 0);
    EXPECT_EQ(rs.rc, NO_ERROR);
    EXPECT_EQ(rs.cbProgress, 0u);
}

}  // namespace
