// Captures what the program writes to standard output and standard error
// while the object lives, for in-process tests.
#pragma once

#include <string>

class CaptureOutput {
public:
    CaptureOutput();
    ~CaptureOutput();
    CaptureOutput(const CaptureOutput &) = delete;
    CaptureOutput &operator=(const CaptureOutput &) = delete;
    // What was written so far (ends the capture: fds 1 and 2 are given back).
    void finish();
    std::string out;
    std::string err;

private:
    int fdSavedOut = -1, fdSavedErr = -1;
    int fdOut = -1, fdErr = -1;
};
