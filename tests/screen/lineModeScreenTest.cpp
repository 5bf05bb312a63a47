// Terminals vum does not draw on: a run that is refused before anything is
// drawn sends the terminal nothing; a terminal that cannot address the
// cursor, or one too small for the job screen, gets the plain stream of
// messages while the keyboard still answers key waits and questions.
#include "ptyHarness.h"
#include "testFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Everything the run wrote to the terminal, as the terminal got it.
std::string plainText(const std::string &out)
{
    std::string s;
    for (char ch : out)
        if (ch != '\r')
            s += ch;
    return s;
}

// Refused command lines and a missing source: the report, and not one
// escape sequence (no cursor query, so no wait for its answer, and no bytes
// that give the terminal back).
TEST(LineModeScreen, ARunRefusedBeforeDrawingSendsNoSequence)
{
    SKIP_WITHOUT_VTERM();
    struct {
        std::vector<std::string> args;
        int iStatus;
        const char *pszReport;
    } const cases[] = {
        {{"X"}, 87, "Error: "},
        {{"S:3", "nosuchfile"}, 2, "nosuchfile"},
        {{"S:3", "data.bin", "/B:x"}, 87, "/B:x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.back());
        ScratchDir d;
        writeFile(d / "data.bin", "0123456789");
        PtyScreen scr(80, 25);
        ASSERT_TRUE(scr.startVum(c.args, {"LANG=C.UTF-8"}, d.path));
        ASSERT_TRUE(scr.waitForExit());
        EXPECT_EQ(scr.exitStatus(), c.iStatus);
        std::string out = scr.output();
        EXPECT_NE(out.find(c.pszReport), std::string::npos) << out;
        EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
    }
}

struct LineModeCase {
    const char *pszName;
    int cCols;
    int cRows;
    const char *pszTerm;   // "TERM=..." or "TERM" to leave it unset
};

class LineModeJob : public ::testing::TestWithParam<LineModeCase> {};

// A split under /W with the /C option given twice: the question is printed
// and answered with I, each key wait prints its line and waits for a key,
// and the run ends with the verdict, all without one escape sequence.
TEST_P(LineModeJob, KeyWaitsAndQuestionsTakeKeys)
{
    SKIP_WITHOUT_VTERM();
    const LineModeCase &k = GetParam();
    ScratchDir d;
    std::string src = patternBytes(3000, 5);
    writeFile(d / "data.bin", src);
    PtyScreen scr(k.cCols, k.cRows);
    ASSERT_TRUE(scr.startVum({"S:3", "data.bin", "/C", "/C:x.cmd", "/W"}, {"LANG=C.UTF-8", k.pszTerm}, d.path));
    ASSERT_TRUE(scr.waitFor([&] { return plainText(scr.output()).find("[T] ... terminate the program.\n") != std::string::npos; }))
        << scr.output();
    EXPECT_NE(plainText(scr.output()).find("Error: the option /C has already been specified."), std::string::npos);
    EXPECT_FALSE(scr.exited());
    scr.send("i");
    for (int i = 1; i <= 3; i++) {
        SCOPED_TRACE(i);
        std::string piece = "(pie0000" + std::to_string(i) + ".vum)...\n\nPress any key to continue ...\n";
        ASSERT_TRUE(scr.waitFor([&] { return plainText(scr.output()).find(piece) != std::string::npos; }))
            << scr.output();
        EXPECT_FALSE(fileExists(d / ("pie0000" + std::to_string(i) + ".vum")));
        EXPECT_FALSE(scr.exited());
        scr.send(" ");
    }
    ASSERT_TRUE(scr.waitForExit());
    EXPECT_EQ(scr.exitStatus(), 0);
    std::string out = scr.output();
    EXPECT_NE(plainText(out).find("data.bin\n has been successfully splitted in 3 pieces\n"), std::string::npos) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
    EXPECT_EQ(readFile(d / "pie00001.vum") + readFile(d / "pie00002.vum") + readFile(d / "pie00003.vum"), src);
    EXPECT_TRUE(fileExists(d / "x.cmd"));
}

const LineModeCase kLineModeCases[] = {
    {"dumb", 80, 25, "TERM=dumb"},
    {"unset", 80, 25, "TERM"},
    {"small", 60, 20, "TERM=xterm-256color"},
    {"short", 100, 24, "TERM=xterm-256color"},
};
INSTANTIATE_TEST_SUITE_P(Terminals, LineModeJob, ::testing::ValuesIn(kLineModeCases),
                         [](const ::testing::TestParamInfo<LineModeCase> &i) { return std::string(i.param.pszName); });

// Standard error into a file: the question still shows on the terminal,
// where its key is typed, and the file gets what the plain stream always
// gave it.
TEST_P(LineModeJob, QuestionOnTheTerminalWithStderrElsewhere)
{
    SKIP_WITHOUT_VTERM();
    const LineModeCase &k = GetParam();
    ScratchDir d;
    writeFile(d / "data.bin", "0123456789");
    const std::string errPath = d / "stderr.txt";
    PtyScreen scr(k.cCols, k.cRows);
    ASSERT_TRUE(scr.startVum({"S:3", "data.bin", "/C", "/C:x.cmd"}, {"LANG=C.UTF-8", k.pszTerm}, d.path, errPath));
    const std::string question =
        "Error: the option /C has already been specified.\n"
        "The previous option values are discarded.\n"
        "\n"
        "This error is not critical...\n"
        "   [I] ... ignore the error and go on,\n"
        "   [T] ... terminate the program.\n";
    ASSERT_TRUE(scr.waitFor([&] { return plainText(scr.output()).find(question) != std::string::npos; }))
        << scr.output();
    EXPECT_FALSE(scr.exited());
    scr.send("i");
    ASSERT_TRUE(scr.waitForExit());
    EXPECT_EQ(scr.exitStatus(), 0);
    EXPECT_EQ(scr.output().find('\x1b'), std::string::npos) << scr.output();
    EXPECT_EQ(plainText(scr.output()).find(question), plainText(scr.output()).rfind(question));
    EXPECT_EQ(plainText(readFile(errPath)), question);
    EXPECT_TRUE(fileExists(d / "x.cmd"));
    EXPECT_EQ(readFile(d / "pie00003.vum"), "89");
}

// Standard output into a file: the key wait's line still shows on the
// terminal, and the run waits there for the key before each piece.
TEST_P(LineModeJob, KeyWaitOnTheTerminalWithStdoutElsewhere)
{
    SKIP_WITHOUT_VTERM();
    const LineModeCase &k = GetParam();
    ScratchDir d;
    writeFile(d / "data.bin", "0123456789");
    const std::string outPath = d / "stdout.txt";
    PtyScreen scr(k.cCols, k.cRows);
    ASSERT_TRUE(scr.startVum({"S:2", "data.bin", "/W"}, {"LANG=C.UTF-8", k.pszTerm}, d.path, "", outPath));
    const std::string wait = "Press any key to continue ...\n";
    for (size_t cWaits = 1; cWaits <= 2; ++cWaits) {
        ASSERT_TRUE(scr.waitFor([&] {
            const std::string text = plainText(scr.output());
            size_t c = 0;
            for (size_t i = text.find(wait); i != std::string::npos; i = text.find(wait, i + 1))
                ++c;
            return c == cWaits;
        })) << scr.output();
        EXPECT_FALSE(scr.exited());
        // The key comes before its piece is made.
        EXPECT_EQ(fileExists(d / "pie00001.vum"), cWaits == 2);
        EXPECT_FALSE(fileExists(d / "pie00002.vum"));
        scr.send("x");
    }
    ASSERT_TRUE(scr.waitForExit());
    EXPECT_EQ(scr.exitStatus(), 0);
    EXPECT_EQ(plainText(scr.output()), wait + wait);
    EXPECT_NE(readFile(outPath).find("Press any key to continue ...\n"), std::string::npos);
    EXPECT_EQ(readFile(d / "pie00002.vum"), "56789");
}

} // namespace
