// Helper of the benchmark script.
//
//   benchTool gen FILE BYTES
//       writes BYTES bytes of a fixed pseudo-random sequence to FILE
//   benchTool run [--out FILE] [--cwd DIR] -- PROGRAM ARG...
//       runs PROGRAM in a new session without a controlling terminal, with
//       standard input from /dev/null and standard output to FILE (or
//       /dev/null), and prints one line on standard output:
//           <wall seconds> <peak resident KiB> <exit status>
//       The wall time is taken on the monotonic clock from just before the
//       fork to the moment wait4 returns; the peak resident set is the
//       child's ru_maxrss.
//   benchTool warm MIB
//       takes MIB MiB of memory (no more than the free memory less 512 MiB),
//       writes to every page of it and gives it back: the pages that the
//       next command allocates are then ready. On a virtual machine that
//       hands free pages back to its host a few seconds after they are freed,
//       the first command to allocate after a pause pays for taking them
//       back (a 2 GiB split of a pipe on ext4: 2.1 to 2.3 s after a pause of
//       5 s, 0.9 s without the pause or with this warming), and that cost
//       falls on whichever command of a pair comes first.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

static int usage()
{
    fprintf(stderr, "usage: benchTool gen FILE BYTES\n"
                    "       benchTool run [--out FILE] [--cwd DIR] -- PROGRAM ARG...\n"
                    "       benchTool warm MIB\n");
    return 2;
}

static int genFile(const char *pszFile, const char *pszBytes)
{
    char *pszEnd = nullptr;
    unsigned long long cbTotal = strtoull(pszBytes, &pszEnd, 10);
    if (!pszEnd || *pszEnd) {
        fprintf(stderr, "benchTool: not a byte count: %s\n", pszBytes);
        return 2;
    }
    int fd = open(pszFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        fprintf(stderr, "benchTool: %s: %s\n", pszFile, strerror(errno));
        return 1;
    }
    static uint64_t aBlock[1 << 17]; // 1 MiB
    uint64_t x = 0x9E3779B97F4A7C15ull;
    unsigned long long cbDone = 0;
    while (cbDone < cbTotal) {
        for (auto &w : aBlock) { // xorshift64
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            w = x;
        }
        size_t cb = sizeof aBlock;
        if (cbTotal - cbDone < cb)
            cb = (size_t)(cbTotal - cbDone);
        const char *pb = (const char *)aBlock;
        size_t cbOff = 0;
        while (cbOff < cb) {
            ssize_t k = write(fd, pb + cbOff, cb - cbOff);
            if (k < 0 && errno == EINTR)
                continue;
            if (k <= 0) {
                fprintf(stderr, "benchTool: write %s: %s\n", pszFile, strerror(errno));
                close(fd);
                return 1;
            }
            cbOff += (size_t)k;
        }
        cbDone += cb;
    }
    if (close(fd) != 0) {
        fprintf(stderr, "benchTool: close %s: %s\n", pszFile, strerror(errno));
        return 1;
    }
    return 0;
}

static int runTimed(int argc, char **argv)
{
    const char *pszOut = "/dev/null";
    const char *pszCwd = nullptr;
    int i = 2;
    for (; i < argc; ++i) {
        if (!strcmp(argv[i], "--out") && i + 1 < argc)
            pszOut = argv[++i];
        else if (!strcmp(argv[i], "--cwd") && i + 1 < argc)
            pszCwd = argv[++i];
        else if (!strcmp(argv[i], "--")) {
            ++i;
            break;
        } else
            return usage();
    }
    if (i >= argc)
        return usage();
    char **apszArgs = argv + i;

    timespec tsStart, tsEnd;
    clock_gettime(CLOCK_MONOTONIC, &tsStart);
    pid_t pid = fork();
    if (pid < 0) {
        perror("benchTool: fork");
        return 1;
    }
    if (pid == 0) {
        setsid();
        int fdIn = open("/dev/null", O_RDONLY);
        int fdOut = open(pszOut, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int fdErr = open("/dev/null", O_WRONLY);
        if (fdIn < 0 || fdOut < 0 || fdErr < 0)
            _exit(126);
        dup2(fdIn, 0);
        dup2(fdOut, 1);
        dup2(fdErr, 2);
        if (pszCwd && chdir(pszCwd) != 0)
            _exit(126);
        execvp(apszArgs[0], apszArgs);
        _exit(127);
    }
    int st = 0;
    rusage ru;
    memset(&ru, 0, sizeof ru);
    while (wait4(pid, &st, 0, &ru) < 0) {
        if (errno != EINTR) {
            perror("benchTool: wait4");
            return 1;
        }
    }
    clock_gettime(CLOCK_MONOTONIC, &tsEnd);
    double dWall = (double)(tsEnd.tv_sec - tsStart.tv_sec) +
                   (double)(tsEnd.tv_nsec - tsStart.tv_nsec) / 1e9;
    int status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    printf("%.6f %ld %d\n", dWall, (long)ru.ru_maxrss, status);
    return 0;
}

// The free memory in MiB, from /proc/meminfo; 0 when it cannot be read.
static unsigned long long freeMib()
{
    FILE *pf = fopen("/proc/meminfo", "re");
    if (!pf)
        return 0;
    char achLine[256];
    unsigned long long cKib = 0;
    while (fgets(achLine, sizeof achLine, pf))
        if (sscanf(achLine, "MemFree: %llu kB", &cKib) == 1)
            break;
    fclose(pf);
    return cKib / 1024;
}

static int warmPages(const char *pszMib)
{
    char *pszEnd = nullptr;
    unsigned long long cMib = strtoull(pszMib, &pszEnd, 10);
    if (!pszEnd || *pszEnd) {
        fprintf(stderr, "benchTool: not a count of MiB: %s\n", pszMib);
        return 2;
    }
    // More than is free would push the page cache out: the inputs with it.
    unsigned long long cFree = freeMib();
    cMib = cFree > 512 + cMib ? cMib : (cFree > 512 ? cFree - 512 : 0);
    if (cMib == 0)
        return 0;
    size_t cb = (size_t)cMib << 20;
    void *pv = mmap(nullptr, cb, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (pv == MAP_FAILED) {
        fprintf(stderr, "benchTool: warm %llu MiB: %s\n", cMib, strerror(errno));
        return 1;
    }
    munmap(pv, cb);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc == 3 && !strcmp(argv[1], "warm"))
        return warmPages(argv[2]);
    if (argc >= 4 && !strcmp(argv[1], "gen"))
        return genFile(argv[2], argv[3]);
    if (argc >= 3 && !strcmp(argv[1], "run"))
        return runTimed(argc, argv);
    return usage();
}
