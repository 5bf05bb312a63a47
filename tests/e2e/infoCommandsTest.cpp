// The commands that only tell about the program: -h is --help and -V is
// --version as the first argument; --help ends with the exit codes, one a
// line.
#include "e2eCommon.h"

#include <gtest/gtest.h>

namespace {

TEST(InfoCommands, ShortFormsAsTheFirstArgumentAreTheLongOnes)
{
    ScratchDir d;
    VumResult help = vum(d, {"--help"});
    VumResult version = vum(d, {"--version"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("vum ", 0), 0u);
    for (const char *psz : {"-h", "-V"}) {
        SCOPED_TRACE(psz);
        VumResult r = vum(d, {psz});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, psz[1] == 'h' ? help.out : version.out);
    }
    // Only the exact words: a longer one is no command.
    EXPECT_EQ(vum(d, {"-hx"}).status, 87);
    EXPECT_EQ(vum(d, {"-v"}).status, 87);
}

TEST(InfoCommands, UsageListsTheExitCodesOneALine)
{
    ScratchDir d;
    VumResult r = vum(d, {"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char *pszLine : {"\n  0    success\n", "\n  2    a file was not found\n",
                                "\n  23   a SHA-256 sum does not match\n", "\n  87   refused\n",
                                "\n  112  not enough room\n", "\n  206  file name too long\n"}) {
        EXPECT_NE(r.out.find(pszLine), std::string::npos) << pszLine << r.out;
    }
    EXPECT_EQ(r.out.back(), '\n');
}

} // namespace
