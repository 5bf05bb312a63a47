// The pseudo-terminal harness: openpty and fork, a reader thread that feeds
// libvterm and forwards its answers, and the screen read-out.
#include "ptyHarness.h"

#include "sys/posix/consoleModel.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <utmp.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef VUM_HAVE_VTERM
#include <vterm.h>
#endif

// Runs a child on a pseudo-terminal and keeps an emulated screen of what it writes. startVum and
// startFunction wrap their work in a child body for start, which forks and launches the reader
// thread. That thread feeds the output into libvterm, whose callbacks count bells and gather
// replies, and writes the replies back to the child. The recursive mutex mtx guards the emulator,
// the collected output and the reader's flags. Tests poll through waitFor, which also collects the
// exit status. Without libvterm the cells read as blanks and no bell is counted.
extern char **environ;

// Expects a valid code point; rowText skips PTY_RIGHT_HALF before calling it. The lead byte
// carries the top bits and each following byte six more: U+00E9 becomes C3 A9, U+20AC becomes E2
// 82 AC, U+1F600 becomes F0 9F 98 80.
std::string utf8Of(uint32_t u)
{
    std::string s;
    if (u < 0x80)
        s += (char)u;
    else if (u < 0x800) {
        s += (char)(0xC0 | (u >> 6));
        s += (char)(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        s += (char)(0xE0 | (u >> 12));
        s += (char)(0x80 | ((u >> 6) & 0x3F));
        s += (char)(0x80 | (u & 0x3F));
    } else {
        s += (char)(0xF0 | (u >> 18));
        s += (char)(0x80 | ((u >> 12) & 0x3F));
        s += (char)(0x80 | ((u >> 6) & 0x3F));
        s += (char)(0x80 | (u & 0x3F));
    }
    return s;
}

#ifdef VUM_HAVE_VTERM
static VTerm *vtOf(void *pv)
{
    return (VTerm *)pv;
}

// Called by libvterm while it parses input, so on the reader thread with mtx already held;
// onOutput therefore takes no lock itself.
static void outputCallback(const char *s, size_t len, void *user)
{
    ((PtyScreen *)user)->onOutput(s, len);
}

static int bellCallback(void *user)
{
    ((PtyScreen *)user)->onBell();
    return 1;
}

// Filled by position: the bell is the fifth member of libvterm's struct. libvterm keeps the
// pointer, so the table has to be static.
static const VTermScreenCallbacks screenCallbacks = {
    nullptr, nullptr, nullptr, nullptr, bellCallback, nullptr, nullptr, nullptr,
};
#endif

PtyScreen::PtyScreen(int cols, int rows) : cCols(cols), cRows(rows)
{
#ifdef VUM_HAVE_VTERM
    VTerm *vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 1);
    vterm_output_set_callback(vt, outputCallback, this);
    VTermScreen *screen = vterm_obtain_screen(vt);
    vterm_screen_set_callbacks(screen, &screenCallbacks, this);
    // Without this libvterm ignores a switch to the alternate screen, and a full-screen child
    // would draw over the normal one.
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    pvt = vt;
#endif
}

PtyScreen::~PtyScreen()
{
    // A status already collected means the pid is free for reuse by the system, so it must not be
    // signalled again.
    if (pid > 0 && iStatus < 0) {
        kill(pid, SIGKILL);
        int st = 0;
        waitpid(pid, &st, 0);
    }
    {
        std::lock_guard<std::recursive_mutex> lock(mtx);
        fStop = true;
    }
    // The reader uses both fdMaster and the emulator, so it has to end before either is released.
    // It sees fStop within about one poll interval of 20 ms.
    if (reader.joinable())
        reader.join();
    if (fdMaster >= 0)
        close(fdMaster);
#ifdef VUM_HAVE_VTERM
    if (pvt)
        vterm_free(vtOf(pvt));
#endif
}

void PtyScreen::onOutput(const char *pch, size_t cb)
{
    strReply.append(pch, cb);
}

// The child's environment: the test's, TERM set, the locale variables
// removed, then the given strings.
static std::vector<std::string> childEnvironment(const std::vector<std::string> &env)
{
    std::vector<std::string> out;
    for (char **pp = environ; *pp; pp++) {
        std::string s = *pp;
        std::string name = s.substr(0, s.find('='));
        if (name == "TERM" || name == "LC_ALL" || name == "LC_CTYPE" || name == "LANG")
            continue;
        out.push_back(s);
    }
    out.push_back("TERM=xterm-256color");
    // A given string replaces the entry of the same name: "TERM=dumb" drops the TERM set above and
    // is appended. A bare "TERM" has no '=' and so just removes it.
    for (const std::string &s : env) {
        std::string name = s.substr(0, s.find('='));
        for (size_t i = 0; i < out.size(); i++)
            if (out[i].substr(0, out[i].find('=')) == name) {
                out.erase(out.begin() + (long)i);
                break;
            }
        if (s.find('=') != std::string::npos)
            out.push_back(s);
    }
    return out;
}

