// Every line vum writes ends with LF alone: messages, reports, questions and
// key waits without a console, the /V trace and the log.
#include "e2eCommon.h"

#include <gtest/gtest.h>

namespace {

struct LineEndCase {
    const char *name;
    std::vector<std::string> args;
    std::string stdinBytes;
    const char *log;   // the log the run must write, or nullptr
};

// Where the first CR is, in words, or "" when there is none.
std::string firstCr(const char *what, const std::string &text)
{
    size_t at = text.find('\r');
    if (at == std::string::npos)
        return "";
    return std::string(what) + " has a CR at " + std::to_string(at) + ": " + text.substr(0, at + 1);
}

TEST(LineEnds, NoOutputOfAJobARefusalTheTraceOrTheLogHoldsACarriageReturn)
{
    const LineEndCase cases[] = {
        {"split with trace, progress, batch file and sums", {"S:3", "data.bin", "/V", "/P", "/L", "/C:j.cmd", "/K"}, "", "vum.log"},
        {"join with trace and sums", {"J:back.bin", "/I:3:pie?????.vum", "/V", "/L", "/K"}, "", "vum.log"},
        {"split with a key wait", {"S:3", "data.bin", "/W", "/L:w.log", "/O:w?????.vum"}, "xxxx", "w.log"},
        {"refused command", {"X", "/L"}, "", nullptr},
        {"refused option", {"S:3", "data.bin", "/B:x", "/L"}, "", nullptr},
        {"repeated option asks", {"S:3", "data.bin", "/C", "/C", "/L", "/O:q?????.vum"}, "t", nullptr},
        {"system error with trace", {"S:3", "missing.bin", "/V", "/L"}, "", "vum.log"},
        {"usage summary", {"--help"}, "", nullptr},
        {"version", {"--version"}, "", nullptr},
    };
    ScratchDir d;
    writeFile(d / "data.bin", std::string(1000, 'v'));
    for (const LineEndCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::remove((d / "vum.log").c_str());
        VumResult r = vum(d, c.args, {}, c.stdinBytes);
        EXPECT_EQ(firstCr("standard output", r.out), "");
        EXPECT_EQ(firstCr("standard error", r.err), "");
        EXPECT_FALSE(r.out.empty() && r.err.empty());
        if (c.log != nullptr) {
            EXPECT_TRUE(fileExists(d / c.log)) << c.log;
        }
        for (const char *log : {"vum.log", "w.log"}) {
            if (fileExists(d / log)) {
                EXPECT_EQ(firstCr(log, readFile(d / log)), "");
            }
        }
        std::remove((d / "w.log").c_str());
    }
    // The jobs did their work.
    EXPECT_EQ(readFile(d / "back.bin"), readFile(d / "data.bin"));
    EXPECT_TRUE(fileExists(d / "j.cmd"));
    EXPECT_EQ(firstCr("sums file", readFile(d / "vum.sha256")), "");
}

} // namespace
