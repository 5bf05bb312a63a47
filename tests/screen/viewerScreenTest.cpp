// The help viewer on a terminal: the first screen of the real help text, the
// moves with their status lines and beeps, long and short texts, the blank
// screen it leaves, the intensity it gives back, a missing help file and a
// keyboard that goes away.
#include "ptyHarness.h"
#include "testFiles.h"

#include "sys/runState.h"
#include "sys/posix/consoleModel.h"
#include "sys/vioCalls.h"
#include "viewer/textViewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string HINT = " Use the page and direction keys to scroll the text, press Esc to quit.";

std::vector<std::string> linesOfText(const std::string &text)
{
    std::vector<std::string> lines(1);
    for (char ch : text) {
        if (ch == '\n')
            lines.emplace_back();
        else if (ch != '\r')
            lines.back() += ch;
    }
    return lines;
}

// A row as the screen shows it (UTF-8): cut at the edge, blank-filled.
std::string rowOf(const std::string &text, int cCols)
{
    std::string s;
    int cGlyphs = 0;
    for (char ch : text) {
        bool fStarts = ((unsigned char)ch & 0xC0) != 0x80;
        if (fStarts && cGlyphs == cCols)
            break;
        cGlyphs += fStarts;
        s += ch;
    }
    return s + std::string((size_t)(cCols - cGlyphs), ' ');
}

std::string statusOf(int iLine, int cLines, const char *pszMark, int cCols)
{
    char ach[64];
    std::snprintf(ach, sizeof ach, " Line %4d of %4d%s", iLine, cLines, pszMark);
    return rowOf(ach, cCols);
}

const char *const START = " [ start of file ]";
const char *const END = " [ end of file ]";
const char *const NONE = "";

// Every text row shows the lines from iTop on, or blanks below the text.
void expectWindow(const PtyScreen &scr, const std::vector<std::string> &lines, size_t iTop)
{
    for (int r = 1; r <= scr.rows() - 2; r++) {
        size_t i = iTop + (size_t)r - 1;
        SCOPED_TRACE(testing::Message() << "row " << r);
        EXPECT_EQ(scr.rowText(r), rowOf(i < lines.size() ? lines[i] : "", scr.cols()));
    }
}

bool statusIs(const PtyScreen &scr, const std::string &status)
{
    return scr.rowText(scr.rows() - 1) == status;
}

bool windowIs(const PtyScreen &scr, const std::vector<std::string> &lines, size_t iTop)
{
    for (int r = 1; r <= scr.rows() - 2; r++) {
        size_t i = iTop + (size_t)r - 1;
        if (scr.rowText(r) != rowOf(i < lines.size() ? lines[i] : "", scr.cols()))
            return false;
    }
    return true;
}

// The viewer waits in its key read (the terminal does not echo then); keys
// typed at other times would be echoed by the terminal itself.
bool awaitingKey(const PtyScreen &scr)
{
    struct termios tio;
    return tcgetattr(scr.masterFd(), &tio) == 0 && !(tio.c_lflag & ECHO);
}

bool press(PtyScreen &scr, const char *pszKey)
{
    if (!scr.waitFor([&] { return awaitingKey(scr); }))
        return false;
    scr.send(pszKey);
    return true;
}

// Waits for the viewer to show lines from iTop on with that status line.
bool shows(PtyScreen &scr, const std::vector<std::string> &lines, size_t iTop,
           const std::string &status)
{
    return scr.waitFor([&] { return statusIs(scr, status) && windowIs(scr, lines, iTop); });
}

// Presses a key that must only beep.
bool pressForBeep(PtyScreen &scr, const char *pszKey)
{
    int cBells = scr.bellCount();
    return press(scr, pszKey) && scr.waitFor([&] { return scr.bellCount() == cBells + 1; });
}

// vum copied into dir with the given help text beside it (none: no file).
std::string vumWithHelp(const ScratchDir &dir, const std::string *pHelp)
{
    std::string binary = dir / "vum";
    std::filesystem::copy_file(VUM_BINARY, binary);
    if (pHelp)
        writeFile(dir / "vum.txt", *pHelp);
    return binary;
}

