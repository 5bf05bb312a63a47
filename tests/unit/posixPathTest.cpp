// Path conversion and walking up to the parent directory.
#include "sys/posix/posixPath.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

// Checks three path functions on their text results: toPosixPath copies a path into a bounded
// buffer and returns an error code, cutToParent shortens a path in place, and dirPartOf returns a
// pointer and a length.
TEST(SysMapping, BackslashesBecomeSlashesAndLongPathsAreRefused)
{
    char sz[16];
    ASSERT_EQ(toPosixPath("out\\sub\\p.vum", sz, sizeof sz), 0u);
    EXPECT_STREQ(sz, "out/sub/p.vum");
    ASSERT_EQ(toPosixPath("", sz, sizeof sz), 0u);
    EXPECT_STREQ(sz, "");
    // 15 characters fit 16 bytes; 16 do not, and nothing is cut.
    EXPECT_EQ(toPosixPath("abcdefghijklmno", sz, sizeof sz), 0u);
    EXPECT_EQ(toPosixPath("abcdefghijklmnop", sz, sizeof sz), 206u);
    EXPECT_STREQ(sz, "");
    EXPECT_EQ(toPosixPath(nullptr, sz, sizeof sz), 87u);
}

// FALSE means that nothing was left to cut, which can end a walk upwards: "a/b" gives "a", then
// ".", then FALSE.
TEST(SysMapping, CutToParent)
{
    const struct {
        const char *pszIn;
        bool fCut;
        const char *pszOut;
    } table[] = {
        {"a/b/c", true, "a/b"}, {"a//b/", true, "a"},  {"a", true, "."},
        {"/a", true, "/"},      {"/a/b", true, "/a"},  {"/", false, "/"},
        {".", false, "."},      {"", false, ""},       {"..", true, "."},
    };
    for (const auto &row : table) {
        char sz[32];
        snprintf(sz, sizeof sz, "%s", row.pszIn);
        EXPECT_EQ(cutToParent(sz) != FALSE, row.fCut) << row.pszIn;
        EXPECT_STREQ(sz, row.pszOut) << row.pszIn;
    }
}

// A trailing slash counts here: "a/b/" has the directory "a/b", whereas cutToParent passes over
// such a slash and turns "a//b/" into "a".
TEST(SysMapping, DirectoryPartOfAPath)
{
    const struct {
        const char *pszIn;
        const char *pszDir;
    } table[] = {
        {"a/b/c", "a/b"}, {"a//b", "a"}, {"a", "."}, {"/a", "/"}, {"//a", "/"}, {"a/b/", "a/b"},
    };
    for (const auto &row : table) {
        size_t cch = 0;
        const char *psz = dirPartOf(row.pszIn, &cch);
        // The directory part may be followed by the rest of the path, so it is read by its length.
        EXPECT_EQ(std::string(psz, cch), row.pszDir) << row.pszIn;
    }
}

} // namespace
