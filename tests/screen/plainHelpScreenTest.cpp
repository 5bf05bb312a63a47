// vum help on a terminal that cannot move its cursor (no TERM, TERM=dumb):
// the help text goes to the terminal as it stands, as into a pipe, and the
// run ends with 0.
#include "ptyHarness.h"
#include "testFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PlainHelpScreen, HelpOnATerminalWithoutCursorAddressingIsThePlainText)
{
    SKIP_WITHOUT_VTERM();
    std::string binary = VUM_BINARY;
    const std::string text = readFile(binary.substr(0, binary.rfind('/')) + "/vum.txt");
    ASSERT_GT(text.size(), 1000u);
    for (const char *pszTerm : {"TERM=dumb", "TERM"}) {
        SCOPED_TRACE(pszTerm);
        ScratchDir d;
        PtyScreen scr(80, 25);
        ASSERT_TRUE(scr.startVum({"help"}, {"LANG=C.UTF-8", pszTerm}, d.path));
        ASSERT_TRUE(scr.waitForExit());
        EXPECT_EQ(scr.exitStatus(), 0);
        // The terminal's own line discipline turns each LF into CR LF.
        std::string out;
        for (char ch : scr.output())
            if (ch != '\r')
                out += ch;
        EXPECT_EQ(out, text);
        EXPECT_EQ(scr.output().find('\x1b'), std::string::npos);
    }
}

} // namespace
