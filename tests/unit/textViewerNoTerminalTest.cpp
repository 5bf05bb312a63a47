// The help command run without a terminal: every way of asking for it writes
// the help text to standard output as it stands and ends with success.
#include "runVum.h"
#include "testFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(HelpWithoutTerminal, EveryFormWritesTheHelpFileAsItStands)
{
    std::string text = readFile(std::string(VUM_SOURCE_DIR) + "/viewer/vum.txt");
    ASSERT_FALSE(text.empty());
    const std::vector<std::vector<std::string>> forms = {
        {}, {"?"}, {"h"}, {"H"}, {"help"}, {"?", "/B:x", "/Z"},
    };
    for (const auto &args : forms) {
        VumRun run;
        run.args = args;
        VumResult r = runVum(run);
        std::string shown = args.empty() ? "(none)" : args[0];
        EXPECT_EQ(r.status, 0) << shown;
        EXPECT_EQ(r.err, "") << shown;
        EXPECT_TRUE(r.out == text) << shown << ": standard output differs from viewer/vum.txt";
    }
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
}

}  // namespace