bool PtyScreen::start(const std::function<void()> &childBody, const std::vector<std::string> &env)
{
    if (pid > 0)
        return false;
    std::vector<std::string> envStrings = childEnvironment(env);
    std::vector<char *> envp;
    for (std::string &s : envStrings)
        envp.push_back(&s[0]);
    // execve and environ need a null pointer at the end. The pointers lead into envStrings, which
    // must stay unchanged from here on.
    envp.push_back(nullptr);

    struct winsize ws = {};
    ws.ws_col = (unsigned short)cCols;
    ws.ws_row = (unsigned short)cRows;
    // The terminal is made and its modes read before the child exists, so
    // that they are the modes before the child changed any.
    int fdSlave = -1;
    if (openpty(&fdMaster, &fdSlave, nullptr, nullptr, &ws) != 0)
        return false;
    tcgetattr(fdSlave, &tioInitial);
    pid_t child = fork();
    if (child < 0) {
        close(fdSlave);
        return false;
    }
    if (child == 0) {
        close(fdMaster);
        // Starts a new session with the slave as controlling terminal and as descriptors 0, 1 and
        // 2. Exit status 125 marks a failure here, 126 a failed directory change or redirection in
        // startVum, 127 a failed execve or a body that returned.
        if (login_tty(fdSlave) != 0)
            _exit(125);
        environ = envp.data();
        childBody();
        _exit(127);
    }
    // While the parent held the slave open, the master would not report the hang-up, and
    // readerLoop could not set fReaderDone.
    close(fdSlave);
    pid = child;
    // Keeps the master out of programs executed by children forked later; this child has closed
    // its own copy by hand.
    fcntl(fdMaster, F_SETFD, FD_CLOEXEC);
    reader = std::thread([this] { readerLoop(); });
    return true;
}

