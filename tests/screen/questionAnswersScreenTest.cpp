// Every answer of every question, typed on a pseudo-terminal in line mode
// (TERM=dumb: the questions and key waits come as plain lines): the
// continuable error (I, T), the retry questions of a join (S and T retry, R
// terminates) and the room question of a split (R asks again, T terminates).
#include "ptyHarness.h"
#include "testFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::string plainText(const std::string &out)
{
    std::string s;
    for (char ch : out)
        if (ch != '\r')
            s += ch;
    return s;
}

size_t countOf(const std::string &text, const std::string &what)
{
    size_t c = 0;
    for (size_t i = text.find(what); i != std::string::npos; i = text.find(what, i + 1))
        ++c;
    return c;
}

const char QUESTION_END[] = "[T] ... terminate the program.";       // the continuable error
const char RETRY_END[] = "[R] ... terminate the program.";          // the retry questions
const char KEY_WAIT[] = "Press any key to continue ...";

// One prompt and its answer: once the text stands in the output for the
// cShown-th time, act (if given) and type the key.
struct Answer {
    const char *pszPrompt;
    size_t cShown;
    const char *pszKey;
    std::function<void(const ScratchDir &)> act;
};

// Types the answers in turn; the run must not end before the last one.
void typeAnswers(PtyScreen &scr, const ScratchDir &d, const std::vector<Answer> &answers)
{
    for (size_t i = 0; i < answers.size(); i++) {
        const Answer &a = answers[i];
        SCOPED_TRACE(std::to_string(i) + ": " + a.pszPrompt);
        ASSERT_TRUE(scr.waitFor([&] { return countOf(plainText(scr.output()), a.pszPrompt) >= a.cShown || scr.exited(); }));
        ASSERT_EQ(countOf(plainText(scr.output()), a.pszPrompt), a.cShown) << scr.output();
        ASSERT_FALSE(scr.exited()) << scr.output();
        if (a.act)
            a.act(d);
        scr.send(a.pszKey);
    }
}

const int ANY_FAILURE = -1;

struct AnswerCase {
    const char *pszName;
    std::function<void(const ScratchDir &)> setUp;
    std::vector<std::string> args;
    std::vector<Answer> answers;
    int iStatus;   // ANY_FAILURE: not 0
    std::function<void(const ScratchDir &, const std::string &)> check;   // the directory, the output
};

void PrintTo(const AnswerCase &c, std::ostream *os)
{
    *os << c.pszName;
}

class QuestionAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(QuestionAnswers, AnswerDoesWhatItSays)
{
    SKIP_WITHOUT_VTERM();
    const AnswerCase &k = GetParam();
    ScratchDir d;
    k.setUp(d);
    PtyScreen scr(80, 25);
    ASSERT_TRUE(scr.startVum(k.args, {"LANG=C.UTF-8", "TERM=dumb"}, d.path));
    typeAnswers(scr, d, k.answers);
    ASSERT_TRUE(scr.waitForExit());
    // Not one question more after the last answer.
    const Answer &last = k.answers.back();
    EXPECT_EQ(countOf(plainText(scr.output()), last.pszPrompt), last.cShown) << scr.output();
    if (k.iStatus == ANY_FAILURE)
        EXPECT_NE(scr.exitStatus(), 0) << scr.output();
    else
        EXPECT_EQ(scr.exitStatus(), k.iStatus) << scr.output();
    k.check(d, plainText(scr.output()));
}

const std::string SRC = "0123456789";

void splitSource(const ScratchDir &d)
{
    writeFile(d / "data.bin", SRC);
    mkdir((d / "a").c_str(), 0755);
}

void twoPieces(const ScratchDir &d)
{
    writeFile(d / "a.1", "abc");
    writeFile(d / "a.2", "de");
}

void removeSecond(const ScratchDir &d)
{
    unlink((d / "a.2").c_str());
}

void restoreSecond(const ScratchDir &d)
{
    writeFile(d / "a.2", "de");
}

