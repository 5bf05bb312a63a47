// The completion of vum in an interactive bash and zsh on a pseudo-terminal:
// the Tab key completes a file name after a command and after an option's
// colon, and lists the choices and the option letters, as a user sees it.
// Nothing is run: each line is erased before Enter.
#include "ptyHarness.h"
#include "testFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

struct ShellCase {
    const char *pszShell;   // the program
    const char *pszArg0;
    const char *pszArg1;    // its options for an interactive shell without start files
    const char *pszArg2;
    std::string setUp;      // the line that loads the completion, then clears the screen
};

void completesInShell(const ShellCase &sc)
{
    ASSERT_EQ(access(sc.pszShell, X_OK), 0) << sc.pszShell << " is not installed (tests/install-deps.sh)";
    ScratchDir d;
    writeFile(d / "big.iso", "x");
    writeFile(d / "pieces.sha256", "x");
    PtyScreen scr(100, 25);
    std::string dir = d.path;
    ASSERT_TRUE(scr.startFunction(
        [dir, sc] {
            if (chdir(dir.c_str()) != 0)
                return 126;
            execl(sc.pszShell, sc.pszArg0, sc.pszArg1, sc.pszArg2, (char *)nullptr);
            return 127;
        },
        {"PS1=$ ", "LANG=C.UTF-8", "HISTFILE=/dev/null"}));
    ASSERT_TRUE(scr.waitForText("$ "));
    scr.send(sc.setUp + "; clear\r");
    ASSERT_TRUE(scr.waitFor([&] {
        return scr.rowText(0).rfind("$ ", 0) == 0 && scr.screenText().find("clear") == std::string::npos;
    })) << scr.screenText();

    scr.send("vum S:3 big\t");
    EXPECT_TRUE(scr.waitForText("$ vum S:3 big.iso ")) << scr.screenText();
    scr.send("\x15" "vum J /K:\t\t");   // the line erased first
    EXPECT_TRUE(scr.waitFor([&] {
        std::string text = scr.screenText();
        return text.find("big.iso") != std::string::npos && text.find("pieces.sha256") != std::string::npos;
    })) << scr.screenText();
    scr.send("\x15" "vum J /K:p\t");
    EXPECT_TRUE(scr.waitForText("$ vum J /K:pieces.sha256 ")) << scr.screenText();
    // The option letters, which only vum's completion knows.
    scr.send("\x15" "vum S:3 big.iso /W\t\t");
    EXPECT_TRUE(scr.waitForText("/W:N")) << scr.screenText();
    scr.send("\x15" "exit\r");
    EXPECT_TRUE(scr.waitForExit()) << scr.screenText();
}

const std::string COMPLETION_DIR = std::string(VUM_SOURCE_DIR) + "/completion";

TEST(CompletionScreen, TabCompletesFileNamesInBash)
{
    SKIP_WITHOUT_VTERM();
    completesInShell({"/bin/bash", "bash", "--norc", "-i", "source '" + COMPLETION_DIR + "/vum.bash'"});
}

TEST(CompletionScreen, TabCompletesFileNamesInZsh)
{
    SKIP_WITHOUT_VTERM();
    completesInShell({"/usr/bin/zsh", "zsh", "-f", "-i",
                      "fpath=('" + COMPLETION_DIR + "' $fpath); autoload -Uz compinit; compinit -u -D"});
}

} // namespace