bool startCopy(PtyScreen &scr, const std::string &binary, const std::string &cwd)
{
    return scr.startFunction(
        [binary, cwd]() {
            std::string arg0 = binary, arg1 = "?";
            char *argv[] = {&arg0[0], &arg1[0], nullptr};
            if (chdir(cwd.c_str()) != 0)
                return 126;
            execv(binary.c_str(), argv);
            return 127;
        },
        {"LANG=C.UTF-8"});
}

TEST(ViewerScreen, RealHelpTextFirstScreenMovesAndEsc)
{
    SKIP_WITHOUT_VTERM();
    const std::vector<std::string> lines =
        linesOfText(readFile(std::string(VUM_SOURCE_DIR) + "/viewer/vum.txt"));
    const int cLines = (int)lines.size();
    const int T = 23;
    ASSERT_GT(cLines, 2 * T);

    PtyScreen scr(80, 25);
    ASSERT_TRUE(scr.startVum({"?"}, {"LANG=C.UTF-8"}));
    ASSERT_TRUE(scr.waitFor([&] { return awaitingKey(scr); }));
    EXPECT_TRUE(shows(scr, lines, 0, statusOf(1, cLines, START, 80)));
    EXPECT_EQ(scr.rowText(0), rowOf(HINT, 80));
    expectWindow(scr, lines, 0);
    EXPECT_EQ(scr.cursorRow(), 1);
    EXPECT_EQ(scr.cursorCol(), 0);
    // Bars black on light grey; text bright blue on bright white, and the
    // rest of a text row bright white, with bright backgrounds, not blinking.
    for (int r : {0, 24}) {
        EXPECT_EQ(scr.cell(r, 0).fg, 0);
        EXPECT_EQ(scr.cell(r, 0).bg, 7);
        EXPECT_EQ(scr.cell(r, 79).bg, 7);
    }
    EXPECT_EQ(scr.cell(1, 0).fg, 12);
    EXPECT_EQ(scr.cell(1, 0).bg, 15);
    EXPECT_FALSE(scr.cell(1, 0).blink);
    EXPECT_EQ(scr.cell(1, 79).bg, 15);
    EXPECT_FALSE(scr.cell(1, 79).blink);

    // Up at the start beeps and changes nothing.
    ASSERT_TRUE(pressForBeep(scr, KEY_UP));
    EXPECT_TRUE(shows(scr, lines, 0, statusOf(1, cLines, START, 80)));

    // PgDn moves a window less one: the old bottom line is the new top line.
    ASSERT_TRUE(press(scr, KEY_PGDN));
    EXPECT_TRUE(shows(scr, lines, T - 1, statusOf(T, cLines, NONE, 80)));
    expectWindow(scr, lines, T - 1);

    ASSERT_TRUE(press(scr, KEY_END));
    EXPECT_TRUE(shows(scr, lines, (size_t)(cLines - T), statusOf(cLines - T + 1, cLines, END, 80)));
    expectWindow(scr, lines, (size_t)(cLines - T));

    // Down at the end beeps.
    ASSERT_TRUE(pressForBeep(scr, KEY_DOWN));
    EXPECT_TRUE(shows(scr, lines, (size_t)(cLines - T), statusOf(cLines - T + 1, cLines, END, 80)));

    ASSERT_TRUE(press(scr, KEY_HOME));
    EXPECT_TRUE(shows(scr, lines, 0, statusOf(1, cLines, START, 80)));
    expectWindow(scr, lines, 0);
    EXPECT_EQ(scr.rowText(0), rowOf(HINT, 80));

    // Esc gives back the terminal's own screen as it was: blank, in the
    // terminal's default colours, the cursor at the top left.
    ASSERT_TRUE(press(scr, KEY_ESC));
    ASSERT_TRUE(scr.waitForExit());
    EXPECT_EQ(scr.exitStatus(), 0);
    for (int r = 0; r < 25; r++) {
        SCOPED_TRACE(r);
        EXPECT_EQ(scr.rowText(r), std::string(80, ' '));
        EXPECT_EQ(scr.cell(r, 0).bg, -1);
        EXPECT_EQ(scr.cell(r, 79).bg, -1);
    }
    EXPECT_EQ(scr.cursorRow(), 0);
    EXPECT_EQ(scr.cursorCol(), 0);
}