bool PtyScreen::startVum(const std::vector<std::string> &args, const std::vector<std::string> &env,
                         const std::string &cwd, const std::string &errPath, const std::string &outPath)
{
    std::string binary = VUM_BINARY;
    std::vector<std::string> argStrings;
    argStrings.push_back(binary);
    for (const std::string &a : args)
        argStrings.push_back(a);
    std::vector<char *> argv;
    for (std::string &s : argStrings)
        argv.push_back(&s[0]);
    argv.push_back(nullptr);
    // The lambda captures locals by reference. That works because the child runs it inside this
    // call, on its own copy of the stack, and leaves through execve or _exit.
    return start(
        [&] {
            // Comes before the redirections, so relative errPath and outPath are resolved against
            // cwd.
            if (!cwd.empty() && chdir(cwd.c_str()) != 0)
                _exit(126);
            const std::pair<const std::string *, int> aRedirect[] = {{&errPath, 2}, {&outPath, 1}};
            for (const auto &redirect : aRedirect) {
                if (redirect.first->empty())
                    continue;
                int fd = open(redirect.first->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                // The duplicate does not inherit O_CLOEXEC, so descriptor 1 or 2 survives execve
                // while fd itself is closed by it.
                if (fd < 0 || dup2(fd, redirect.second) != redirect.second)
                    _exit(126);
            }
            execve(binary.c_str(), argv.data(), environ);
            _exit(127);
        },
        env);
}

bool PtyScreen::startFunction(const std::function<int()> &fn, const std::vector<std::string> &env)
{
    return start(
        [&] {
            consoleDetach();   // the console of this child is its new terminal
            _exit(fn());
        },
        env);
}

void PtyScreen::readerLoop()
{
    char ach[4096];
    for (;;) {
        {
            std::lock_guard<std::recursive_mutex> lock(mtx);
            if (fStop)
                break;
        }
        struct pollfd pfd = {fdMaster, POLLIN, 0};
        // The timeout brings the loop back to the fStop check when the child is silent.
        int iReady = poll(&pfd, 1, 20);
        if (iReady < 0 && errno == EINTR)
            continue;
        if (iReady <= 0)
            continue;
        ssize_t cb = read(fdMaster, ach, sizeof ach);
        if (cb < 0 && errno == EINTR)
            continue;
        // On Linux the read fails with EIO once the last slave descriptor is closed and the
        // buffered output has been read; this is the normal end.
        if (cb <= 0) {
            std::lock_guard<std::recursive_mutex> lock(mtx);
            fReaderDone = true;
            break;
        }
        std::string reply;
        {
            std::lock_guard<std::recursive_mutex> lock(mtx);
            strOut.append(ach, (size_t)cb);
#ifdef VUM_HAVE_VTERM
            vterm_input_write(vtOf(pvt), ach, (size_t)cb);
#endif
            // The replies are taken under the lock but written after it is dropped, so a write
            // that blocks does not hold up a test reading the screen.
            reply.swap(strReply);
        }
        for (size_t i = 0; i < reply.size();) {
            ssize_t cbDone = write(fdMaster, reply.data() + i, reply.size() - i);
            if (cbDone <= 0)
                break;
            i += (size_t)cbDone;
        }
    }
}

void PtyScreen::reap()
{
    std::lock_guard<std::recursive_mutex> lock(mtx);
    if (pid <= 0 || iStatus >= 0)
        return;
    int st = 0;
    // WNOHANG lets the polling callers go on while the child runs. A child killed by signal 9
    // gives 128 + 9 = 137. Once iStatus is set, the check above keeps the pid from being waited
    // for twice.
    if (waitpid(pid, &st, WNOHANG) == pid)
        iStatus = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : 255;
}

// Goes on after a partial write or an interrupted call; another error drops the rest without a
// report.
void PtyScreen::send(const std::string &bytes)
{
    for (size_t i = 0; i < bytes.size();) {
        ssize_t cb = write(fdMaster, bytes.data() + i, bytes.size() - i);
        if (cb < 0 && errno == EINTR)
            continue;
        if (cb <= 0)
            break;
        i += (size_t)cb;
    }
}

void PtyScreen::signal(int sig)
{
    if (pid > 0 && iStatus < 0)
        kill(pid, sig);
}

void PtyScreen::resize(int cols, int rows)
{
    // Held over both changes, so the reader cannot feed in output drawn for the new size while the
    // emulator still has the old one.
    std::lock_guard<std::recursive_mutex> lock(mtx);
#ifdef VUM_HAVE_VTERM
    vterm_set_size(vtOf(pvt), rows, cols);
#endif
    cCols = cols;
    cRows = rows;
    struct winsize ws = {};
    ws.ws_col = (unsigned short)cols;
    ws.ws_row = (unsigned short)rows;
    ioctl(fdMaster, TIOCSWINSZ, &ws);
}

// The predicate runs with mtx held, so screen, cursor and bell count belong to the same moment;
// the mutex is recursive so that it may call the query methods. The deadline is tested after the
// predicate, so a timeout of 0 still checks once. The sleep is outside the lock to let the reader
// in.
bool PtyScreen::waitFor(const std::function<bool()> &pred, int msTimeout)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(msTimeout);
    for (;;) {
        reap();
        {
            std::lock_guard<std::recursive_mutex> lock(mtx);
            if (pred())
                return true;
        }
        if (std::chrono::steady_clock::now() >= end)
            return false;
        usleep(10000);
    }
}

// Rows are joined with '\n', so a text that wraps onto the next row is not found.
bool PtyScreen::waitForText(const std::string &text, int msTimeout)
{
    return waitFor([&] { return screenText().find(text) != std::string::npos; }, msTimeout);
}

bool PtyScreen::waitForExit(int msTimeout)
{
    // The output is complete when the terminal's last writer has closed it.
    return waitFor([&] { return iStatus >= 0 && fReaderDone; }, msTimeout) ||
           waitFor([&] { return iStatus >= 0; }, 0);
}

bool PtyScreen::exited() const
{
    const_cast<PtyScreen *>(this)->reap();
    std::lock_guard<std::recursive_mutex> lock(mtx);
    return iStatus >= 0;
}

// Returns the status last collected and does not look for a new one; waitFor or exited has to run
// first.
int PtyScreen::exitStatus() const
{
    std::lock_guard<std::recursive_mutex> lock(mtx);
    return iStatus;
}

