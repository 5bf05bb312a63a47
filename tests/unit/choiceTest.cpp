// The question box on the model: keys, the saved and restored screen, the
// prompt's formatting and its plain form without a console.
#include "console/choice.h"
#include "sys/runState.h"
#include "sys/posix/consoleModel.h"
#include "sys/vioCalls.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

class ChoiceBox : public ::testing::Test {
protected:
    int keys[2] = {-1, -1};
    void SetUp() override
    {
        resetRunState();
        ASSERT_EQ(pipe(keys), 0);
        consoleAttach(keys[0], -1, 80, 25, FALSE, HFILE_NONE);
    }
    void TearDown() override
    {
        consoleDetach();
        close(keys[0]);
        if (keys[1] >= 0)
            close(keys[1]);
    }
    void type(const std::string &s) { ASSERT_EQ(write(keys[1], s.data(), s.size()), (ssize_t)s.size()); }
    static std::string screen()
    {
        std::string s;
        for (USHORT r = 0; r < 25; r++)
            for (USHORT c = 0; c < 80; c++) {
                BYTE ch = 0, a = 0;
                consoleGetCell(r, c, &ch, &a);
                s += (char)ch;
                s += (char)a;
            }
        return s;
    }
};

TEST_F(ChoiceBox, RefusedKeysThenALowerCaseLetterAnswers)
{
    for (USHORT r = 0; r < 25; r++) {
        std::string cells;
        for (USHORT c = 0; c < 80; c++) {
            cells += (char)('A' + (r + c) % 26);
            cells += (char)(r * 3 + c);
        }
        VioWrtCellStr(cells.data(), (USHORT)cells.size(), r, 0, 0);
    }
    VioSetCurPos(20, 5, 0);
    std::string before = screen();

    // A digit, Space, Enter, Esc, a cursor key and a letter not in the set
    // are refused; 't' is T.
    type("1 \r\x1b[A" "x" "t");
    ULONG answer = askChoice("Error: x.\r\n\r\nThis error is not critical...\r\n   [%c] ... ignore,\r\n   [%c] ... terminate.", "IT");
    EXPECT_EQ(answer, 1u);
    EXPECT_EQ(screen(), before);
    USHORT row = 0, col = 0;
    VioGetCurPos(&row, &col, 0);
    EXPECT_EQ(row, 20);
    EXPECT_EQ(col, 5);
}

TEST_F(ChoiceBox, EachLetterOfTheSetGivesItsIndex)
{
    struct {
        const char *typed;
        ULONG index;
    } cases[] = {{"s", 0}, {"R", 1}, {"r", 1}, {"T", 2}};
    for (auto &k : cases) {
        type(k.typed);
        EXPECT_EQ(askChoice("Failed...\r\n[%c] [%c] [%c]", "SRT"), k.index) << k.typed;
    }
}

TEST_F(ChoiceBox, AKeyboardThatIsGoneTakesTheSecondKey)
{
    type("q");
    close(keys[1]);
    keys[1] = -1;
    EXPECT_EQ(askChoice("There is not enough disk space...\r\n[%c] [%c]", "RT"), 1u);
    EXPECT_TRUE(keyboardGone());
}

// Runs askChoice without a console, with standard error going to a pipe.
std::string plainPrompt(const char *prompt, const char *keys, ULONG *pAnswer)
{
    int errPipe[2];
    EXPECT_EQ(pipe(errPipe), 0);
    fcntl(errPipe[0], F_SETFL, O_NONBLOCK);
    fcntl(errPipe[1], F_SETPIPE_SZ, 1 << 16);
    int savedErr = dup(2);
    dup2(errPipe[1], 2);
    *pAnswer = askChoice(prompt, keys);
    dup2(savedErr, 2);
    close(savedErr);
    close(errPipe[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(errPipe[0], buf, sizeof buf)) > 0)
        out.append(buf, (size_t)n);
    close(errPipe[0]);
    return out;
}

TEST(ChoicePlain, WithoutAConsoleThePromptGoesToStandardError)
{
    resetRunState();
    consoleSetAbsent();
    ULONG answer = 9;
    // A percent sign shown, not read; line ends become CR LF; the answer is
    // the second key, since nobody can type.
    std::string out = plainPrompt("100%% of a\r\nb\rc [%c] or [%c]", "IT", &answer);
    EXPECT_EQ(out, "100% of a\nb\nc [I] or [T]\n");
    EXPECT_EQ(answer, 1u);

    // A prompt longer than the box's buffer is cut, never overrun.
    std::string huge(3000, 'x');
    out = plainPrompt(huge.c_str(), "RT", &answer);
    EXPECT_EQ(out, std::string(1759, 'x') + "\n");
    consoleDetach();
}

TEST(WaitKey, PacksCharacterScanStatusAndShift)
{
    resetRunState();
    int keys[2];
    ASSERT_EQ(pipe(keys), 0);
    consoleAttach(keys[0], -1, 80, 25, FALSE, HFILE_NONE);
    ASSERT_EQ(write(keys[1], "\x1b[1;5A" "a", 7), 7);
    EXPECT_EQ(waitKey(), 0x04404800u);
    EXPECT_EQ(waitKey(), 0x00401E61u);
    close(keys[1]);
    EXPECT_EQ(waitKey(), 0u);
    consoleDetach();
    close(keys[0]);
}

}  // namespace
