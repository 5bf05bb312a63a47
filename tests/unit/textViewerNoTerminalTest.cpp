// The help command run without a terminal: every way of asking for it ends
// with the screen size report and the console's "not ready" code.
#include "runVum.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(HelpWithoutTerminal, EveryFormReportsTheUnknownScreenSize)
{
    const std::vector<std::vector<std::string>> forms = {
        {}, {"?"}, {"h"}, {"H"}, {"help"}, {"?", "/B:x", "/Z"},
    };
    for (const auto &args : forms) {
        VumRun run;
        run.args = args;
        VumResult r = runVum(run);
        std::string shown = args.empty() ? "(none)" : args[0];
        EXPECT_EQ(r.status, 21) << shown;
        EXPECT_EQ(r.out, "") << shown;
        EXPECT_EQ(r.err,
                  "Error: unknown screen size (VioGetMode returned 21)\r\n"
                  "Type \"VUM ?\" for details on the program usage.\r\n")
            << shown;
    }
}

}  // namespace
