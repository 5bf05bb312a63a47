// Names of the cases of parameterised tests, in words: each table gives its
// case type a PrintTo that tells the case in a few words, and names its cases
// with CaseNames, so that the test list, the ctest lines and the failure
// reports all say which case it was.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>

// The words of a text as a test name: letters and digits kept, every run of
// other characters one '_' (none at the start), at most 24 characters;
// "case" when nothing is left.
std::string caseWords(const std::string &text);

// Name generator: the case's printed form in words; a name already given in
// the same table gets the case's index appended.
struct CaseNames {
    template <class T>
    std::string operator()(const ::testing::TestParamInfo<T> &paramInfo) const
    {
        static std::set<std::string> seen;
        if (paramInfo.index == 0)
            seen.clear();
        std::string name = caseWords(::testing::PrintToString(paramInfo.param));
        if (!seen.insert(name).second) {
            name += "_" + std::to_string(paramInfo.index);
            seen.insert(name);
        }
        return name;
    }
};

// Bytes as a case's words: CR, LF and NUL by name, other bytes as they are.
std::string shownBytes(const std::string &bytes);

// The mode bits of a run in words ("join by mask", "split by size", ...).
std::string modeWords(unsigned long flRun);

// A signal of a table of cases, named by its name.
struct SignalCase {
    int sig;
    const char *name;
};

inline void PrintTo(const SignalCase &c, std::ostream *os)
{
    *os << c.name;
}
