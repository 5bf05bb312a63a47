// On a pseudo-terminal: a job stopped by a signal gives the terminal back
// (mode, colours, cursor), and a file name's control bytes never reach the
// terminal as a sequence.
#include "ptyHarness.h"
#include "testFiles.h"
#include "caseNames.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/statvfs.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The parameters of the last SGR sequence in the output; "none" if none.
std::string lastSgr(const std::string &out)
{
    std::string last = "none";
    for (size_t i = out.find("\x1b["); i != std::string::npos; i = out.find("\x1b[", i + 2)) {
        size_t k = i + 2;
        while (k < out.size() && ((out[k] >= '0' && out[k] <= '9') || out[k] == ';'))
            ++k;
        if (k < out.size() && out[k] == 'm')
            last = out.substr(i + 2, k - i - 2);
    }
    return last;
}

// The terminal's modes as before the run (vum changes them only while the
// screen is in use and while it awaits a key), the colours reset and the cursor
// shown again.
void expectTerminalGivenBack(PtyScreen &scr)
{
    const termios &before = scr.initialModes();
    termios after;
    ASSERT_EQ(tcgetattr(scr.masterFd(), &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    std::string out = scr.output();
    std::string sgr = lastSgr(out);
    EXPECT_TRUE(sgr.empty() || sgr == "0") << "colours left set: ESC[" << sgr << "m";
    size_t iHide = out.rfind("\x1b[?25l");
    if (iHide != std::string::npos) {
        EXPECT_NE(out.find("\x1b[?25h", iHide), std::string::npos) << "cursor left hidden";
    }
}

class ReliabilityTerminal : public ::testing::TestWithParam<SignalCase> {};

// A split of a large sparse file with a small buffer and the progress bar,
// signalled while it writes its second piece.
TEST_P(ReliabilityTerminal, SignalledSplitGivesTheTerminalBack)
{
    SKIP_WITHOUT_VTERM();
    ScratchDir dir;
    struct statvfs vfs;
    ASSERT_EQ(statvfs(dir.path.c_str(), &vfs), 0);
    if ((unsigned long long)vfs.f_bavail * vfs.f_frsize < (1ull << 30))
        GTEST_SKIP() << "needs 1 GiB free for the first pieces";
    int fd = open((dir / "big.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 8ll << 30), 0);
    close(fd);

    PtyScreen scr(80, 25);
    ASSERT_TRUE(scr.startVum({"S:64Mi", "big.bin", "/B:0", "/P"}, {"LANG=C.UTF-8"}, dir.path));
    ASSERT_TRUE(scr.waitForText("Writing file part     2")) << scr.screenText();
    scr.signal(GetParam().sig);
    ASSERT_TRUE(scr.waitForExit());
    EXPECT_EQ(scr.exitStatus(), 128 + GetParam().sig);
    EXPECT_FALSE(fileExists(dir / "pie00004.vum")) << "the split was not stopped";

    expectTerminalGivenBack(scr);
}

// Signalled while it awaits the key before its first piece: the terminal is
// in key mode then (no canonical input, no echo), and comes back out of it.
TEST_P(ReliabilityTerminal, SignalledKeyWaitGivesTheTerminalBack)
{
    SKIP_WITHOUT_VTERM();
    ScratchDir dir;
    writeFile(dir / "data.bin", patternBytes(3000, 2));
    PtyScreen scr(80, 25);
    ASSERT_TRUE(scr.startVum({"S:3", "data.bin", "/W", "/P"}, {"LANG=C.UTF-8"}, dir.path));
    ASSERT_TRUE(scr.waitForText("Press any key to continue ...")) << scr.screenText();
    // The key mode is set just before the key is read.
    ASSERT_TRUE(scr.waitFor([&] {
        termios tio;
        return tcgetattr(scr.masterFd(), &tio) == 0 && !(tio.c_lflag & ICANON);
    }));
    scr.signal(GetParam().sig);
    ASSERT_TRUE(scr.waitForExit());
    EXPECT_EQ(scr.exitStatus(), 128 + GetParam().sig);
    EXPECT_FALSE(fileExists(dir / "pie00001.vum"));
    expectTerminalGivenBack(scr);
}

const SignalCase kSignals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGQUIT, "SIGQUIT"}, {SIGHUP, "SIGHUP"}};
INSTANTIATE_TEST_SUITE_P(, ReliabilityTerminal, ::testing::ValuesIn(kSignals),
                         [](const ::testing::TestParamInfo<SignalCase> &i) { return std::string(i.param.name); });

// A name that holds a colour sequence, a title sequence and a clear-screen
// sequence: the terminal receives none of them (ESC comes as its glyph; BEL
// rings, as text written to a terminal does).
TEST(ReliabilityTerminalNames, ControlBytesOfANameNeverReachTheTerminal)
{
    SKIP_WITHOUT_VTERM();
    ScratchDir dir;
    const std::string name = "red\x1b[31mX\x1b]0;pwned\x07\x1b[2J.bin";
    writeFile(dir / name, patternBytes(5000, 2));
    PtyScreen scr(80, 25);
    ASSERT_TRUE(scr.startVum({"S:2", name, "/U"}, {"LANG=C.UTF-8"}, dir.path));
    ASSERT_TRUE(scr.waitForExit());
    EXPECT_EQ(scr.exitStatus(), 0) << scr.screenText();
    std::string out = scr.output();
    EXPECT_EQ(out.find("\x1b[31mX"), std::string::npos);
    EXPECT_EQ(out.find("\x1b]0;"), std::string::npos);
    EXPECT_EQ(out.find("\x1b[2J.bin"), std::string::npos);
    EXPECT_NE(scr.screenText().find("pwned"), std::string::npos) << "the name is not shown: " << scr.screenText();
}

} // namespace