PtyCell PtyScreen::cell(int row, int col) const
{
    PtyCell c = {' ', -1, -1, 0, 0, false, false, false, 1, 0};
#ifdef VUM_HAVE_VTERM
    std::lock_guard<std::recursive_mutex> lock(mtx);
    VTermScreen *screen = vterm_obtain_screen(vtOf(pvt));
    VTermPos pos = {row, col};
    VTermScreenCell vc;
    if (!vterm_screen_get_cell(screen, pos, &vc))
        return c;
    c.ch = vc.chars[0] ? vc.chars[0] : ' ';
    // A second character counts as a mark only when the cell holds a real character, not when it
    // is empty or a right half.
    c.chMark = vc.chars[0] && vc.chars[0] != PTY_RIGHT_HALF && VTERM_MAX_CHARS_PER_CELL > 1 ? vc.chars[1] : 0;
    c.width = vc.width;
    auto colour = [](const VTermColor &vcol, bool fFg, uint32_t *pulRgb) {
        // The default test goes first because libvterm keeps that mark as a flag beside the
        // colour's type; a default colour would otherwise come out as an index or as -2.
        if (fFg ? VTERM_COLOR_IS_DEFAULT_FG(&vcol) : VTERM_COLOR_IS_DEFAULT_BG(&vcol))
            return -1;
        if (VTERM_COLOR_IS_INDEXED(&vcol))
            return (int)vcol.indexed.idx;
        *pulRgb = (uint32_t)vcol.rgb.red << 16 | (uint32_t)vcol.rgb.green << 8 | vcol.rgb.blue;
        return -2;
    };
    c.fg = colour(vc.fg, true, &c.fgRgb);
    c.bg = colour(vc.bg, false, &c.bgRgb);
    c.bold = vc.attrs.bold;
    c.blink = vc.attrs.blink;
    c.reverse = vc.attrs.reverse;
#else
    (void)row;
    (void)col;
#endif
    return c;
}

std::string PtyScreen::rowText(int row) const
{
    std::lock_guard<std::recursive_mutex> lock(mtx);
    std::string s;
    for (int col = 0; col < cCols; col++) {
        // The right half adds nothing, so a row of 80 columns with one wide character gives 79
        // characters.
        if (cell(row, col).ch == PTY_RIGHT_HALF)
            continue;
#ifndef VUM_HAVE_VTERM
        s += ' ';
#else
        VTermScreenCell vc;
        VTermPos pos = {row, col};
        // The libvterm cell is read again because PtyCell holds one combining mark, while the text
        // needs the whole sequence.
        if (!vterm_screen_get_cell(vterm_obtain_screen(vtOf(pvt)), pos, &vc) || vc.chars[0] == 0) {
            s += ' ';
            continue;
        }
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && vc.chars[i]; i++)
            s += utf8Of(vc.chars[i]);
#endif
    }
    return s;
}

std::string PtyScreen::screenText() const
{
    std::lock_guard<std::recursive_mutex> lock(mtx);
    std::string s;
    for (int row = 0; row < cRows; row++)
        s += rowText(row) + "\n";
    return s;
}

int PtyScreen::cursorRow() const
{
#ifdef VUM_HAVE_VTERM
    std::lock_guard<std::recursive_mutex> lock(mtx);
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vtOf(pvt)), &pos);
    return pos.row;
#else
    return 0;
#endif
}

int PtyScreen::cursorCol() const
{
#ifdef VUM_HAVE_VTERM
    std::lock_guard<std::recursive_mutex> lock(mtx);
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vtOf(pvt)), &pos);
    return pos.col;
#else
    return 0;
#endif
}

int PtyScreen::bellCount() const
{
    std::lock_guard<std::recursive_mutex> lock(mtx);
    return cBells;
}

std::string PtyScreen::output() const
{
    std::lock_guard<std::recursive_mutex> lock(mtx);
    return strOut;
}

::testing::AssertionResult expectQuestionBox(PtyScreen &scr, int cBells, const std::vector<std::string> &lines)
{
    // Pads a line with blanks to the screen width, since rowText keeps trailing blanks and the
    // comparison is exact.
    auto rowOf = [&scr](const std::string &text) {
        return text.size() < (size_t)scr.cols() ? text + std::string(scr.cols() - text.size(), ' ') : text;
    };
    bool fShown = scr.waitFor([&] {
        // With three lines the text stands in rows 8 to 10 and the cursor must be at row 11,
        // column 0.
        if (scr.bellCount() < cBells || scr.cursorRow() != 8 + (int)lines.size() || scr.cursorCol() != 0)
            return false;
        for (size_t i = 0; i < lines.size(); i++)
            if (scr.rowText(8 + (int)i) != rowOf(lines[i]))
                return false;
        return true;
    });
    if (!fShown)
        return ::testing::AssertionFailure() << "no question box of " << lines.size() << " lines after "
                                             << cBells << " beeps (" << scr.bellCount() << " heard):\n"
                                             << scr.screenText();
    // Samples twelve cells, at the left edge, column 40 and the right edge of four rows. Index 4
    // is the blue, 7 the light grey.
    for (int iRow : {7, 8, 12, 17})
        for (int iCol : {0, 40, scr.cols() - 1}) {
            PtyCell c = scr.cell(iRow, iCol);
            if (c.fg != 4 || c.bg != 7)
                return ::testing::AssertionFailure() << "the box's cell at row " << iRow << ", column " << iCol
                                                     << " is in " << c.fg << " on " << c.bg << ":\n"
                                                     << scr.screenText();
        }
    return ::testing::AssertionSuccess();
}
