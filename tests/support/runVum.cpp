/*
 * Starts the program in a child process whose three standard streams are pipes, then plays the
 * user from the parent side. One poll loop hands over the input and drains both outputs, so a
 * child that fills one output pipe does not stall while the other is read. The loop ends when both
 * outputs have closed, and only then is the child reaped and its status turned into a single
 * number.
 */
#include "runVum.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

VumResult runVum(const VumRun &run)
{
    int pin[2], pout[2], perr[2];
    // Close-on-exec keeps these descriptors out of the new program; the dup2 copies on 0, 1 and 2
    // lack the flag and survive. A leaked write end of the input pipe would keep the child from
    // ever seeing end of file.
    if (pipe2(pin, O_CLOEXEC) || pipe2(pout, O_CLOEXEC) || pipe2(perr, O_CLOEXEC))
        return {-1, "", "pipe failed"};

    std::string binary = run.binary.empty() ? std::string(VUM_BINARY) : run.binary;
    std::vector<std::string> argStore;
    argStore.push_back(binary);
    for (const auto &a : run.args)
        argStore.push_back(a);

    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        dup2(pin[0], 0);
        dup2(pout[1], 1);
        dup2(perr[1], 2);
        // The child reports its own failures as 126 (no such directory) and 127 (not executed).
        // _exit leaves without running the exit handlers and stdio flushes inherited from the test
        // process.
        if (!run.cwd.empty() && chdir(run.cwd.c_str()) != 0)
            _exit(126);
        // Removal comes before setting, so a name found in both lists ends up with its value from
        // env.
        for (const auto &n : run.unsetEnv)
            unsetenv(n.c_str());
        for (const auto &e : run.env) {
            // The split is at the first '=': "A=b=c" sets A to "b=c".
            auto eq = e.find('=');
            setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        // The pointers lead into argStore, which must not change before execve.
        std::vector<char *> argv;
        for (auto &a : argStore)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // An ignored signal stays ignored across exec, so the default is put back for the program.
        signal(SIGPIPE, SIG_DFL);
        execve(binary.c_str(), argv.data(), environ);
        _exit(127);
    }
    // Without closing the parent's copies of the output write ends, the reads below would never
    // meet end of file.
    close(pin[0]);
    close(pout[1]);
    close(perr[1]);

    VumResult r{-1, "", ""};
    size_t inDone = 0;
    int fdIn = pin[1];
    if (run.stdinBytes.empty()) {
        close(fdIn);
        fdIn = -1;
    }
    bool outOpen = true, errOpen = true;
    while (outOpen || errOpen) {
        pollfd p[3];
        int n = 0;
        int iOut = -1, iErr = -1, iIn = -1;
        if (outOpen) { p[n] = {pout[0], POLLIN, 0}; iOut = n++; }
        if (errOpen) { p[n] = {perr[0], POLLIN, 0}; iErr = n++; }
        if (fdIn >= 0) { p[n] = {fdIn, POLLOUT, 0}; iIn = n++; }
        if (poll(p, (nfds_t)n, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        char buf[65536];
        // A test of any revents bit also catches a hang-up without data; the read then gives 0 and
        // ends the stream.
        if (iOut >= 0 && p[iOut].revents) {
            ssize_t k = read(pout[0], buf, sizeof buf);
            if (k > 0) r.out.append(buf, (size_t)k); else outOpen = false;
        }
        if (iErr >= 0 && p[iErr].revents) {
            ssize_t k = read(perr[0], buf, sizeof buf);
            if (k > 0) r.err.append(buf, (size_t)k); else errOpen = false;
        }
        if (iIn >= 0 && p[iIn].revents) {
            ssize_t k = write(fdIn, run.stdinBytes.data() + inDone, run.stdinBytes.size() - inDone);
            if (k > 0) inDone += (size_t)k;
            if (k <= 0 || inDone == run.stdinBytes.size()) { close(fdIn); fdIn = -1; }
        }
    }
    if (fdIn >= 0)
        close(fdIn);
    close(pout[0]);
    close(perr[0]);
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {}
    // A child ended by signal 9 gives 137.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}