// Keys typed ahead are navigation: the viewer keeps them all (a key wait of
// a job drops them). Two PgDn and Esc typed at once move two windows on and
// leave.
TEST(ViewerScreen, KeysTypedAheadAreAllTaken)
{
    SKIP_WITHOUT_VTERM();
    const std::vector<std::string> lines =
        linesOfText(readFile(std::string(VUM_SOURCE_DIR) + "/viewer/vum.txt"));
    const int cLines = (int)lines.size();
    const int T = 23;
    ASSERT_GT(cLines, 3 * T);
    PtyScreen scr(80, 25);
    ASSERT_TRUE(scr.startVum({"?"}, {"LANG=C.UTF-8"}));
    ASSERT_TRUE(shows(scr, lines, 0, statusOf(1, cLines, START, 80)));
    ASSERT_TRUE(press(scr, KEY_PGDN KEY_PGDN));
    EXPECT_TRUE(shows(scr, lines, 2 * (T - 1), statusOf(2 * (T - 1) + 1, cLines, NONE, 80))) << scr.screenText();
    ASSERT_TRUE(press(scr, KEY_PGDN KEY_ESC));
    ASSERT_TRUE(scr.waitForExit());
    EXPECT_EQ(scr.exitStatus(), 0);
}

// A window of 8 rows and a text of 9 lines whose first is longer than the
// screen: the long line is cut at the edge, Down reaches the end, a second
// Down and any unknown key beep, Up is back at the start.
TEST(ViewerScreen, TextOneLineLongerThanTheWindow)
{
    SKIP_WITHOUT_VTERM();
    std::string longLine = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";
    std::string help = longLine + "\nline 2\n\nline 4\tx\nline 5\nline 6\nline 7\nline 8\nline 9";
    const std::vector<std::string> lines = linesOfText(help);
    ScratchDir dir;
    std::string binary = vumWithHelp(dir, &help);

    PtyScreen scr(40, 10);
    ASSERT_TRUE(startCopy(scr, binary, dir.path));
    ASSERT_TRUE(scr.waitFor([&] { return awaitingKey(scr); }));
    ASSERT_TRUE(scr.waitFor([&] { return statusIs(scr, statusOf(1, 9, START, 40)) &&
                                         scr.rowText(8) == rowOf("line 8", 40); }));
    EXPECT_EQ(scr.rowText(0), rowOf(HINT, 40));
    EXPECT_EQ(scr.rowText(1), longLine.substr(0, 40));
    EXPECT_EQ(scr.rowText(2), rowOf("line 2", 40));   // not wrapped
    EXPECT_EQ(scr.rowText(3), rowOf("", 40));
    EXPECT_EQ(scr.cell(3, 0).bg, 15);
    // The tab stays a character of its own, shown as its glyph in one cell.
    EXPECT_EQ(scr.rowText(4).substr(0, 6), "line 4");
    EXPECT_EQ(scr.cell(4, 6).ch, cp437ToUnicode('\t'));
    EXPECT_EQ(scr.cell(4, 7).ch, (uint32_t)'x');
    EXPECT_EQ(scr.cell(4, 8).ch, (uint32_t)' ');

    std::vector<std::string> cut = lines;
    cut[3] = "line 4" + utf8Of(cp437ToUnicode('\t')) + "x";
    ASSERT_TRUE(press(scr, KEY_DOWN));
    EXPECT_TRUE(shows(scr, cut, 1, statusOf(2, 9, END, 40)));

    for (const char *pszKey : {KEY_DOWN, KEY_PGDN, KEY_END, KEY_F1, "x"})
        ASSERT_TRUE(pressForBeep(scr, pszKey)) << pszKey + 1;
    EXPECT_TRUE(shows(scr, cut, 1, statusOf(2, 9, END, 40)));

    ASSERT_TRUE(press(scr, KEY_UP));
    EXPECT_TRUE(shows(scr, cut, 0, statusOf(1, 9, START, 40)));

    ASSERT_TRUE(press(scr, KEY_ESC));
    ASSERT_TRUE(scr.waitForExit());
    EXPECT_EQ(scr.exitStatus(), 0);
}

