// Key sequences of the common terminals decoded to characters and PC scan
// codes, and KbdCharIn reading them from a descriptor.
#include "sys/posix/consoleModel.h"
#include "sys/vioCalls.h"
#include "sys/runState.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

struct KeyCase {
    const char *name;
    std::string bytes;
    BYTE ch;
    BYTE scan;
    USHORT shift;
};

// A key without a character gives 0 and its scan code; a sequence that stands for no known key
// gives 0 for both. The modifier number in a sequence is one more than a bit mask whose bits
// differ from those of fsState: 5 is 1 + 4, Ctrl, reported as 0x0004, while 3 is 1 + 2, Alt,
// reported as 0x0008.
const KeyCase keyCases[] = {
    {"letter", "t", 't', 0x14, 0},
    {"capital", "I", 'I', 0x17, 0},
    {"digit", "1", '1', 0x02, 0},
    {"space", " ", ' ', 0x39, 0},
    {"enter CR", "\r", 0x0D, 0x1C, 0},
    {"enter LF", "\n", 0x0D, 0x1C, 0},
    {"backspace", "\x7f", 0x08, 0x0E, 0},
    {"ctrl+c", "\x03", 0x03, 0x2E, 0x0004},
    {"esc", "\x1b", 0x1B, 0x01, 0},
    {"up CSI", "\x1b[A", 0, 0x48, 0},
    {"down SS3", "\x1bOB", 0, 0x50, 0},
    {"up ctrl xterm", "\x1b[1;5A", 0, 0x48, 0x0004},
    {"down shift", "\x1b[1;2B", 0, 0x50, 0x0002},
    {"home CSI H", "\x1b[H", 0, 0x47, 0},
    {"home SS3", "\x1bOH", 0, 0x47, 0},
    {"home tilde 1 (screen, tmux)", "\x1b[1~", 0, 0x47, 0},
    {"home tilde 7 (rxvt)", "\x1b[7~", 0, 0x47, 0},
    {"end CSI F", "\x1b[F", 0, 0x4F, 0},
    {"end tilde 4", "\x1b[4~", 0, 0x4F, 0},
    {"end tilde 8", "\x1b[8~", 0, 0x4F, 0},
    {"pgup", "\x1b[5~", 0, 0x49, 0},
    {"pgdn alt", "\x1b[6;3~", 0, 0x51, 0x0008},
    {"f1 SS3", "\x1bOP", 0, 0x3B, 0},
    {"f1 linux console", "\x1b[[A", 0, 0x3B, 0},
    {"f5 linux console", "\x1b[[E", 0, 0x3F, 0},
    {"f2 tilde", "\x1b[12~", 0, 0x3C, 0},
    {"f4 xterm shift", "\x1b[1;2S", 0, 0x3E, 0x0002},
    {"f5", "\x1b[15~", 0, 0x3F, 0},
    {"f6", "\x1b[17~", 0, 0x40, 0},
    {"f10", "\x1b[21~", 0, 0x44, 0},
    {"f11", "\x1b[23~", 0, 0x85, 0},
    {"f12", "\x1b[24~", 0, 0x86, 0},
    {"keypad enter", "\x1bOM", 0x0D, 0x1C, 0},
    {"unknown CSI", "\x1b[200~", 0, 0, 0},
    {"private CSI", "\x1b[?1;2c", 0, 0, 0},
    {"alt+x", "\x1bx", 0, 0, 0},
    {"utf-8 letter", "\xC3\xA9", 0, 0, 0},
};

TEST(KeysDecode, SequencesGiveCharacterAndScanCode)
{
    for (const KeyCase &k : keyCases) {
        KBDKEYINFO key;
        // The result is the number of bytes the key took up. It must cover unknown sequences too:
        // ESC [ 2 0 0 ~ has to give 6, or its tail would turn up as typed digits.
        ULONG cb = decodeKey((const BYTE *)k.bytes.data(), (ULONG)k.bytes.size(), &key);
        EXPECT_EQ(cb, k.bytes.size()) << k.name;
        EXPECT_EQ(key.chChar, k.ch) << k.name;
        EXPECT_EQ(key.chScan, k.scan) << k.name;
        EXPECT_EQ(key.fsState, k.shift) << k.name;
    }
}

TEST(KeysDecode, OnlyTheFirstKeyIsTaken)
{
    KBDKEYINFO key;
    const char bytes[] = "\x1b[Bq";
    // Four bytes are offered, ESC [ B q, and 3 are taken; the q stays for the next call.
    EXPECT_EQ(decodeKey((const BYTE *)bytes, 4, &key), 3u);
    EXPECT_EQ(key.chScan, 0x50);
}