const AnswerCase kAnswerCases[] = {
    // A repeated /O: I discards the first one whole, its directory too.
    {"RepeatedOutputIgnored", splitSource, {"S:2", "data.bin", "/O:a/", "/O:q????.vum"},
     {{QUESTION_END, 1, "i", nullptr}}, 0,
     [](const ScratchDir &d, const std::string &) {
         EXPECT_EQ(readFile(d / "q0001.vum") + readFile(d / "q0002.vum"), SRC);
         EXPECT_FALSE(fileExists(d / "a/q0001.vum"));
     }},
    {"RepeatedOutputTerminated", splitSource, {"S:2", "data.bin", "/O:a/", "/O:q????.vum"},
     {{QUESTION_END, 1, "t", nullptr}}, 87,
     [](const ScratchDir &d, const std::string &) {
         EXPECT_FALSE(fileExists(d / "q0001.vum"));
         EXPECT_FALSE(fileExists(d / "a/q0001.vum"));
     }},
    // The sums file cannot be written, at the very end: I lets the split
    // stand as done, T makes it a failure; the pieces stay either way.
    {"SumsFileAtTheEndIgnored", splitSource, {"S:2", "data.bin", "/K:nodir/sums"},
     {{QUESTION_END, 1, "i", nullptr}}, 0,
     [](const ScratchDir &d, const std::string &out) {
         EXPECT_NE(out.find("data.bin\n has been successfully splitted in 2 pieces"), std::string::npos) << out;
         EXPECT_EQ(readFile(d / "pie00001.vum") + readFile(d / "pie00002.vum"), SRC);
     }},
    {"SumsFileAtTheEndTerminated", splitSource, {"S:2", "data.bin", "/K:nodir/sums"},
     {{QUESTION_END, 1, "t", nullptr}}, ANY_FAILURE,
     [](const ScratchDir &d, const std::string &out) {
         EXPECT_NE(out.find("Failed to split:\n data.bin\nin 2 pieces"), std::string::npos) << out;
         EXPECT_EQ(readFile(d / "pie00001.vum") + readFile(d / "pie00002.vum"), SRC);
     }},
    // A piece missing when the sizes are taken: T asks again, R ends the run
    // before anything is created.
    {"MissingPieceTerminatedWithR", [](const ScratchDir &d) { writeFile(d / "a.1", "abc"); },
     {"J:w", "a.1", "a.2", "/W"},
     {{RETRY_END, 1, "t", nullptr}, {RETRY_END, 2, "r", nullptr}}, 2,
     [](const ScratchDir &d, const std::string &) { EXPECT_FALSE(fileExists(d / "w")); }},
    // A piece gone when it is opened (after its key wait): T asks again, S
    // after the piece is back goes on; R ends the run.
    {"PieceGoneAtOpenRetriedWithTAndS", twoPieces, {"J:w", "a.1", "a.2", "/W"},
     {{KEY_WAIT, 1, " ", nullptr}, {KEY_WAIT, 2, " ", removeSecond}, {RETRY_END, 1, "t", nullptr},
      {RETRY_END, 2, "s", restoreSecond}},
     0, [](const ScratchDir &d, const std::string &) { EXPECT_EQ(readFile(d / "w"), "abcde"); }},
    {"PieceGoneAtOpenTerminatedWithR", twoPieces, {"J:w", "a.1", "a.2", "/W"},
     {{KEY_WAIT, 1, " ", nullptr}, {KEY_WAIT, 2, " ", removeSecond}, {RETRY_END, 1, "R", nullptr}}, 2,
     [](const ScratchDir &d, const std::string &out) {
         EXPECT_NE(out.find("Failed to create:\n w\nfrom 2 pieces"), std::string::npos) << out;
         EXPECT_EQ(readFile(d / "w"), "abc");
     }},
};
INSTANTIATE_TEST_SUITE_P(, QuestionAnswers, ::testing::ValuesIn(kAnswerCases),
                         [](const ::testing::TestParamInfo<AnswerCase> &i) { return std::string(i.param.pszName); });

// --- The room question, on a real full disk ---------------------------------

// Set by SIGUSR1: the room is to be freed.
volatile sig_atomic_t fFreeRoom;

void onFreeRoom(int)
{
    fFreeRoom = 1;
}

