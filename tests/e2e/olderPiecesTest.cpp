// A split into a place that holds more pieces of an earlier split leaves
// them there (vum deletes nothing), and a join by mask would take them: the
// end of the split names the first of them, on the console and in the log,
// and the split still succeeds.
#include "e2eCommon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

std::string lf(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

bool endsWith(const std::string &text, const std::string &end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(OlderPieces, APieceAfterTheLastOneIsNamedAtTheEndOfTheSplit)
{
    const struct {
        const char *pszWhat;
        std::vector<std::string> older;   // the earlier split's arguments after S:n data.bin
        std::vector<std::string> args;    // this split's
        const char *pszNamed;             // null: no line
    } rows[] = {
        {"default names", {"S:5", "data.bin"}, {"S:3", "data.bin"}, "pie00004.vum"},
        {"a directory and a mask", {"S:6", "data.bin", "/O:out/p??.x"}, {"S:2", "data.bin", "/O:out\\p??.x"},
         "out/p03.x"},
        {"as many pieces as before", {"S:3", "data.bin"}, {"S:3", "data.bin"}, nullptr},
        {"a gap after the last piece", {"S:5", "data.bin"}, {"S:3", "data.bin"}, nullptr},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.pszWhat);
        ScratchDir d;
        writeFile(d / "data.bin", "0123456789abcdefghij");
        mkdir((d / "out").c_str(), 0777);
        VumResult r = vum(d, row.older);
        ASSERT_EQ(r.status, 0) << r.err;
        if (std::string(row.pszWhat) == "a gap after the last piece") {
            ASSERT_EQ(std::remove((d / "pie00004.vum").c_str()), 0);
        }
        const std::string fifth = readFile(d / "pie00005.vum");
        std::vector<std::string> args = row.args;
        args.push_back("/L:run.log");
        r = vum(d, args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        std::string verdict = "data.bin\n has been successfully splitted in " + row.args[0].substr(2) + " pieces\n";
        std::string line = row.pszNamed ? strf("pieces of another split remain, from %s\n", row.pszNamed) : "";
        EXPECT_TRUE(endsWith(lf(r.out), "...\n\n" + line + verdict)) << r.out;
        EXPECT_EQ(readFile(d / "run.log"), r.out);
        EXPECT_EQ(readFile(d / "pie00005.vum"), fifth) << "an older piece changed";
    }
}

} // namespace