// A text that fits the window: every move beeps, and the status line shows
// the start marker, never the end marker.
TEST(ViewerScreen, TextThatFitsOnlyBeeps)
{
    SKIP_WITHOUT_VTERM();
    std::string help = "one\r\ntwo\r\n";
    const std::vector<std::string> lines = {"one", "two", ""};
    ScratchDir dir;
    std::string binary = vumWithHelp(dir, &help);
    PtyScreen scr(40, 10);
    ASSERT_TRUE(startCopy(scr, binary, dir.path));
    ASSERT_TRUE(scr.waitFor([&] { return awaitingKey(scr); }));
    EXPECT_TRUE(shows(scr, lines, 0, statusOf(1, 3, START, 40)));
    for (const char *pszKey : {KEY_DOWN, KEY_PGDN, KEY_END, KEY_UP, KEY_PGUP, KEY_HOME})
        ASSERT_TRUE(pressForBeep(scr, pszKey)) << pszKey + 1;
    EXPECT_TRUE(shows(scr, lines, 0, statusOf(1, 3, START, 40)));
    ASSERT_TRUE(press(scr, KEY_ESC));
    ASSERT_TRUE(scr.waitForExit());
    EXPECT_EQ(scr.exitStatus(), 0);
}

// The viewer runs on the alternate screen: what the terminal showed before
// is there again after it; Space pages down as PgDn does, q and Q leave as
// Esc does.
TEST(ViewerScreen, AlternateScreenSpaceAndQ)
{
    SKIP_WITHOUT_VTERM();
    std::string help;
    for (int i = 1; i <= 60; i++)
        help += "help line " + std::to_string(i) + "\n";
    const std::vector<std::string> lines = linesOfText(help);
    for (const char *pszQuit : {"q", "Q"}) {
        SCOPED_TRACE(pszQuit);
        ScratchDir dir;
        std::string binary = vumWithHelp(dir, &help);
        PtyScreen scr(80, 25);
        ASSERT_TRUE(scr.startFunction(
            [binary] {
                static const char szShell[] = "$ the shell's own line\r\n";
                if (write(1, szShell, sizeof szShell - 1) < 0)
                    return 125;
                std::string arg0 = binary, arg1 = "?";
                char *argv[] = {&arg0[0], &arg1[0], nullptr};
                execv(binary.c_str(), argv);
                return 127;
            },
            {"LANG=C.UTF-8"}));
        ASSERT_TRUE(scr.waitFor([&] { return awaitingKey(scr); }));
        ASSERT_TRUE(shows(scr, lines, 0, statusOf(1, 61, START, 80)));
        EXPECT_EQ(scr.screenText().find("the shell's own line"), std::string::npos);
        ASSERT_TRUE(press(scr, " "));
        EXPECT_TRUE(shows(scr, lines, 22, statusOf(23, 61, NONE, 80)));
        ASSERT_TRUE(press(scr, pszQuit));
        ASSERT_TRUE(scr.waitForExit());
        EXPECT_EQ(scr.exitStatus(), 0);
        EXPECT_EQ(scr.rowText(0), rowOf("$ the shell's own line", 80));
        EXPECT_EQ(scr.screenText().find("help line"), std::string::npos);
        EXPECT_EQ(scr.cursorRow(), 1);
        EXPECT_EQ(scr.cursorCol(), 0);
        std::string out = scr.output();
        size_t iEnter = out.find("\x1b[?1049h");
        ASSERT_NE(iEnter, std::string::npos);
        EXPECT_EQ(out.find("help line"), out.find("help line", iEnter));   // drawn on it only
        EXPECT_NE(out.find("\x1b[?1049l", iEnter), std::string::npos);
    }
}

