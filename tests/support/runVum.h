// Running the built binary as a user would, for end-to-end tests.
#pragma once

#include <string>
#include <vector>

struct VumResult {
    int status;        // exit status, or 128 + signal number
    std::string out;   // standard output
    std::string err;   // standard error
};

struct VumRun {
    std::vector<std::string> args;     // arguments after the program name
    std::string cwd;                   // working directory; empty: the current one
    std::vector<std::string> env;      // NAME=value added to the environment
    std::vector<std::string> unsetEnv; // names taken out of it
    std::string stdinBytes;            // standard input; closed after these bytes
    std::string binary;                // empty: the vum that the build made
};

// Runs vum (or run.binary) in a new session without a controlling terminal
// (setsid), so that it prints its plain stream, and collects its exit status
// and output. The end-to-end tests run vum itself in a scratch directory
// with vum() of e2eCommon.h; this form is for what that does not cover:
// another program in front of vum, standard input, the environment.
VumResult runVum(const VumRun &run);
