// Files for tests: a scratch directory of one's own, file contents in and out.
#pragma once

#include <string>

// A new empty directory under the system's temporary directory; removed with
// everything in it when the object goes.
struct ScratchDir {
    std::string path;
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    std::string operator/(const std::string &name) const { return path + "/" + name; }
};

// While it lives, no file of this process may grow past cbLimit bytes: a
// write beyond fails with EFBIG, as on a full disk (SIGXFSZ is ignored).
struct FileSizeLimit {
    explicit FileSizeLimit(unsigned long cbLimit);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool fSet;   // the limit could be set
    unsigned long ulSaved[2];
    void (*pfnSavedXfsz)(int);
};

void writeFile(const std::string &path, const std::string &bytes);
std::string readFile(const std::string &path);
bool fileExists(const std::string &path);
// Bytes 0..n-1 of a fixed pseudo-random sequence, the same for every seed.
std::string patternBytes(size_t n, unsigned seed = 1);
