// Checks that tests of the copy loops share: file contents compared without
// printing megabytes, and the count of open descriptors (nothing left open).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

inline ::testing::AssertionResult sameBytes(const std::string &actual, const std::string &expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    size_t i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i])
        ++i;
    return ::testing::AssertionFailure() << actual.size() << " bytes, expected " << expected.size()
                                         << ", first difference at " << i;
}

inline size_t openFdCount()
{
    size_t c = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++c;
    }
    return c;
}
