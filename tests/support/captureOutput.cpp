/*
 * Sends descriptors 1 and 2 to temporary files, then puts the saved ones back and reads the files
 * into strings, with held output lines flushed at both switches so that they land on the right
 * side.
 */
#include "captureOutput.h"

#include "sys/vioCalls.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

static int tempFd()
{
    const char *base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vumcap.XXXXXX";
    int fd = mkstemp(tmpl.data());
    if (fd >= 0)
        unlink(tmpl.c_str());
    return fd;
}

static std::string readAll(int fd)
{
    std::string s;
    char buf[4096];
    // The writes through descriptor 1 or 2 moved the offset this descriptor shares, so reading
    // starts with a rewind.
    lseek(fd, 0, SEEK_SET);
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        s.append(buf, (size_t)n);
    return s;
}

CaptureOutput::CaptureOutput()
{
    std::fflush(stdout);
    std::fflush(stderr);
    DosPutMessage(1, 0, nullptr);   // lines held for the standard output before
    fdOut = tempFd();
    fdErr = tempFd();
    fdSavedOut = dup(1);
    fdSavedErr = dup(2);
    dup2(fdOut, 1);
    dup2(fdErr, 2);
}

void CaptureOutput::finish()
{
    // Makes a second call harmless: the destructor calls again after an explicit finish.
    if (fdSavedOut < 0)
        return;
    DosPutMessage(1, 0, nullptr);   // the lines held for the capture
    dup2(fdSavedOut, 1);
    dup2(fdSavedErr, 2);
    close(fdSavedOut);
    close(fdSavedErr);
    fdSavedOut = fdSavedErr = -1;
    out = readAll(fdOut);
    err = readAll(fdErr);
    close(fdOut);
    close(fdErr);
}

CaptureOutput::~CaptureOutput()
{
    finish();
}
