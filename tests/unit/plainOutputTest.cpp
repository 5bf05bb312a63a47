// Text written to standard output as it stands: a reader that has gone ends
// it quietly, any other failure is reported with its code.
#include "console/plainOutput.h"

#include "captureOutput.h"
#include "sys/runState.h"
#include "sys/posix/consoleModel.h"
#include "sys/dosCalls.h"
#include "caseNames.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// A descriptor whose reader is gone.
int closedPipe()
{
    int afd[2];
    if (pipe2(afd, O_CLOEXEC) != 0)
        return -1;
    close(afd[0]);
    return afd[1];
}

int fullDevice()
{
    return open("/dev/full", O_WRONLY | O_CLOEXEC);
}

int nullDevice()
{
    return open("/dev/null", O_WRONLY | O_CLOEXEC);
}

struct OutputCase {
    const char *pszWhat;
    int (*pfnOpen)();
    BOOL fWritten;
    APIRET rc;
    const char *pszErr;
};

void PrintTo(const OutputCase &c, std::ostream *os)
{
    *os << c.pszWhat;
}

class PlainOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(PlainOutput, EndsAsItsTargetAllows)
{
    const OutputCase &c = GetParam();
    resetRunState();
    rs.hfLog = -1;
    rs.hfWholeFile = -1;
    rs.rc = 5;   // a code left by an earlier call is not what counts
    consoleSetAbsent();
    ignoreWriteSignals();   // as the program does first
    int fd = c.pfnOpen();
    ASSERT_GE(fd, 0);
    CaptureOutput capture;
    int fdSaved = dup(1);
    dup2(fd, 1);
    BOOL fWritten = writePlainOutput("text\n", 5);
    dup2(fdSaved, 1);
    close(fdSaved);
    close(fd);
    capture.finish();
    consoleDetach();
    EXPECT_EQ(fWritten, c.fWritten);
    EXPECT_EQ(rs.rc, c.rc);
    EXPECT_EQ(capture.err, c.pszErr);
    EXPECT_EQ(capture.out, "");
    resetRunState();
}

INSTANTIATE_TEST_SUITE_P(
    Targets, PlainOutput,
    ::testing::Values(
        OutputCase{"ReaderGone", closedPipe, FALSE, NO_ERROR, ""},
        OutputCase{"DiskFull", fullDevice, FALSE, ERROR_WRITE_FAULT,
                   "Error: the text could not be written to standard output "
                   "(DosPutMessage returned 29).\n"},
        OutputCase{"Written", nullDevice, TRUE, NO_ERROR, ""}),
    CaseNames());

}  // namespace
