// Screen tests on a pseudo-terminal. A PtyScreen starts a child on a new
// pseudo-terminal of a chosen size (the child has it as its controlling
// terminal), feeds everything the child writes into a terminal emulator
// (libvterm) and answers the terminal's queries (cursor position) the way a
// terminal does. The test sends keys as bytes, waits until the screen shows a
// text or the child ends, and reads cells, the cursor and the bell.
//
//   TEST(HelpScreen, EscLeaves)
//   {
//       SKIP_WITHOUT_VTERM();
//       PtyScreen scr(80, 25);
//       ASSERT_TRUE(scr.startVum({"?"}, {"LANG=C.UTF-8"}));
//       ASSERT_TRUE(scr.waitForText("press Esc to quit"));
//       EXPECT_EQ(scr.cell(0, 1).bg, 7);          // palette index 7
//       scr.send(KEY_PGDN);
//       ASSERT_TRUE(scr.waitFor([&] { return scr.rowText(24).find("Line") != std::string::npos; }));
//       scr.send(KEY_ESC);
//       ASSERT_TRUE(scr.waitForExit());
//       EXPECT_EQ(scr.exitStatus(), 0);
//   }
//
// startFunction runs a function of the test program in the child instead of
// vum (for driving the console layer directly); its result is the exit status
// (the child ends with _exit, so no atexit handler runs unless the function
// calls exit() itself).
//
// The child's environment is the test's, with TERM=xterm-256color and without
// LC_ALL, LC_CTYPE and LANG, then the NAME=value strings given (a NAME
// alone removes that variable). Colours are
// palette indices (0-15 for the 16 colours) or -1 for the terminal's default.
// Every wait is bounded (60 s unless given: a run under /W flushes files to
// disk, which on a loaded machine can take many seconds) and polls; a wait
// that runs out returns false, never hangs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>
#include <termios.h>

#ifdef VUM_HAVE_VTERM
#define SKIP_WITHOUT_VTERM() \
    do {                     \
    } while (0)
#else
#define SKIP_WITHOUT_VTERM() GTEST_SKIP() << "built without libvterm"
#endif

// Key bytes as an xterm sends them.
#define KEY_ESC "\x1b"
#define KEY_ENTER "\r"
#define KEY_UP "\x1b[A"
#define KEY_DOWN "\x1b[B"
#define KEY_PGUP "\x1b[5~"
#define KEY_PGDN "\x1b[6~"
#define KEY_HOME "\x1b[H"
#define KEY_END "\x1b[F"
#define KEY_F1 "\x1bOP"

// The character of the right half of a wide character.
static const uint32_t PTY_RIGHT_HALF = 0xFFFFFFFFu;

struct PtyCell {
    uint32_t ch;       // Unicode character; ' ' for an empty cell, PTY_RIGHT_HALF
    int fg;            // palette index, -1 default, -2 an RGB colour (see fgRgb)
    int bg;
    uint32_t fgRgb;    // 0xRRGGBB when fg is -2
    uint32_t bgRgb;
    bool bold;
    bool blink;
    bool reverse;
    int width;         // columns the character takes (2 for a wide one)
    uint32_t chMark;   // the first combining mark on the character, 0 none
};

class PtyScreen {
public:
    static const int MS_WAIT = 60000;   // the bound of a wait

    PtyScreen(int cols = 80, int rows = 25);
    ~PtyScreen();   // kills a child that still runs
    PtyScreen(const PtyScreen &) = delete;
    PtyScreen &operator=(const PtyScreen &) = delete;

    // Starts the built vum with these arguments; env adds NAME=value
    // strings; cwd empty: the current directory; errPath (outPath) not
    // empty: its standard error (output) goes into that file instead of
    // the terminal.
    bool startVum(const std::vector<std::string> &args, const std::vector<std::string> &env = {},
                  const std::string &cwd = "", const std::string &errPath = "", const std::string &outPath = "");
    // Starts fn in a child on the terminal; its result is the exit status.
    bool startFunction(const std::function<int()> &fn, const std::vector<std::string> &env = {});

    // Sends bytes as typed keys.
    void send(const std::string &bytes);
    // Sends a signal to the child.
    void signal(int sig);
    // Gives the terminal a new size, as a window that is resized: the
    // emulator takes it and the child's foreground group gets SIGWINCH.
    void resize(int cols, int rows);

    // Waits until pred() is true (checked while output comes in) or the time
    // runs out.
    bool waitFor(const std::function<bool()> &pred, int msTimeout = MS_WAIT);
    // Waits until the text (UTF-8) stands somewhere on the screen.
    bool waitForText(const std::string &text, int msTimeout = MS_WAIT);
    // Waits until the child has ended and its output is read.
    bool waitForExit(int msTimeout = MS_WAIT);
    bool exited() const;
    // Exit status, or 128 + signal number; -1 while it runs.
    int exitStatus() const;

    PtyCell cell(int row, int col) const;
    // UTF-8, trailing blanks kept; a wide character once, with its marks.
    std::string rowText(int row) const;
    std::string screenText() const;       // every row, each ended by '\n'
    int cursorRow() const;
    int cursorCol() const;
    int bellCount() const;
    std::string output() const;           // every byte the child wrote
    int cols() const { return cCols; }
    int rows() const { return cRows; }

    // The pseudo-terminal's master side, e.g. for tcgetattr on the slave's
    // mode (the master reports the same settings).
    int masterFd() const { return fdMaster; }
    // The terminal's modes as they were before the child started.
    const struct termios &initialModes() const { return tioInitial; }

    // Implementation details, public for the emulator's callbacks.
    void onBell() { cBells++; }
    void onOutput(const char *pch, size_t cb);

private:
    bool start(const std::function<void()> &childBody, const std::vector<std::string> &env);
    void readerLoop();
    void reap();

    int cCols;
    int cRows;
    int fdMaster = -1;
    struct termios tioInitial = {};
    pid_t pid = -1;
    int iStatus = -1;
    bool fReaderDone = false;
    bool fStop = false;
    int cBells = 0;
    std::string strOut;
    std::string strReply;   // answers of the emulator, to go to the child
    mutable std::recursive_mutex mtx;
    std::thread reader;
    void *pvt = nullptr;    // the emulator (VTerm *)
};

// Text of one Unicode character in UTF-8.
std::string utf8Of(uint32_t u);

// The question box of the job screen: waits until at least cBells beeps were
// heard and the prompt's lines stand from row 8 on (each row is the line and
// blanks to the right edge), with the cursor at the start of the row below
// them; then checks the box's colours (blue on light grey, rows 7 to 17). A
// failure shows the screen.
::testing::AssertionResult expectQuestionBox(PtyScreen &scr, int cBells, const std::vector<std::string> &lines);