// In the child on the terminal: a tmpfs of 64 KiB at dir/disk in a mount
// namespace of its own, nearly filled by dir/disk/fill; vum splits 40000
// bytes into it. SIGUSR1 removes the filler. The pieces vum leaves are
// copied to dir/after; the result is vum's status (99: no tmpfs).
int splitOntoSmallDisk(const std::string &dir)
{
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return 99;
    std::string disk = dir + "/disk";
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
        return 99;
    writeFile(disk + "/fill", std::string(48 * 1024, 'f'));
    struct sigaction sa = {};
    sa.sa_handler = onFreeRoom;
    sigaction(SIGUSR1, &sa, nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGUSR1, SIG_DFL);
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        execl(VUM_BINARY, "vum", "S:2", "data.bin", "/O:disk/", (char *)nullptr);
        _exit(127);
    }
    int st = 0;
    for (;;) {
        pid_t r = waitpid(pid, &st, 0);
        if (fFreeRoom) {
            fFreeRoom = 0;
            unlink((disk + "/fill").c_str());
            writeFile(dir + "/freed", "");
        }
        if (r == pid)
            break;
    }
    for (const char *name : {"pie00001.vum", "pie00002.vum"})
        if (fileExists(disk + "/" + name))
            writeFile(dir + "/after/" + name, readFile(disk + "/" + name));
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

const char ROOM_END[] = "[T] ... terminate the program.";

class RoomQuestion : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "a tmpfs in a mount namespace of its own needs root";
    }
};

// R with the disk still full asks again, and nothing is written meanwhile;
// once room is freed, R goes on and the split succeeds.
TEST_F(RoomQuestion, RetryAsksAgainUntilThereIsRoom)
{
    SKIP_WITHOUT_VTERM();
    ScratchDir d;
    std::string src = patternBytes(40000, 6);
    writeFile(d / "data.bin", src);
    mkdir((d / "disk").c_str(), 0755);
    mkdir((d / "after").c_str(), 0755);
    PtyScreen scr(80, 25);
    std::string dir = d.path;
    ASSERT_TRUE(scr.startFunction([dir] { return splitOntoSmallDisk(dir); }, {"LANG=C.UTF-8", "TERM=dumb"}));
    ASSERT_TRUE(scr.waitFor([&] { return countOf(plainText(scr.output()), ROOM_END) == 1 || scr.exited(); }));
    ASSERT_FALSE(scr.exited()) << scr.output();
    EXPECT_NE(plainText(scr.output()).find("There is not enough disk space...\n"), std::string::npos) << scr.output();
    // Twice R while the disk is still full: the question comes back each
    // time, before any piece is begun.
    for (size_t cAsked = 2; cAsked <= 3; cAsked++) {
        scr.send(cAsked == 2 ? "r" : "R");
        ASSERT_TRUE(scr.waitFor([&] { return countOf(plainText(scr.output()), ROOM_END) == cAsked || scr.exited(); }));
        ASSERT_FALSE(scr.exited()) << scr.output();
        EXPECT_EQ(plainText(scr.output()).find("Writing file part"), std::string::npos) << scr.output();
    }
    EXPECT_FALSE(fileExists(d / "after/pie00001.vum"));
    scr.signal(SIGUSR1);
    ASSERT_TRUE(scr.waitFor([&] { return fileExists(d / "freed"); }));
    scr.send("R");
    ASSERT_TRUE(scr.waitForExit());
    EXPECT_EQ(scr.exitStatus(), 0) << scr.output();
    EXPECT_EQ(countOf(plainText(scr.output()), ROOM_END), 3u);
    EXPECT_EQ(readFile(d / "after/pie00001.vum") + readFile(d / "after/pie00002.vum"), src);
}

TEST_F(RoomQuestion, TerminateEndsTheRunWithNothingWritten)
{
    SKIP_WITHOUT_VTERM();
    ScratchDir d;
    writeFile(d / "data.bin", patternBytes(40000, 6));
    mkdir((d / "disk").c_str(), 0755);
    mkdir((d / "after").c_str(), 0755);
    PtyScreen scr(80, 25);
    std::string dir = d.path;
    ASSERT_TRUE(scr.startFunction([dir] { return splitOntoSmallDisk(dir); }, {"LANG=C.UTF-8", "TERM=dumb"}));
    ASSERT_TRUE(scr.waitFor([&] { return countOf(plainText(scr.output()), ROOM_END) == 1 || scr.exited(); }));
    ASSERT_FALSE(scr.exited()) << scr.output();
    scr.send("t");
    ASSERT_TRUE(scr.waitForExit());
    EXPECT_EQ(scr.exitStatus(), 112) << scr.output();
    EXPECT_EQ(countOf(plainText(scr.output()), ROOM_END), 1u);
    EXPECT_FALSE(fileExists(d / "after/pie00001.vum"));
}

} // namespace
