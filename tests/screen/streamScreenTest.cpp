// Streams on a terminal: a split of a pipe that waits for a key before each
// piece while the producer waits on the full pipe, with the bytes so far in
// the bar's place; a join into a pipe whose key waits come from the
// terminal and whose messages never enter the data; a terminal refused as
// the stream at either end.
#include "ptyHarness.h"
#include "testFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <unistd.h>

namespace {

// A row's text padded with blanks to the full width.
std::string row(const std::string &text)
{
    return text + std::string(80 - text.size(), ' ');
}

// Runs a sh command line in dir on the terminal; VUM is the built binary.
bool startShell(PtyScreen &scr, const std::string &dir, const std::string &command)
{
    std::string line = "VUM='" + std::string(VUM_BINARY) + "'; " + command;
    return scr.startFunction(
        [dir, line] {
            if (chdir(dir.c_str()) != 0)
                return 126;
            execl("/bin/sh", "sh", "-c", line.c_str(), (char *)nullptr);
            return 127;
        },
        {"LANG=C.UTF-8"});
}

void pause300ms()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// Under /W each piece waits for its key and is not created before it; no
// key is asked for after the stream's end. /P shows the bytes so far.
TEST(StreamScreen, SplitOfAPipeWaitsForAKeyBeforeEachPiece)
{
    SKIP_WITHOUT_VTERM();
    ScratchDir d;
    std::string src = patternBytes(250000, 21);
    writeFile(d / "data.bin", src);
    PtyScreen scr(80, 25);
    ASSERT_TRUE(startShell(scr, d.path, "cat data.bin | \"$VUM\" S:100000B - /W /P"));

    ASSERT_TRUE(scr.waitForText("Press any key to continue ..."));
    EXPECT_EQ(scr.rowText(1), row("Splitting:"));
    EXPECT_EQ(scr.rowText(2), row(" -"));
    EXPECT_EQ(scr.rowText(3), row("in pieces of 100000 bytes..."));
    EXPECT_EQ(scr.rowText(6), row("Writing file part     1"));
    EXPECT_EQ(scr.rowText(7), row("(pie00001.vum)..."));
    EXPECT_EQ(scr.rowText(13), row(""));   // no scale: a stream has no end to measure against
    EXPECT_FALSE(fileExists(d / "pie00001.vum"));

    pause300ms();
    scr.send(" ");
    ASSERT_TRUE(scr.waitForText("Writing file part     2"));
    ASSERT_TRUE(scr.waitForText("Press any key"));
    EXPECT_EQ(readFile(d / "pie00001.vum"), src.substr(0, 100000));
    EXPECT_FALSE(fileExists(d / "pie00002.vum"));

    pause300ms();
    scr.send(" ");
    ASSERT_TRUE(scr.waitForText("Writing file part     3"));
    // The bytes read so far: two pieces and the first byte of the third.
    ASSERT_TRUE(scr.waitForText("Press any key"));
    EXPECT_EQ(scr.rowText(14).rfind("200001 bytes so far, ", 0), 0u) << scr.rowText(14);
    pause300ms();
    scr.send(" ");
    ASSERT_TRUE(scr.waitForExit());
    EXPECT_EQ(scr.exitStatus(), 0);
    EXPECT_NE(scr.screenText().find(" has been successfully splitted in 3 pieces"), std::string::npos)
        << scr.screenText();
    EXPECT_EQ(readFile(d / "pie00001.vum") + readFile(d / "pie00002.vum") + readFile(d / "pie00003.vum"), src);
    EXPECT_FALSE(fileExists(d / "pie00004.vum"));
}

// A join into a pipe under /W: the keys come from the terminal, the job
// screen stands there, and the data gets only the joined bytes.
TEST(StreamScreen, JoinIntoAPipeTakesItsKeysFromTheTerminal)
{
    SKIP_WITHOUT_VTERM();
    ScratchDir d;
    std::string a = patternBytes(70000, 22), b = patternBytes(30000, 23);
    writeFile(d / "p1", a);
    writeFile(d / "p2", b);
    PtyScreen scr(80, 25);
    ASSERT_TRUE(startShell(scr, d.path, "\"$VUM\" J:- p1 p2 /W | cat > out"));
    ASSERT_TRUE(scr.waitForText("Reading file part     1"));
    ASSERT_TRUE(scr.waitForText("Press any key"));
    scr.send(" ");
    ASSERT_TRUE(scr.waitForText("Reading file part     2"));
    ASSERT_TRUE(scr.waitForText("Press any key"));
    scr.send(" ");
    ASSERT_TRUE(scr.waitForExit());
    EXPECT_EQ(scr.exitStatus(), 0);
    EXPECT_NE(scr.screenText().find(" has been succesfully created from 2 pieces"), std::string::npos)
        << scr.screenText();
    EXPECT_TRUE(readFile(d / "out") == a + b);
}

// A terminal is no stream: as standard output of a join (binary data is not
// written to a terminal) and as standard input of a split (nobody types a
// file), refused before anything is read or created.
TEST(StreamScreen, TerminalAtEitherEndIsRefused)
{
    SKIP_WITHOUT_VTERM();
    const struct {
        std::vector<std::string> args;
        const char *pszReason;
    } cases[] = {
        {{"J:-", "p1", "p2"}, "is a terminal: a joined file is binary data and is not written to a terminal."},
        {{"S:1M", "-"}, "is a terminal: a file to be splitted cannot be typed in"},
    };
    for (const auto &c : cases) {
        ScratchDir d;
        writeFile(d / "p1", "abc");
        writeFile(d / "p2", "def");
        PtyScreen scr(80, 25);
        ASSERT_TRUE(scr.startVum(c.args, {"LANG=C.UTF-8"}, d.path));
        ASSERT_TRUE(scr.waitForExit());
        EXPECT_EQ(scr.exitStatus(), 87);
        std::string text = scr.screenText();
        EXPECT_NE(text.find(c.pszReason), std::string::npos) << text;
        EXPECT_FALSE(fileExists(d / "-"));
        EXPECT_FALSE(fileExists(d / "pie00001.vum"));
    }
}

} // namespace
