// What in-process tests of the command line and the engine share: a fresh run
// state for each test, quiet on the console, with a log file whose bytes the
// test reads; and a writable argument vector as main receives it.
#pragma once

#include "sys/runState.h"
#include "testFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

// The ending of an error report that points to the help.
inline const std::string USAGE_END = "\nType \"VUM ?\" for details on the program usage.\n";

class LoggedRunTest : public ::testing::Test {
protected:
    ScratchDir dir;
    // The flags the test starts with; RS_QUIET keeps the console out of it.
    explicit LoggedRunTest(ULONG flRunStart = RS_QUIET) : flStart(flRunStart) {}
    void SetUp() override
    {
        resetRunState();
        rs.flRun = flStart;
        rs.hfLog = open((dir / "log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
        ASSERT_GE(rs.hfLog, 0);
    }
    void TearDown() override
    {
        close(rs.hfLog);
        resetRunState();
    }
    std::string log() { return readFile(dir / "log"); }

private:
    ULONG flStart;
};

// A writable argument vector; the program cuts option texts in place.
struct Args {
    std::vector<std::string> texts;
    std::vector<char *> ptrs;
    Args(std::initializer_list<std::string> list) : texts(list) { rebuild(); }
    explicit Args(std::vector<std::string> list) : texts(std::move(list)) { rebuild(); }
    Args(const Args &other) : texts(other.texts) { rebuild(); }
    Args &operator=(const Args &) = delete;
    // Points the vector at the texts again, after they were changed.
    void rebuild()
    {
        ptrs.clear();
        for (std::string &t : texts)
            ptrs.push_back(t.data());
        ptrs.push_back(nullptr);
    }
    int argc() const { return (int)ptrs.size() - 1; }
    char **argv() { return ptrs.data(); }
};