// A resize to 120 by 40 and back: each time the window, the hint line and
// the status line are drawn for the new size, from the same first line.
TEST(ViewerScreen, ResizeRedrawsForTheNewSize)
{
    SKIP_WITHOUT_VTERM();
    const std::vector<std::string> lines =
        linesOfText(readFile(std::string(VUM_SOURCE_DIR) + "/viewer/vum.txt"));
    const int cLines = (int)lines.size();
    PtyScreen scr(80, 25);
    ASSERT_TRUE(scr.startVum({"?"}, {"LANG=C.UTF-8"}));
    ASSERT_TRUE(scr.waitFor([&] { return awaitingKey(scr); }));
    ASSERT_TRUE(press(scr, KEY_PGDN));
    ASSERT_TRUE(shows(scr, lines, 22, statusOf(23, cLines, NONE, 80)));
    for (auto size : {std::pair<int, int>{120, 40}, {80, 25}}) {
        SCOPED_TRACE(size.first);
        scr.resize(size.first, size.second);
        EXPECT_TRUE(shows(scr, lines, 22, statusOf(23, cLines, NONE, size.first)));
        EXPECT_EQ(scr.rowText(0), rowOf(HINT, size.first));
        expectWindow(scr, lines, 22);
        EXPECT_EQ(scr.cell(size.second - 1, size.first - 1).bg, 7);
        EXPECT_EQ(scr.cell(size.second - 2, size.first - 1).bg, 15);
    }
    // The page size follows: a window of 23 rows moves by 22.
    ASSERT_TRUE(press(scr, KEY_PGDN));
    EXPECT_TRUE(shows(scr, lines, 44, statusOf(45, cLines, NONE, 80)));
    ASSERT_TRUE(press(scr, KEY_ESC));
    ASSERT_TRUE(scr.waitForExit());
    EXPECT_EQ(scr.exitStatus(), 0);
}

// No help file beside the program: the open failure is reported on the
// terminal, its code is the exit status, and the viewer paints nothing.
TEST(ViewerScreen, MissingHelpFileLeavesTheScreenUnpainted)
{
    SKIP_WITHOUT_VTERM();
    ScratchDir dir;
    std::string binary = vumWithHelp(dir, nullptr);
    PtyScreen scr(80, 25);
    ASSERT_TRUE(startCopy(scr, binary, dir.path));
    ASSERT_TRUE(scr.waitForExit());
    EXPECT_EQ(scr.exitStatus(), 2);
    std::string text = scr.screenText();
    EXPECT_NE(text.find("Error: failed to open the file:"), std::string::npos) << text;
    EXPECT_NE(text.find(dir.path + "/vum.txt."), std::string::npos) << text;
    EXPECT_NE(text.find("vum help SYS0002"), std::string::npos) << text;
    EXPECT_EQ(text.find("press Esc to quit"), std::string::npos) << text;
    for (int r = 0; r < 25; r++)
        for (int c = 0; c < 80; c += 79)
            EXPECT_EQ(scr.cell(r, c).bg, -1) << r << "," << c;
}

// vum copied to a path of exactly cchPath characters, in directories made
// under dir for it.
std::string vumAtPathLength(const ScratchDir &dir, size_t cchPath)
{
    std::string path = dir.path;
    const std::string name = "/vum";
    while (path.size() + name.size() < cchPath) {
        size_t cchRoom = cchPath - name.size() - path.size() - 1;
        path += "/" + std::string(std::min<size_t>(cchRoom ? cchRoom : 1, 200), 'd');
        std::filesystem::create_directory(path);
    }
    path += name;
    std::filesystem::copy_file(VUM_BINARY, path);
    return path;
}

// A program path that does not fit the name buffer, and one that fits but
// leaves no room for the extension: each is reported, never cut.
TEST(ViewerScreen, ProgramPathTooLongIsReported)
{
    SKIP_WITHOUT_VTERM();
    struct {
        size_t cchPath;
        int iStatus;
        const char *pszReport;
    } const cases[] = {
        {300, 24, "Error: the path of the program is unknown (DosQueryModuleName returned 24)."},
        {257, 206, "Error: the name of the help file does not fit in 259 characters:"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cchPath);
        ScratchDir dir;
        std::string binary = vumAtPathLength(dir, c.cchPath);
        ASSERT_EQ(binary.size(), c.cchPath);
        PtyScreen scr(80, 25);
        ASSERT_TRUE(startCopy(scr, binary, dir.path));
        ASSERT_TRUE(scr.waitForExit());
        EXPECT_EQ(scr.exitStatus(), c.iStatus);
        std::string text = scr.screenText();
        EXPECT_NE(text.find(c.pszReport), std::string::npos) << text;
        EXPECT_EQ(text.find("press Esc to quit"), std::string::npos) << text;
    }
}

