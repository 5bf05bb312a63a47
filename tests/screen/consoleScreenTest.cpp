// The console layer on a real pseudo-terminal, read through a terminal
// emulator: the question box, the progress bar, the glyphs, escape bytes in
// messages, the terminal given back on SIGINT, and the emulator's screen
// against the layer's model.
#include "console/choice.h"
#include "console/progress.h"
#include "sys/runState.h"
#include "ptyHarness.h"
#include "sys/posix/consoleModel.h"
#include "sys/vioCalls.h"
#include "testFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <cstdlib>
#include <sys/wait.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <termios.h>
#include <unistd.h>

namespace {

// Palette index that an attribute's foreground or background shows in.
int ansiIndex(int cga)
{
    static const int map[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return map[cga & 7] + (cga & 8);
}

void put(const char *text)
{
    DosPutMessage(1, (ULONG)std::strlen(text), text);
}

void writeAt(USHORT row, const char *text)
{
    VioWrtCharStr(text, (USHORT)std::strlen(text), row, 0, 0);
}

TEST(ConsoleScreen, QuestionBoxIsDrawnAnsweredAndTheScreenRestored)
{
    SKIP_WITHOUT_VTERM();
    PtyScreen scr(80, 25);
    ASSERT_TRUE(scr.startFunction([] {
        resetRunState();
        clearScreen(0x0A);
        writeAt(8, "BEFORE the box");
        VioSetCurPos(3, 4, 0);
        ULONG answer = askChoice("Failed to open the file...\r\n   [%c] ... retry,\r\n   [%c] ... terminate the program.", "SRT");
        char line[32];
        std::snprintf(line, sizeof line, "ANSWER=%u", (unsigned)answer);
        writeAt(0, line);
        return 0;
    }));
    ASSERT_TRUE(expectQuestionBox(scr, 3, {"Failed to open the file...", "   [S] ... retry,", "   [R] ... terminate the program."}));
    EXPECT_EQ(scr.cell(18, 0).bg, 0);

    int bells = scr.bellCount();
    scr.send("x");
    EXPECT_TRUE(scr.waitFor([&] { return scr.bellCount() > bells; }));
    scr.send("t");
    ASSERT_TRUE(scr.waitForText("ANSWER=2"));
    ASSERT_TRUE(scr.waitForExit());
    EXPECT_EQ(scr.exitStatus(), 0);
    EXPECT_EQ(scr.rowText(8).substr(0, 15), "BEFORE the box ");
    for (int row = 7; row <= 17; row++) {
        EXPECT_EQ(scr.cell(row, 40).bg, 0) << row;
        EXPECT_EQ(scr.cell(row, 40).fg, 10) << row;
    }
    EXPECT_EQ(scr.cursorRow(), 3);
    EXPECT_EQ(scr.cursorCol(), 4);
}

// The parameters of every SGR sequence in the output.
std::vector<std::string> sgrParams(const std::string &out)
{
    std::vector<std::string> v;
    for (size_t i = out.find("\x1b["); i != std::string::npos; i = out.find("\x1b[", i + 2)) {
        size_t k = i + 2;
        while (k < out.size() && ((out[k] >= '0' && out[k] <= '9') || out[k] == ';'))
            k++;
        if (k < out.size() && out[k] == 'm')
            v.push_back(out.substr(i + 2, k - i - 2));
    }
    return v;
}

// NO_COLOR set: the box stands out in reverse video, the rest is in the
// terminal's own colours, and no colour is ever sent. Set but empty, it
// does not count.
TEST(ConsoleScreen, NoColorDrawsTheBoxInReverseVideo)
{
    SKIP_WITHOUT_VTERM();
    for (const char *pszEnv : {"NO_COLOR=1", "NO_COLOR="}) {
        SCOPED_TRACE(pszEnv);
        bool fNoColor = pszEnv[9] != '\0';
        PtyScreen scr(80, 25);
        ASSERT_TRUE(scr.startFunction(
            [] {
                resetRunState();
                clearScreen(0x0A);
                writeAt(2, "job text");
                return (int)askChoice("Question?\r\n   [%c] ... yes,\r\n   [%c] ... no.", "YN");
            },
            {pszEnv}));
        ASSERT_TRUE(scr.waitForText("[N] ... no."));
        PtyCell box = scr.cell(8, 0), job = scr.cell(2, 0);
        if (fNoColor) {
            EXPECT_TRUE(box.reverse);
            EXPECT_EQ(box.fg, -1);
            EXPECT_EQ(box.bg, -1);
            EXPECT_FALSE(job.reverse);
            EXPECT_EQ(job.fg, -1);
            EXPECT_TRUE(scr.cell(17, 79).reverse);
            EXPECT_FALSE(scr.cell(18, 0).reverse);
        } else {
            EXPECT_EQ(box.fg, 4);
            EXPECT_EQ(box.bg, 7);
            EXPECT_EQ(job.fg, 10);
        }
        scr.send("n");
        ASSERT_TRUE(scr.waitForExit());
        EXPECT_EQ(scr.exitStatus(), 1);
        if (fNoColor) {
            for (const std::string &sgr : sgrParams(scr.output()))
                EXPECT_TRUE(sgr == "0" || sgr == "0;7") << sgr;
        }
    }
}

TEST(ConsoleScreen, ProgressBarRunsTo100)
{
    SKIP_WITHOUT_VTERM();
    PtyScreen scr(80, 25);
    ASSERT_TRUE(scr.startFunction(
        [] {
            resetRunState();
            rs.flRun = RS_PROGRESS;
            rs.cbWholeFile = 320;
            clearScreen(0x0A);
            updateProgress(320);
            updateProgress(320);
            return 0;
        },
        {"LANG=C.UTF-8"}));
    ASSERT_TRUE(scr.waitForText("current state :  100.00 %"));
    ASSERT_TRUE(scr.waitForExit());
    std::string full;
    for (int i = 0; i < 80; i++)
        full += "\u2588";
    EXPECT_EQ(scr.rowText(14), full);
    EXPECT_EQ(scr.cell(14, 0).fg, 10);
}

TEST(ConsoleScreen, CodePageGlyphsFollowTheLocale)
{
    SKIP_WITHOUT_VTERM();
    struct {
        const char *env;
        std::string shown;
    } cases[] = {
        {"LANG=C.UTF-8", "\u2591\u2592\u2593\u2588\u00c7\u263a\u2302"},
        {"LC_ALL=en_US.utf8", "\u2591\u2592\u2593\u2588\u00c7\u263a\u2302"},
        {"LANG=C", ".:%#C@^"},
    };
    for (auto &k : cases) {
        PtyScreen scr(80, 25);
        ASSERT_TRUE(scr.startFunction(
            [] {
                VioWrtCharStr("\xB0\xB1\xB2\xDB\x80\x01\x7F", 7, 3, 0, 0);
                writeAt(5, "done");
                return 0;
            },
            {k.env}));
        ASSERT_TRUE(scr.waitForText("done")) << k.env;
        EXPECT_EQ(scr.rowText(3).substr(0, k.shown.size()), k.shown) << k.env;
    }
}

TEST(ConsoleScreen, EscapeBytesInMessagesNeverReachTheTerminal)
{
    SKIP_WITHOUT_VTERM();
    PtyScreen scr(80, 25);
    ASSERT_TRUE(scr.startFunction(
        [] {
            // Once before the screen is in use, once through the model.
            put("A\x1b[2J\x1b]0;t\x07" "B\x9b" "31m\r\n");
            VioSetCurPos(10, 0, 0);
            put("C\x1b[2J\x1b" "cD\r\n");
            writeAt(20, "done");
            return 0;
        },
        {"LANG=C.UTF-8"}));
    ASSERT_TRUE(scr.waitForText("done"));
    ASSERT_TRUE(scr.waitForExit());
    std::string out = scr.output();
    EXPECT_EQ(out.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(out.find("\x1b]"), std::string::npos);
    EXPECT_EQ(out.find("\x1b" "c"), std::string::npos);
    EXPECT_EQ(out.find("\x9b"), std::string::npos);
    EXPECT_NE(scr.screenText().find("A\u2190[2J\u2190]0;tB\u00a231m"), std::string::npos);
    EXPECT_EQ(scr.rowText(10).substr(0, 13), "C\u2190[2J\u2190cD ");
    EXPECT_GE(scr.bellCount(), 1);
}

TEST(ConsoleScreen, CursorComesFromTheTerminalAtTheFirstVideoCall)
{
    SKIP_WITHOUT_VTERM();
    PtyScreen scr(80, 25);
    ASSERT_TRUE(scr.startFunction([] {
        put("one\r\ntwo\r\nthree");
        USHORT row = 99, col = 99;
        VioGetCurPos(&row, &col, 0);
        char line[32];
        std::snprintf(line, sizeof line, "at %u,%u", (unsigned)row, (unsigned)col);
        writeAt(12, line);
        return 0;
    }));
    ASSERT_TRUE(scr.waitForText("at 2,5"));
}

TEST(ConsoleScreen, SigintDuringAKeyWaitGivesTheTerminalBack)
{
    SKIP_WITHOUT_VTERM();
    PtyScreen scr(80, 25);
    ASSERT_TRUE(scr.startFunction([] {
        const BYTE attr = 0x8E;
        VioWrtCharStrAtt("waiting", 7, 2, 0, &attr, 0);
        waitKey();
        writeAt(3, "not stopped");
        return 0;
    }));
    ASSERT_TRUE(scr.waitForText("waiting"));
    struct termios tio = {};
    ASSERT_TRUE(scr.waitFor([&] {
        return tcgetattr(scr.masterFd(), &tio) == 0 && !(tio.c_lflag & ICANON);
    }));
    EXPECT_FALSE(tio.c_lflag & ECHO);
    EXPECT_TRUE(tio.c_lflag & ISIG);
    scr.send("\x03");   // Ctrl+C: signals are still on
    ASSERT_TRUE(scr.waitForExit());
    EXPECT_EQ(scr.exitStatus(), 128 + SIGINT);
    ASSERT_EQ(tcgetattr(scr.masterFd(), &tio), 0);
    EXPECT_TRUE(tio.c_lflag & ICANON);
    EXPECT_TRUE(tio.c_lflag & ECHO);
    // Colours and cursor given back, then the cursor on a line of its own
    // below the screen, where the shell's prompt comes (the terminal's
    // output processing turns the line feed into CR LF).
    std::string out = scr.output();
    const std::string tail = "\x1b[0m\x1b[?25h\x1b[25;1H\r\r\n";
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    EXPECT_EQ(scr.rowText(1).substr(0, 7), "waiting");
    EXPECT_EQ(scr.cursorRow(), 24);
    EXPECT_EQ(scr.cursorCol(), 0);
    EXPECT_EQ(scr.screenText().find("not stopped"), std::string::npos);
}

TEST(ConsoleScreen, CtrlZGivesTheTerminalBackAndTheScreenIsRedrawn)
{
    SKIP_WITHOUT_VTERM();
    PtyScreen scr(80, 25);
    ASSERT_TRUE(scr.startFunction([] {
        clearScreen(0x1E);
        writeAt(2, "waiting");
        waitKey();
        writeAt(3, "continued");
        return 0;
    }));
    ASSERT_TRUE(scr.waitFor([&] {
        struct termios tio;
        return scr.screenText().find("waiting") != std::string::npos &&
               tcgetattr(scr.masterFd(), &tio) == 0 && !(tio.c_lflag & ICANON);
    }));
    size_t before = scr.output().size();
    // The child leads its own session, so the stop itself is discarded; the
    // terminal is still given back first and taken again afterwards.
    scr.send("\x1a");
    ASSERT_TRUE(scr.waitFor([&] { return scr.output().find("\x1b[2J", before) != std::string::npos; }));
    std::string after = scr.output().substr(before);
    // Given back with the cursor below the screen, for the shell's prompt.
    EXPECT_EQ(after.find("\x1b[0m\x1b[?25h\x1b[25;1H\r"), 0u);
    EXPECT_EQ(scr.cell(2, 0).ch, (uint32_t)'w');
    EXPECT_EQ(scr.cell(2, 0).bg, 4);
    EXPECT_EQ(scr.cell(24, 79).bg, 4);
    scr.send("k");
    ASSERT_TRUE(scr.waitForText("continued"));
    ASSERT_TRUE(scr.waitForExit());
    EXPECT_EQ(scr.exitStatus(), 0);
}

// Drives every video call, then writes the model (cells, cursor, intensity)
// into a file for the parent to compare.
int driveEveryCall(const std::string &dumpPath)
{
    resetRunState();
    VIOMODEINFO mode = {};
    mode.cb = 8;
    VioGetMode(&mode, 0);
    put("a line before the screen is used\r\n");
    clearScreen(0x1F);
    std::string cells;
    for (int i = 0; i < 256; i++) {
        cells += (char)i;
        cells += (char)(255 - i);
    }
    VioWrtCellStr(cells.data(), (USHORT)cells.size(), 1, 0, 0);
    VioWrtCharStr("chars keep attributes", 21, 2, 10, 0);
    const BYTE blinking = 0x8C;
    VioWrtCharStrAtt("blinking red on grey", 20, 8, 3, &blinking, 0);
    const BYTE fill[2] = {'#', 0x4E};
    VioScrollUp(1, 0, 10, 80, 2, fill, 0);
    const BYTE fill2[2] = {'~', 0x25};
    VioScrollDn(3, 5, 8, 30, 1, fill2, 0);
    VioScrollUp(12, 40, 0xFFFF, 0xFFFF, 3, fill2, 0);
    VIOINTENSITY vi = {6, 2, 1};
    VioSetState(&vi, 0);
    const BYTE bright = 0xF9;
    VioWrtCharStrAtt("bright background", 17, 11, 0, &bright, 0);
    VioSetCurPos(24, 70, 0);
    put("teletype text that wraps at the edge\r\nand scrolls\r\n");
    vi.fs = 0;
    VioSetState(&vi, 0);
    vi.fs = 1;
    VioSetState(&vi, 0);
    char saved[320];
    USHORT cbSaved = sizeof saved;
    VioReadCellStr(saved, &cbSaved, 4, 0, 0);
    VioWrtCellStr(saved, cbSaved, 15, 0, 0);
    VioScrollDn(0, 0, 0xFFFF, 0xFFFF, 1, fill, 0);
    VioSetCurPos(12, 34, 0);

    std::string dump;
    VioGetMode(&mode, 0);
    for (USHORT r = 0; r < mode.row; r++)
        for (USHORT c = 0; c < mode.col; c++) {
            BYTE ch = 0, a = 0;
            consoleGetCell(r, c, &ch, &a);
            dump += (char)ch;
            dump += (char)a;
        }
    USHORT row = 0, col = 0;
    VioGetCurPos(&row, &col, 0);
    VioGetState(&vi, 0);
    dump += (char)row;
    dump += (char)col;
    dump += (char)vi.fs;
    writeFile(dumpPath, dump);
    writeAt(24, "");
    return 0;
}

TEST(ConsoleScreen, EmulatorShowsTheModelCellForCell)
{
    SKIP_WITHOUT_VTERM();
    ScratchDir dir;
    std::string dumpPath = dir / "model";
    PtyScreen scr(80, 25);
    ASSERT_TRUE(scr.startFunction([&] { return driveEveryCall(dumpPath); }, {"LANG=C.UTF-8"}));
    ASSERT_TRUE(scr.waitForExit());
    ASSERT_EQ(scr.exitStatus(), 0);
    std::string dump = readFile(dumpPath);
    ASSERT_EQ(dump.size(), 80u * 25 * 2 + 3);
    bool brightBg = dump[80 * 25 * 2 + 2] == 1;
    ASSERT_TRUE(brightBg);
    int mismatches = 0;
    for (int r = 0; r < 25; r++)
        for (int c = 0; c < 80; c++) {
            BYTE ch = (BYTE)dump[(r * 80 + c) * 2];
            BYTE a = (BYTE)dump[(r * 80 + c) * 2 + 1];
            PtyCell cell = scr.cell(r, c);
            bool plain = a == 0x07 || a == 0x00;
            int fg = plain ? -1 : ansiIndex(a & 0x0F);
            int bg = plain ? -1 : ansiIndex((a >> 4) & 7) + ((brightBg && (a & 0x80)) ? 8 : 0);
            bool blink = !plain && !brightBg && (a & 0x80);
            bool same = cell.ch == cp437ToUnicode(ch) && cell.fg == fg && cell.bg == bg && cell.blink == blink;
            if (!same && mismatches++ < 10)
                ADD_FAILURE() << "cell " << r << "," << c << ": model " << (int)ch << "/" << std::hex
                              << (int)a << std::dec << " shows U+" << std::hex << cell.ch << std::dec
                              << " fg " << cell.fg << " bg " << cell.bg << " blink " << cell.blink;
        }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(scr.cursorRow(), (BYTE)dump[80 * 25 * 2]);
    EXPECT_EQ(scr.cursorCol(), (BYTE)dump[80 * 25 * 2 + 1]);
}

}  // namespace

namespace {

TEST(ConsoleScreen, KeysTypedAheadAreNotEchoedWhileTheScreenIsInUse)
{
    SKIP_WITHOUT_VTERM();
    ScratchDir dir;
    const std::string go = dir / "go";
    PtyScreen scr(80, 25);
    ASSERT_TRUE(scr.startFunction([go] {
        writeAt(2, "first");
        waitKey();
        writeAt(3, "between");
        while (access(go.c_str(), F_OK) != 0)
            usleep(10000);
        waitKey();
        std::exit(0);   // the terminal is given back at exit
        return 0;
    }));
    ASSERT_TRUE(scr.waitForText("first"));
    struct termios tio = {};
    ASSERT_TRUE(scr.waitFor([&] {
        return tcgetattr(scr.masterFd(), &tio) == 0 && !(tio.c_lflag & ICANON);
    }));
    scr.send("a");
    ASSERT_TRUE(scr.waitForText("between"));
    // Between the key reads: the line mode is the terminal's own again, but
    // nothing typed now is echoed over the screen.
    ASSERT_TRUE(scr.waitFor([&] {
        return tcgetattr(scr.masterFd(), &tio) == 0 && (tio.c_lflag & ICANON);
    }));
    EXPECT_FALSE(tio.c_lflag & ECHO);
    scr.send("zz");
    writeFile(go, "");
    ASSERT_TRUE(scr.waitForExit());
    EXPECT_EQ(scr.exitStatus(), 0);
    EXPECT_EQ(scr.screenText().find("zz"), std::string::npos);
    ASSERT_EQ(tcgetattr(scr.masterFd(), &tio), 0);
    EXPECT_TRUE(tio.c_lflag & ECHO);
}

// A process outside the terminal's foreground group, as a job started with &
// is, runs as without a terminal: no screen, no keyboard (a question takes its
// terminating answer), nothing sent to the terminal and no mode set, so that
// neither the screen nor a key wait can stop it; a stop is the fault.
TEST(ConsoleScreen, ARunInTheBackgroundLeavesTheTerminalAlone)
{
    SKIP_WITHOUT_VTERM();
    PtyScreen scr(80, 25);
    ASSERT_TRUE(scr.startFunction([] {
        pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            VIOMODEINFO mode = {};
            mode.cb = 8;
            if (VioGetMode(&mode, 0) != ERROR_NOT_READY)
                _exit(4);
            writeAt(1, "drawn from the background");
            KBDKEYINFO kbci = {};
            if (KbdCharIn(&kbci, IO_WAIT, 0) == NO_ERROR || !keyboardGone())
                _exit(7);
            if (askChoice("Asked from the background\r\n[%c] [%c] [%c]", "SRT") != 1)
                _exit(8);
            if (isConsoleHandle(1))
                _exit(9);
            _exit(0);
        }
        int st = 0;
        if (pid < 0 || waitpid(pid, &st, WUNTRACED) != pid)
            return 3;
        if (WIFSTOPPED(st)) {
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
            return 5;
        }
        return WIFEXITED(st) ? WEXITSTATUS(st) : 6;
    }));
    ASSERT_TRUE(scr.waitForExit());
    EXPECT_EQ(scr.exitStatus(), 0);
    EXPECT_EQ(scr.screenText().find("drawn from the background"), std::string::npos);
    // The question's plain text goes to standard error, here the terminal;
    // not one escape sequence goes out.
    EXPECT_NE(scr.screenText().find("Asked from the background"), std::string::npos) << scr.screenText();
    EXPECT_EQ(scr.output().find('\x1b'), std::string::npos) << scr.output();
    termios after;
    ASSERT_EQ(tcgetattr(scr.masterFd(), &after), 0);
    EXPECT_EQ(after.c_lflag, scr.initialModes().c_lflag);
}

// A run moved to the background after it drew (as Ctrl+Z and bg do) draws
// no more, so that with tostop its next update cannot stop it, and nothing
// of it reaches the terminal meanwhile; continued in the foreground (fg), it
// draws its screen anew, what changed meanwhile included.
TEST(ConsoleScreen, ARunMovedToTheBackgroundDrawsNoMoreUntilFg)
{
    SKIP_WITHOUT_VTERM();
    PtyScreen scr(80, 25);
    // To the test: the run is in the background; from the test: bring it
    // to the foreground.
    int afdSeen[2], afdGo[2];
    ASSERT_EQ(pipe(afdSeen), 0);
    ASSERT_EQ(pipe(afdGo), 0);
    ASSERT_TRUE(scr.startFunction([afdSeen, afdGo] {
        int fd = open("/dev/tty", O_RDWR);
        termios tio;
        if (fd < 0 || tcgetattr(fd, &tio) != 0)
            return 2;
        tio.c_lflag |= TOSTOP;
        tcsetattr(fd, TCSANOW, &tio);
        clearScreen(0x0A);
        writeAt(0, "drawn in the foreground");
        int afdUp[2], afdDown[2];   // child to parent, parent to child
        if (pipe(afdUp) != 0 || pipe(afdDown) != 0)
            return 2;
        pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            writeAt(1, "drawn from the background");
            DosBeep(440, 10);
            // Told when it is in the foreground again.
            if (write(afdUp[1], "b", 1) != 1)
                _exit(2);
            char ch;
            ssize_t cb;
            while ((cb = read(afdDown[0], &ch, 1)) < 0 && errno == EINTR) {
            }   // SIGCONT ends the read early
            if (cb != 1)
                _exit(2);
            writeAt(2, "drawn after fg");
            _exit(0);
        }
        setpgid(pid, pid);
        char ch;
        int st = 0;
        // A stop instead of the word from the child is the fault.
        struct pollfd pfd = {afdUp[0], POLLIN, 0};
        while (poll(&pfd, 1, 50) == 0)
            if (waitpid(pid, &st, WUNTRACED | WNOHANG) != 0) {
                kill(pid, SIGKILL);
                return WIFSTOPPED(st) ? 5 : 3;
            }
        if (read(afdUp[0], &ch, 1) != 1)
            return 3;
        // The state of the screen while the run is in the background.
        if (write(afdSeen[1], "s", 1) != 1 || read(afdGo[0], &ch, 1) != 1)
            return 4;
        signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(fd, pid);
        kill(pid, SIGCONT);
        if (write(afdDown[1], "f", 1) != 1 || waitpid(pid, &st, 0) != pid)
            return 3;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 6;
    }));
    close(afdSeen[1]);
    afdSeen[1] = -1;
    char ch;
    ASSERT_EQ(read(afdSeen[0], &ch, 1), 1) << "ended with " << (scr.waitForExit(), scr.exitStatus()) << ":\n"
                                           << scr.screenText();
    ASSERT_TRUE(scr.waitForText("drawn in the foreground")) << scr.screenText();
    EXPECT_EQ(scr.screenText().find("drawn from the background"), std::string::npos) << scr.screenText();
    EXPECT_EQ(scr.bellCount(), 0);
    ASSERT_EQ(write(afdGo[1], "g", 1), 1);
    ASSERT_TRUE(scr.waitForExit());
    EXPECT_EQ(scr.exitStatus(), 0);
    EXPECT_NE(scr.screenText().find("drawn from the background"), std::string::npos) << scr.screenText();
    EXPECT_NE(scr.screenText().find("drawn after fg"), std::string::npos) << scr.screenText();
    for (int fd : {afdSeen[0], afdGo[0], afdGo[1]})
        close(fd);
}

} // namespace
