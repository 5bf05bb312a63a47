/*
 * Gives tests a private directory, whole-file reading and writing, repeatable data and a cap on
 * file size. The directory and the cap are tied to objects that undo them when destroyed.
 */
#include "testFiles.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <ftw.h>

ScratchDir::ScratchDir()
{
    const char *base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the X's in place, which is why
    // the string is built as a writable one.
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vumtest.XXXXXX";
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    path = tmpl;
}

static int removeEntry(const char *p, const struct stat *, int, struct FTW *)
{
    // A non-zero result stops the walk.
    return std::remove(p);
}

ScratchDir::~ScratchDir()
{
    // FTW_DEPTH visits contents before their directory, which must be empty to be removed.
    // FTW_PHYS removes links themselves and does not follow them out of the tree.
    nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), (std::streamsize)bytes.size());
}

std::string readFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool fileExists(const std::string &path)
{
    struct stat st;
    // lstat does not follow links, so a dangling link counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

std::string patternBytes(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    unsigned x = seed * 2654435761u + 12345u;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // Takes bits 16 to 23, since the low bits of such a generator repeat after short periods.
        s[i] = (char)(x >> 16);
    }
    return s;
}

FileSizeLimit::FileSizeLimit(unsigned long cbLimit)
{
    // By default this signal ends the process before the write can return its error.
    pfnSavedXfsz = signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl;
    fSet = getrlimit(RLIMIT_FSIZE, &rl) == 0;
    ulSaved[0] = rl.rlim_cur;
    ulSaved[1] = rl.rlim_max;
    rl.rlim_cur = cbLimit;
    // Only the soft limit is lowered; the hard one stays, so the destructor may raise it again.
    fSet = fSet && setrlimit(RLIMIT_FSIZE, &rl) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    struct rlimit rl = {ulSaved[0], ulSaved[1]};
    if (fSet)
        setrlimit(RLIMIT_FSIZE, &rl);
    signal(SIGXFSZ, pfnSavedXfsz);
}