// A pipe plays the keyboard: the console reads from fds[0] and the test types into fds[1]. No
// output descriptor is attached.
class KeysRead : public ::testing::Test {
protected:
    int fds[2] = {-1, -1};
    void SetUp() override
    {
        resetRunState();
        ASSERT_EQ(pipe(fds), 0);
        consoleAttach(fds[0], -1, 80, 25, FALSE, HFILE_NONE);
    }
    void TearDown() override
    {
        consoleDetach();
        close(fds[0]);
        // A test may close the write end itself to end the input and then sets it to -1. Closing
        // the old number again could hit a descriptor opened since.
        if (fds[1] >= 0)
            close(fds[1]);
    }
    // A failed assertion here leaves only this helper; the calling test goes on.
    void type(const std::string &s) { ASSERT_EQ(write(fds[1], s.data(), s.size()), (ssize_t)s.size()); }
};

TEST_F(KeysRead, KeysComeOneAtATimeAndEndOfFileMeansGone)
{
    // Esc twice in a row are two keys; a lone Esc at the end is Esc once no
    // more bytes come.
    type("\x1b[6~" "x" "\x1b[9;9;9Z" "\x1b\x1b" "\x1b");
    // The unknown sequence comes back as one key of zeros with NO_ERROR, so zeros alone do not
    // mean a failed read. The write end is still open at the last Esc, so the reader cannot rely
    // on end of file to tell that nothing follows it.
    struct {
        BYTE ch, scan;
    } want[] = {{0, 0x51}, {'x', 0x2D}, {0, 0}, {0x1B, 0x01}, {0x1B, 0x01}, {0x1B, 0x01}};
    for (auto &w : want) {
        KBDKEYINFO key = {};
        ASSERT_EQ(KbdCharIn(&key, IO_WAIT, 0), NO_ERROR);
        EXPECT_EQ(key.chChar, w.ch);
        EXPECT_EQ(key.chScan, w.scan);
    }
    // An emptied pipe with its writer still open is not a lost keyboard; only the close below
    // makes it one.
    EXPECT_FALSE(keyboardGone());
    close(fds[1]);
    fds[1] = -1;
    KBDKEYINFO key = {};
    EXPECT_NE(KbdCharIn(&key, IO_WAIT, 0), NO_ERROR);
    EXPECT_TRUE(keyboardGone());
    // The loss is lasting: a further call fails again instead of waiting for a key.
    EXPECT_NE(KbdCharIn(&key, IO_WAIT, 0), NO_ERROR);
}

TEST_F(KeysRead, AByteThatIsNoContinuationIsTheNextKey)
{
    // A Latin-1 letter (not UTF-8) followed at once by a letter: two keys.
    type("\xe9t");
    // 0xE9 has the form of a UTF-8 lead byte that announces two more bytes, but t (0x74) is no
    // continuation byte and must not be swallowed with it. Of the first key only the success is
    // checked, not what it decodes to.
    KBDKEYINFO key = {};
    ASSERT_EQ(KbdCharIn(&key, IO_WAIT, 0), NO_ERROR);
    ASSERT_EQ(KbdCharIn(&key, IO_WAIT, 0), NO_ERROR);
    EXPECT_EQ(key.chChar, 't');
    EXPECT_EQ(key.chScan, 0x14);
}

}  // namespace

namespace {

class KeysFlushed : public ::testing::Test {
protected:
    int fds[2] = {-1, -1};
    void SetUp() override
    {
        resetRunState();
        ASSERT_EQ(pipe(fds), 0);
        consoleAttach(fds[0], -1, 80, 25, FALSE, HFILE_NONE);
    }
    void TearDown() override
    {
        consoleDetach();
        close(fds[0]);
        close(fds[1]);
    }
};

// The bytes read ahead (the second Esc of two) are dropped; a test's key
// source stands for keys typed later and keeps its bytes. Without a
// keyboard the call fails.
TEST_F(KeysFlushed, ReadAheadBytesAreDroppedAndLaterKeysKept)
{
    // Both bytes go in with one write, so the second Esc is already there when the reader looks
    // past the first to see whether a sequence follows.
    ASSERT_EQ(write(fds[1], "\x1b\x1b", 2), 2);
    KBDKEYINFO key = {};
    ASSERT_EQ(KbdCharIn(&key, IO_WAIT, 0), NO_ERROR);
    EXPECT_EQ(key.chScan, 0x01);
    EXPECT_EQ(KbdFlushBuffer(0), NO_ERROR);
    ASSERT_EQ(write(fds[1], "q", 1), 1);
    ASSERT_EQ(KbdCharIn(&key, IO_WAIT, 0), NO_ERROR);
    // Had the second Esc survived the flush, it would stand before the q, and this read would give
    // Esc or an unknown Alt key instead.
    EXPECT_EQ(key.chChar, 'q');
    // The pipe is still open and could be read, so the error below comes from the console's state,
    // not from the descriptor.
    consoleSetAbsent();
    EXPECT_EQ(KbdFlushBuffer(0), ERROR_NOT_READY);
}

} // namespace
