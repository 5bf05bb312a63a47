// What a Linux user types first: --help, --version, the help command in a
// pipe or a file, and "--" before names that start with / or -.
#include "e2eCommon.h"

#include <gtest/gtest.h>

#include <sstream>
#include <sys/stat.h>

namespace {

std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A shell runs vum, so that its standard output can be something runVum
// does not make (here /dev/full).
VumResult vumInShell(const ScratchDir &d, const std::string &script)
{
    VumRun run;
    run.binary = "/bin/sh";
    run.args = {"-c", script, VUM_BINARY};
    run.cwd = d.path;
    return runVum(run);
}

TEST(InfoCommands, HelpIsAPlainSummaryOfEveryOption)
{
    ScratchDir d;
    // Arguments after it change nothing and open nothing (not even /L's log).
    for (const auto &args : std::vector<std::vector<std::string>>{
             {"--help"}, {"--help", "/L", "S:3", "/X"}}) {
        SCOPED_TRACE(args.size());
        VumResult r = vum(d, args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind("Usage: vum S:", 0), 0u) << r.out;
        EXPECT_EQ(r.out.find_first_of("\r\x1b"), std::string::npos);
        for (const auto &line : linesOf(r.out))
            EXPECT_LE(line.size(), 80u) << line;
        for (const char *psz : {"/B:", "/C", "/D:", "/F:", "/I:", "/K", "/L", "/O:", "/P", "/Q", "/R:",
                                "/U", "/V", "/W", "--  ", "vum help", "man vum"})
            EXPECT_NE(r.out.find(psz), std::string::npos) << psz;
    }
    EXPECT_EQ(listDir(d.path), std::vector<std::string>{});
}

TEST(InfoCommands, VersionIsTheProjectVersion)
{
    ScratchDir d;
    VumResult r = vum(d, {"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("vum ") + VUM_VERSION + "\n");
    EXPECT_EQ(r.err, "");
}

// Only the whole word counts; anything else is the invalid command it was.
TEST(InfoCommands, NearMissesStayInvalidCommands)
{
    ScratchDir d;
    for (const char *psz : {"--hel", "--helpx", "-help", "--versions", "--"}) {
        VumResult r = vum(d, {psz});
        EXPECT_EQ(r.status, 87) << psz;
        EXPECT_EQ(r.err.rfind(std::string("Error: invalid command:\n") + psz + "\n", 0), 0u)
            << r.err;
    }
}

TEST(HelpAsText, MissingHelpFileIsReported)
{
    ScratchDir d;
    std::string binary = d / "vum";
    writeFile(binary, readFile(VUM_BINARY));
    ASSERT_EQ(chmod(binary.c_str(), 0755), 0);
    VumRun run;
    run.binary = binary;
    run.args = {"help"};
    VumResult r = runVum(run);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, openFailed(d / "vum.txt", 2));
}

// A reader that stops early (head) ends the output quietly; a file that
// cannot take it is a failure with its code.
TEST(HelpAsText, OutputThatCannotBeWrittenIsReported)
{
    ScratchDir d;
    VumResult full = vumInShell(d, "exec \"$0\" help >/dev/full");
    EXPECT_EQ(full.status, 29);
    EXPECT_EQ(full.err, errorText("the text could not be written to standard output "
                                  "(DosPutMessage returned 29)", false));
    VumResult head = vumInShell(d, "\"$0\" help | head -n 1; \"$0\" --help | head -c 5");
    EXPECT_EQ(head.status, 0);
    EXPECT_EQ(head.out, "VUM - split a file into numbered pieces and join them back\nUsage");
    EXPECT_EQ(head.err, "");
}

// After a lone "--" every argument is a name, whatever it starts with, and
// /U and /L there are names too.
TEST(OptionsEnd, AbsolutePathsSplitAndJoinBack)
{
    ScratchDir d;
    std::string data = patternBytes(3000);
    writeFile(d / "-big.iso", data);
    ASSERT_EQ(mkdir((d / "p").c_str(), 0755), 0);
    VumResult split = vum(d, {"S:3", "/O:p/", "--", d / "-big.iso"});
    ASSERT_EQ(split.status, 0) << split.err;
    EXPECT_EQ(split.err, "");
    std::vector<std::string> pieces = maskNames(d / "p/pie", 5, ".vum", 3);
    VumResult join = vum(d, {"J:" + d / "out.iso", "--", pieces[0], pieces[1], pieces[2]});
    ASSERT_EQ(join.status, 0) << join.err;
    EXPECT_EQ(join.out, joinStream(d / "out.iso", 3000, 1000, pieces));
    EXPECT_TRUE(readFile(d / "out.iso") == data);
}

TEST(OptionsEnd, NamesAfterItAreNeverOptions)
{
    ScratchDir d;
    writeFile(d / "data.bin", "0123456789");
    struct Case {
        const char *pszWhat;
        std::vector<std::string> args;
        std::string err;
        int status;
    };
    const std::string noName = errorText("the name of the file to be splitted has not been specified", true);
    const std::vector<Case> cases = {
        {"nothing follows", {"S:2", "--"}, noName, 87},
        {"nothing follows, as without it", {"S:2"}, noName, 87},
        {"a second name", {"S:2", "--", "data.bin", "/L"},
         errorText("unexpected parameter\n/L\nduplicate parameter (name of file to be splitted)", true), 87},
        {"a missing file named like /U", {"S:2", "--", "/U"}, openFailed("/U", 2), 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pszWhat);
        VumResult r = vum(d, c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(listDir(d.path), std::vector<std::string>{"data.bin"});
}

}  // namespace
