// The completion of vum in an interactive bash and zsh on a pseudo-terminal:
// the Tab key completes a file name after a command and after an option's
// colon, and lists the option letters, as a user sees it. Nothing is run:
// each line is erased before Enter.
#include "ptyHarness.h"
#include "testFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

TEST(CompletionScreen, TabCompletesFileNamesInBash)
{
    SKIP_WITHOUT_VTERM();
    ASSERT_EQ(access("/bin/bash", X_OK), 0);
    ScratchDir d;
    writeFile(d / "big.iso", "x");
    writeFile(d / "pieces.sha256", "x");
    PtyScreen scr(100, 25);
    std::string dir = d.path;
    ASSERT_TRUE(scr.startFunction(
        [dir] {
            if (chdir(dir.c_str()) != 0)
                return 126;
            execl("/bin/bash", "bash", "--norc", "--noprofile", "-i", (char *)nullptr);
            return 127;
        },
        {"PS1=$ ", "LANG=C.UTF-8", "HISTFILE=/dev/null"}));
    ASSERT_TRUE(scr.waitForText("$ "));
    scr.send("source '" + std::string(VUM_SOURCE_DIR) + "/completion/vum.bash'; clear\r");
    ASSERT_TRUE(scr.waitFor([&] {
        return scr.rowText(0).rfind("$ ", 0) == 0 && scr.screenText().find("source") == std::string::npos;
    })) << scr.screenText();

    scr.send("vum S:3 big\t");
    EXPECT_TRUE(scr.waitForText("$ vum S:3 big.iso ")) << scr.screenText();
    scr.send("\x15");   // the line erased
    scr.send("vum J /K:\t\t");
    EXPECT_TRUE(scr.waitFor([&] {
        std::string text = scr.screenText();
        return text.find("big.iso") != std::string::npos && text.find("pieces.sha256") != std::string::npos;
    })) << scr.screenText();
    scr.send("p\t");
    EXPECT_TRUE(scr.waitForText("$ vum J /K:pieces.sha256 ")) << scr.screenText();
    // The option letters, which only vum's completion knows.
    scr.send("\x15" "vum S:3 big.iso /W\t\t");
    EXPECT_TRUE(scr.waitForText("/W:N")) << scr.screenText();
    scr.send("\x15" "exit\r");
    EXPECT_TRUE(scr.waitForExit());
}

TEST(CompletionScreen, TabCompletesFileNamesInZsh)
{
    SKIP_WITHOUT_VTERM();
    ASSERT_EQ(access("/usr/bin/zsh", X_OK), 0) << "zsh is not installed (tests/install-deps.sh installs it)";
    ScratchDir d;
    writeFile(d / "big.iso", "x");
    writeFile(d / "pieces.sha256", "x");
    PtyScreen scr(100, 25);
    std::string dir = d.path;
    ASSERT_TRUE(scr.startFunction(
        [dir] {
            if (chdir(dir.c_str()) != 0)
                return 126;
            execl("/usr/bin/zsh", "zsh", "-f", "-i", (char *)nullptr);
            return 127;
        },
        {"PS1=$ ", "LANG=C.UTF-8", "HISTFILE=/dev/null"}));
    ASSERT_TRUE(scr.waitForText("$ "));
    scr.send("fpath=('" + std::string(VUM_SOURCE_DIR) + "/completion' $fpath); autoload -Uz compinit; "
             "compinit -u -D; clear\r");
    ASSERT_TRUE(scr.waitFor([&] {
        return scr.rowText(0).rfind("$ ", 0) == 0 && scr.screenText().find("compinit") == std::string::npos;
    })) << scr.screenText();

    scr.send("vum S:3 big\t");
    EXPECT_TRUE(scr.waitForText("$ vum S:3 big.iso ")) << scr.screenText();
    scr.send("\x15" "vum J /K:p\t");
    EXPECT_TRUE(scr.waitForText("$ vum J /K:pieces.sha256 ")) << scr.screenText();
    scr.send("\x15" "vum S:3 big.iso /W\t");
    EXPECT_TRUE(scr.waitForText("/W:N")) << scr.screenText();
    scr.send("\x15" "exit\r");
    EXPECT_TRUE(scr.waitForExit()) << scr.screenText();
}

} // namespace
