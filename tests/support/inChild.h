// Running a step of a test in a child process, for what a test must not
// change in its own process (limits, priority, user).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

// Runs fn in a child process; its result is the child's exit status.
inline int inChild(int (*fn)())
{
    pid_t pid = fork();
    if (pid == 0)
        _exit(fn());
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
