// The in-kernel move out of a pipe into a file: every byte that left the pipe
// is in the file or counted as read and not written, whether the file takes
// a splice or not, or fills up.
#include "sys/posix/dosPosix.h"
#include "testFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace {

// A producer writing bytes into a pipe in small writes with pauses, as a
// program at the far end of a pipeline does.
struct Producer {
    int afd[2] = {-1, -1};
    std::thread thread;

    explicit Producer(const std::string &bytes)
    {
        EXPECT_EQ(pipe(afd), 0);
        thread = std::thread([this, bytes] {
            for (size_t ib = 0; ib < bytes.size();) {
                size_t cb = bytes.size() - ib < 7000 ? bytes.size() - ib : 7000;
                ssize_t cbPut = write(afd[1], bytes.data() + ib, cb);
                if (cbPut <= 0)
                    break;
                ib += (size_t)cbPut;
                if (ib % 70000 == 0)
                    usleep(1000);
            }
            close(afd[1]);
        });
    }
    ~Producer()
    {
        // What a test left in the pipe is taken, so that the producer ends.
        char ab[65536];
        while (read(afd[0], ab, sizeof ab) > 0) {
        }
        thread.join();
        close(afd[0]);
    }
};

// Moves everything the pipe gives into fdTo in calls of cbAsk; the counts of
// each call are added up.
APIRET moveAll(int fdFrom, int fdTo, ULONG cbAsk, ULONG *pcbRead, ULONG *pcbWritten)
{
    *pcbRead = *pcbWritten = 0;
    for (;;) {
        ULONG cbRead = 0, cbWritten = 0;
        APIRET rc = posixSplice(fdFrom, fdTo, cbAsk, &cbRead, &cbWritten);
        *pcbRead += cbRead;
        *pcbWritten += cbWritten;
        if (rc != NO_ERROR || cbRead < cbAsk)
            return rc;
    }
}

// Calls of an odd size, so that a call ends inside what the pipe holds; a
// file opened for appending takes no splice, and what was taken from the
// pipe for it is written all the same, in order.
TEST(SpliceFromAPipe, EveryByteReachesTheFileWhetherItTakesASpliceOrNot)
{
    struct Case {
        int oflExtra;
        ULONG cbAsk;
    };
    for (const Case &c : {Case{0, 333333}, Case{O_APPEND, 100000}}) {
        ScratchDir dir;
        const std::string bytes = patternBytes(1500000, 8);
        Producer producer(bytes);
        int fdTo = open((dir / "to").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | c.oflExtra, 0600);
        ULONG cbRead = 0, cbWritten = 0;
        EXPECT_EQ(moveAll(producer.afd[0], fdTo, c.cbAsk, &cbRead, &cbWritten), NO_ERROR) << c.oflExtra;
        close(fdTo);
        EXPECT_EQ(cbRead, bytes.size()) << c.oflExtra;
        EXPECT_EQ(cbWritten, bytes.size()) << c.oflExtra;
        EXPECT_TRUE(readFile(dir / "to") == bytes) << c.oflExtra;
    }
}

// A file that fills up: what was written is counted apart from what was
// read, and a later call starts afresh, with nothing left over from the
// failed one.
TEST(SpliceFromAPipe, AFullFileCountsWhatWasReadApartFromWhatWasWritten)
{
    ScratchDir dir;
    const std::string bytes = patternBytes(600000, 10);
    int fdTo = open((dir / "to").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    APIRET rc;
    ULONG cbRead = 0, cbWritten = 0;
    {
        FileSizeLimit limit(250000);
        ASSERT_TRUE(limit.fSet);
        Producer producer(bytes);
        rc = moveAll(producer.afd[0], fdTo, 500000, &cbRead, &cbWritten);
    }
    EXPECT_EQ(rc, ERROR_DISK_FULL);
    EXPECT_EQ(cbWritten, 250000u);
    EXPECT_GE(cbRead, cbWritten);
    EXPECT_TRUE(readFile(dir / "to") == bytes.substr(0, 250000));

    const std::string more = patternBytes(300000, 11);
    Producer producer(more);
    int fdMore = open((dir / "more").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_EQ(moveAll(producer.afd[0], fdMore, 500000, &cbRead, &cbWritten), NO_ERROR);
    close(fdMore);
    close(fdTo);
    EXPECT_EQ(cbWritten, more.size());
    EXPECT_TRUE(readFile(dir / "more") == more);
}

} // namespace
