// The environment, priority and module name services on the real system.
#include "inChild.h"
#include "sys/dosCalls.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Checks the environment lookup, the priority classes and the module name against the state of the
// real process. The priority steps run in a child, because a process without privilege cannot
// raise itself again once lowered, and because the child gives up root for good. Its exit code
// names the step that failed.
TEST(SysEnvironment, ScanEnv)
{
    setenv("VUM_SYS_TEST_VALUE", "some\\dir", 1);
    PCSZ psz = nullptr;
    ASSERT_EQ(DosScanEnv("VUM_SYS_TEST_VALUE", &psz), 0u);
    EXPECT_STREQ(psz, "some\\dir");
    unsetenv("VUM_SYS_TEST_VALUE");
    EXPECT_EQ(DosScanEnv("VUM_SYS_TEST_VALUE", &psz), 203u);
}

int lowerThenRaise()
{
    if (DosSetPriority(PRTYS_PROCESS, PRTYC_IDLETIME, 0, 0) != 0)
        return 10;
    errno = 0;
    // The idle class is expected to arrive as nice value 19, the lowest priority there is.
    if (getpriority(PRIO_PROCESS, 0) != 19)
        return 11;
    if (DosSetPriority(PRTYS_PROCESS, 99, 0, 0) != 87)
        return 12;
    APIRET rc = DosSetPriority(PRTYS_PROCESS, PRTYC_FOREGROUNDSERVER, 0, 0);
    // The expected outcome depends on who runs the tests: root reaches -10, any other user is
    // refused with 5.
    if (geteuid() == 0) {
        if (rc != 0 || getpriority(PRIO_PROCESS, 0) != -10)
            return 13;
        // Without the privilege, raising from 19 is refused with 5.
        if (DosSetPriority(PRTYS_PROCESS, PRTYC_IDLETIME, 0, 0) != 0 || setuid(65534) != 0)
            return 14;
        if (DosSetPriority(PRTYS_PROCESS, PRTYC_FOREGROUNDSERVER, 0, 0) != 5)
            return 15;
    } else if (rc != 5) {
        return 16;
    }
    return 0;
}

TEST(SysPriority, IdleTimeLowersForegroundServerRaises)
{
    EXPECT_EQ(inChild(lowerThenRaise), 0) << "step failed in the child (10 + step)";
}

TEST(SysModule, NameIsTheRunningExecutable)
{
    char sz[CCHMAXPATH];
    ASSERT_EQ(DosQueryModuleName(0, sizeof sz, sz), 0u);
    std::string path = sz;
    ASSERT_EQ(path[0], '/');
    // Tied to the name of the test program, so renaming that executable breaks this line.
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "vum_unit_tests");
    struct stat st;
    EXPECT_EQ(stat(sz, &st), 0);

    // Eight bytes cannot hold the path. The filling of 'x' makes sure that the empty string
    // expected below was written by the call.
    char szSmall[8];
    memset(szSmall, 'x', sizeof szSmall);
    EXPECT_NE(DosQueryModuleName(0, sizeof szSmall, szSmall), 0u);
    EXPECT_STREQ(szSmall, "");
}

} // namespace