// In a child on the terminal: the viewer on a given file, left with Esc, then
// one cell in an attribute with the high bit set, which shows whether the
// display blinks again. fBrightFirst sets bright backgrounds before.
int viewThenProbe(const std::string &file, BOOL fBrightFirst)
{
    resetRunState();
    rs.hfLog = -1;
    rs.hfWholeFile = -1;
    if (fBrightFirst) {
        VIOINTENSITY intensity = {6, 2, 1};
        VioSetState(&intensity, 0);
    }
    TextViewer tv;
    if (!openViewer(&tv))
        return 10;
    if (!loadHelpText(file.c_str(), &tv.text)) {
        closeViewer(&tv);
        return 11;
    }
    BOOL fEsc = runViewer(&tv);
    closeViewer(&tv);
    static const BYTE bProbe = 0xC1;   // blue on red, high bit set
    VioWrtCharStrAtt("P", 1, 0, 5, &bProbe, 0);
    return fEsc ? 0 : 12;
}

TEST(ViewerScreen, ClosingGivesBackTheIntensityItFound)
{
    SKIP_WITHOUT_VTERM();
    for (BOOL fBrightFirst : {FALSE, TRUE}) {
        SCOPED_TRACE(fBrightFirst ? "bright backgrounds before" : "blinking before");
        ScratchDir dir;
        std::string file = dir / "text.txt";
        writeFile(file, "some text\n");
        // A terminal of 80 by 25: the probe after the viewer needs a screen.
        PtyScreen scr(80, 25);
        ASSERT_TRUE(scr.startFunction([file, fBrightFirst] { return viewThenProbe(file, fBrightFirst); },
                                      {"LANG=C.UTF-8"}));
        ASSERT_TRUE(scr.waitFor([&] { return awaitingKey(scr); }));
        ASSERT_TRUE(scr.waitForText("some text"));
        EXPECT_FALSE(scr.cell(1, 0).blink);
        EXPECT_EQ(scr.cell(1, 0).bg, 15);
        ASSERT_TRUE(press(scr, KEY_ESC));
        ASSERT_TRUE(scr.waitForExit());
        EXPECT_EQ(scr.exitStatus(), 0);
        PtyCell probe = scr.cell(0, 5);
        EXPECT_EQ(probe.ch, (uint32_t)'P');
        EXPECT_EQ(probe.fg, 4);
        if (fBrightFirst) {
            EXPECT_FALSE(probe.blink);
            EXPECT_EQ(probe.bg, 9);
        } else {
            EXPECT_TRUE(probe.blink);
            EXPECT_EQ(probe.bg, 1);
        }
    }
}

// Keys from a pipe that ends: after the keys given, the keyboard is gone for
// good and the viewer leaves its loop instead of beeping on.
int viewUntilKeysEnd(const std::string &file, const std::string &keys)
{
    resetRunState();
    rs.hfLog = -1;
    rs.hfWholeFile = -1;
    int afd[2];
    if (pipe(afd) != 0)
        return 20;
    if (write(afd[1], keys.data(), keys.size()) != (ssize_t)keys.size())
        return 21;
    close(afd[1]);
    consoleAttach(afd[0], -1, 40, 10, FALSE, -1);
    TextViewer tv;
    if (!openViewer(&tv) || !loadHelpText(file.c_str(), &tv.text))
        return 22;
    BOOL fEsc = runViewer(&tv);
    ULONG iTop = tv.text.iTopLine;
    closeViewer(&tv);
    return fEsc ? 23 : (int)iTop;
}

TEST(ViewerScreen, KeyboardGoneEndsTheKeyLoop)
{
    SKIP_WITHOUT_VTERM();
    ScratchDir dir;
    std::string file = dir / "text.txt";
    std::string text;
    for (int i = 1; i <= 20; i++)
        text += "line " + std::to_string(i) + "\n";
    writeFile(file, text);
    PtyScreen scr(40, 10);
    // Two Downs and a key that beeps, then the end of input.
    ASSERT_TRUE(scr.startFunction(
        [file] { return viewUntilKeysEnd(file, KEY_DOWN KEY_DOWN "x"); }, {"LANG=C.UTF-8"}));
    ASSERT_TRUE(scr.waitForExit());
    EXPECT_EQ(scr.exitStatus(), 2);
}

}  // namespace
