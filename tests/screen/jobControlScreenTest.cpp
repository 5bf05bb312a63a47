// vum under an interactive shell with job control on a pseudo-terminal: a run
// started in the background ends with its status instead of stopping.
#include "ptyHarness.h"
#include "testFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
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

// The escape sequences in out, each with its final byte.
std::vector<std::string> sequencesIn(const std::string &out)
{
    std::vector<std::string> seqs;
    for (size_t i = out.find('\x1b'); i != std::string::npos; i = out.find('\x1b', i + 1)) {
        size_t k = i + 1;
        if (k < out.size() && out[k] == '[') {
            ++k;
            while (k < out.size() && !(out[k] >= 0x40 && out[k] <= 0x7E))
                ++k;
        }
        seqs.push_back(out.substr(i, k + 1 - i));
    }
    return seqs;
}

struct BackgroundCase {
    const char *pszName;
    const char *pszStty;      // run before vum
    const char *pszOptions;   // vum's options and redirections
};

void PrintTo(const BackgroundCase &c, std::ostream *os)
{
    *os << c.pszName;
}

class JobControlScreen : public ::testing::TestWithParam<BackgroundCase> {};

// A run started in the background ends with its status instead of
// stopping, and the terminal never hears from it: the text on the screen
// stays, and the only sequences after the command line are the shell's own
// (bracketed paste). With tostop a write to the terminal would stop it.
TEST_P(JobControlScreen, BackgroundRunLeavesTheTerminal)
{
    SKIP_WITHOUT_VTERM();
    if (access("/bin/bash", X_OK) != 0)
        GTEST_SKIP() << "no bash";
    const BackgroundCase &k = GetParam();
    ScratchDir d;
    std::string src = patternBytes(30000, 3);
    writeFile(d / "data.bin", src);
    PtyScreen scr(80, 25);
    ASSERT_TRUE(startShell(scr, d.path));
    ASSERT_TRUE(scr.waitForText("$ "));
    scr.send(std::string(k.pszStty) + "echo 'before' \"the\"'-run'\r");
    ASSERT_TRUE(scr.waitForText("before the-run")) << scr.output();
    ASSERT_TRUE(scr.waitFor([&] { return scr.rowText(scr.cursorRow()).substr(0, 2) == "$ "; }));
    size_t cbBefore = scr.output().size();
    // The shell's wait gives the status of a job that ends, and 128 + the
    // signal of one that stops. The quotes keep the echoed command line from
    // holding the text waited for.
    scr.send(std::string("'") + VUM_BINARY + "' S:3 data.bin " + k.pszOptions + " & wait $!; "
             "echo \"vum-\"\"status=$?\"\r");
    ASSERT_TRUE(scr.waitForText("vum-status=", 20000)) << scr.output();
    EXPECT_NE(scr.screenText().find("vum-status=0"), std::string::npos) << scr.screenText();
    EXPECT_EQ(scr.screenText().find("Stopped"), std::string::npos) << scr.screenText();
    EXPECT_NE(scr.screenText().find("before the-run"), std::string::npos) << scr.screenText();
    for (const std::string &seq : sequencesIn(scr.output().substr(cbBefore)))
        EXPECT_TRUE(seq == "\x1b[?2004h" || seq == "\x1b[?2004l") << "a sequence from the background run: ESC" << seq.substr(1);
    EXPECT_EQ(readFile(d / "pie00001.vum") + readFile(d / "pie00002.vum") + readFile(d / "pie00003.vum"), src);
    scr.send("exit\r");
    EXPECT_TRUE(scr.waitForExit());
}

const BackgroundCase kBackgroundCases[] = {
    {"Quiet", "", "/Q /U </dev/null >/dev/null 2>&1"},
    {"ProgressWithTostop", "stty tostop; ", "/P >out.txt 2>&1"},
    {"KeyWaitsWithTostop", "stty tostop; ", "/W /P </dev/null >out.txt 2>&1"},
};
INSTANTIATE_TEST_SUITE_P(, JobControlScreen, ::testing::ValuesIn(kBackgroundCases),
                         [](const ::testing::TestParamInfo<BackgroundCase> &i) { return std::string(i.param.pszName); });

} // namespace
