// The test programs' entry. The program under test paints on, and asks
// questions through, its controlling terminal when it has one; tests expect
// the plain stream of a run without one. When started from a terminal, the
// tests therefore run in a child in a new session, without a controlling
// terminal, whatever shell they were started from.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

static bool haveControllingTerminal()
{
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

int main(int argc, char **argv)
{
    if (haveControllingTerminal()) {
        pid_t pid = fork();
        if (pid > 0) {
            int st = 0;
            while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
            }
            return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        }
        if (pid == 0)
            setsid();
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
