// vum under an interactive shell with job control on a pseudo-terminal: a run
// started in the background ends with its status instead of stopping.
#include "ptyHarness.h"
#include "testFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

// An interactive shell, without start files, in dir.
bool startShell(PtyScreen &scr, const std::string &dir)
{
    return scr.startFunction(
        [dir] {
            if (chdir(dir.c_str()) != 0)
                return 126;
            execl("/bin/bash", "bash", "--norc", "--noprofile", "-i", (char *)nullptr);
            return 127;
        },
        {"PS1=$ ", "LANG=C.UTF-8", "HISTFILE=/dev/null"});
}

TEST(JobControlScreen, BackgroundRunEndsWithItsStatus)
{
    SKIP_WITHOUT_VTERM();
    if (access("/bin/bash", X_OK) != 0)
        GTEST_SKIP() << "no bash";
    ScratchDir d;
    std::string src = patternBytes(30000, 3);
    writeFile(d / "data.bin", src);
    PtyScreen scr(80, 25);
    ASSERT_TRUE(startShell(scr, d.path));
    ASSERT_TRUE(scr.waitForText("$ "));
    // The shell's wait gives the status of a job that ends, and 128 + the
    // signal of one that stops. The quotes keep the echoed command line from
    // holding the text waited for.
    scr.send(std::string("'") + VUM_BINARY + "' S:3 data.bin /Q /U </dev/null >/dev/null 2>&1 & wait $!; "
             "echo \"vum-\"\"status=$?\"\r");
    ASSERT_TRUE(scr.waitForText("vum-status=", 20000)) << scr.output();
    EXPECT_NE(scr.screenText().find("vum-status=0"), std::string::npos) << scr.screenText();
    EXPECT_EQ(scr.screenText().find("Stopped"), std::string::npos) << scr.screenText();
    EXPECT_EQ(readFile(d / "pie00001.vum") + readFile(d / "pie00002.vum") + readFile(d / "pie00003.vum"), src);
    scr.send("exit\r");
    EXPECT_TRUE(scr.waitForExit());
}

} // namespace
