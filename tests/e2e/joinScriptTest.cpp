// The re-join file as a shell script (/C with a name ending in ".sh"): its
// exact bytes, and a run with sh after the script and the pieces moved
// together, for names that a shell would take apart.
#include "e2eCommon.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>

namespace {

// The start of the script of a split into 3 pieces, up to the join by vum:
// the change to its own directory, then the whole file's base name and the
// pieces' mask seen from there.
std::string scriptFor(const std::string &name, const std::string &first, unsigned cDigits = 5,
                      const std::string &last = ".vum")
{
    return "#!/bin/sh\n"
           "# file created by vum: joins the pieces again\n"
           "set -eu\n"
           "here=${0%/*}\n"
           "case $here in\n"
           "\"$0\") here=. ;;\n"
           "\"\") here=/ ;;\n"
           "/*) ;;\n"
           "*) here=./$here ;;\n"
           "esac\n"
           "if [ -L \"$0\" ]; then\n"
           "    printf '%s\\n' \"$0 is a symbolic link: run the script by its own name.\" >&2\n"
           "    exit 1\n"
           "fi\n"
           "cd -P -- \"$here\"\n"
           "whole='" + name + "'\n"
           "count='3'\n"
           "digits='" + std::to_string(cDigits) + "'\n"
           "first='" + first + "'\n"
           "last='" + last + "'\n"
           "sumsdir=''\n"
           "sums=''\n"
           "if [ -e \"$whole\" ] || [ -L \"$whole\" ]; then\n"
           "    printf '%s\\n' \"$whole exists already and is not replaced.\" >&2\n"
           "    exit 1\n"
           "fi\n"
           "if command -v vum >/dev/null 2>&1; then\n"
           "    printf '%s\\n' 'joining the pieces with vum'\n"
           "    exec vum \"J:$whole\" \"/I:$count:$first" + std::string(cDigits, '?') +
           "$last\"\n"
           "fi\n";
}

// TRUE when the script starts with the text of scriptFor.
bool scriptStartsWith(const std::string &script, const std::string &start)
{
    return script.compare(0, start.size(), start) == 0;
}

// sh runs the script from the scratch directory, with the built vum first
// on the PATH.
VumResult runScript(const ScratchDir &d, const std::string &script)
{
    std::string binary = VUM_BINARY;
    VumRun run;
    run.binary = "/bin/sh";
    run.args = {script};
    run.cwd = d.path;
    run.env = {"PATH=" + binary.substr(0, binary.rfind('/')) + ":/usr/bin:/bin"};
    return runVum(run);
}

TEST(JoinScript, ItsBytesNameThePiecesFromItsOwnDirectory)
{
    struct Case {
        const char *pszWhat;
        std::vector<std::string> options;
        std::string script;   // where the script is written
        std::string text;
    };
    const std::vector<Case> cases = {
        {"beside the pieces", {"/C:join.sh"}, "join.sh", scriptFor("data.bin", "pie")},
        {"with the pieces in a directory", {"/O:out\\p??.x", "/C:out/j.sh"}, "out/j.sh",
         scriptFor("data.bin", "p", 2, ".x")},
        {"pieces in a directory below", {"/O:out/sub/", "/C:j.sh"}, "j.sh",
         scriptFor("data.bin", "out/sub/pie")},
        {"pieces in a directory beside", {"/O:out/sub/", "/C:up/./../out/j.sh"}, "out/j.sh",
         scriptFor("data.bin", "sub/pie")},
        {"pieces above", {"/C:out/sub/j.sh"}, "out/sub/j.sh",
         scriptFor("data.bin", "../../pie")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pszWhat);
        ScratchDir d;
        for (const char *pszDir : {"out", "out/sub", "up"})
            ASSERT_EQ(mkdir((d / pszDir).c_str(), 0755), 0);
        writeFile(d / "data.bin", "0123456789");
        std::vector<std::string> args = {"S:3", "data.bin"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        VumResult r = vum(d, args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_PRED2(scriptStartsWith, readFile(d / c.script), c.text);
        // The mask of an absolute /O directory is the same.
        args.push_back(c.options.size() > 1 ? "/O:" + d.path + "/" + c.options[0].substr(3)
                                            : "/O:" + d.path + "/");
        args.push_back("/C:" + d / c.script);
        args.erase(args.begin() + 2, args.begin() + 2 + (long)c.options.size());
        r = vum(d, args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_PRED2(scriptStartsWith, readFile(d / c.script), c.text);
    }
}

TEST(JoinScript, ExecutableAsTheUmaskAllows)
{
    ScratchDir d;
    writeFile(d / "data.bin", "0123456789");
    mode_t maskUser = umask(0);
    umask(maskUser);
    ASSERT_EQ(vum(d, {"S:2", "data.bin", "/C:j.sh"}).status, 0);
    ASSERT_EQ(vum(d, {"S:2", "data.bin", "/C:j.cmd"}).status, 0);
    struct stat st;
    ASSERT_EQ(stat((d / "j.sh").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0777 & ~maskUser);
    ASSERT_EQ(stat((d / "j.cmd").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0111, 0u);
}

// Each name a shell would expand, split or take for an option: the whole
// file, the pieces' directory and their mask all carry it. The backquoted
// command would leave a file named pwned behind if it ever ran.
TEST(JoinScript, RejoinsInAnotherDirectoryWhateverTheNames)
{
    const std::vector<std::string> names = {
        "two  blanks", "it's", "say \"hi\"", "$HOME$(touch pwned)", "`touch pwned`", "-dash", "glob*[x]",
    };
    for (const auto &name : names) {
        SCOPED_TRACE(name);
        ScratchDir d;
        std::string data = patternBytes(5000, 3);
        writeFile(d / name, data);
        ASSERT_EQ(mkdir((d / ("dir " + name)).c_str(), 0755), 0);
        std::string dirArg = "dir " + name;
        VumResult r = vum(d, {"S:4", "/O:" + dirArg + "/p" + name + "??.part", "/C:" + dirArg + "/re.sh",
                              "/U", "--", name});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(mkdir((d / "else").c_str(), 0755), 0);
        ASSERT_EQ(std::rename((d / dirArg).c_str(), (d / "else/moved").c_str()), 0);
        VumResult j = runScript(d, "else/moved/re.sh");
        EXPECT_EQ(j.status, 0) << j.err;
        EXPECT_EQ(j.err, "");
        EXPECT_TRUE(readFile(d / ("else/moved/" + name)) == data);
        EXPECT_FALSE(fileExists(d / "pwned"));
        EXPECT_FALSE(fileExists(d / "else/moved/pwned"));

        // A second run leaves the joined file alone.
        writeFile(d / ("else/moved/" + name), "mine");
        VumResult again = runScript(d, "else/moved/re.sh");
        EXPECT_EQ(again.status, 1);
        EXPECT_EQ(again.err, name + " exists already and is not replaced.\n");
        EXPECT_EQ(again.out, "");
        EXPECT_EQ(readFile(d / ("else/moved/" + name)), "mine");
    }
}

// A file named "-" split by a path to it is no stream: the script and the
// batch file join into a file of that name, not into standard output.
TEST(JoinScript, AWholeFileNamedDashIsJoinedIntoThatFile)
{
    ScratchDir d;
    const std::string data = patternBytes(5000, 6);
    writeFile(d / "-", data);
    ASSERT_EQ(vum(d, {"S:3", "./-", "/C:j.sh"}).status, 0);
    ASSERT_EQ(vum(d, {"S:3", "./-", "/C:j.cmd"}).status, 0);
    EXPECT_NE(readFile(d / "j.cmd").find(" J:./- "), std::string::npos) << readFile(d / "j.cmd");
    ASSERT_EQ(std::remove((d / "-").c_str()), 0);
    VumResult r = runScript(d, "j.sh");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("joining the pieces with vum\n", 0), 0u);
    EXPECT_LT(r.out.size(), 1000u);
    EXPECT_TRUE(fileExists(d / "-") && readFile(d / "-") == data);
}

// A line end or another control character in a name: no script, and the
// batch file's continuable error, before any piece.
TEST(JoinScript, ControlCharactersGetNoScript)
{
    for (const std::string name : {"a\nb", "a\rb", "a\tb", "a\x1b[2Jb"}) {
        SCOPED_TRACE(name);
        ScratchDir d;
        writeFile(d / name, "0123456789");
        VumResult r = vum(d, {"S:3", name, "/C:j.sh", "/U"});
        EXPECT_EQ(r.status, 87);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(listDir(d.path), std::vector<std::string>{name});
    }
}

// A backslash in the name of a directory seen from the script's (reached
// through a link): vum would take it for a separator, so there is no script
// either.
TEST(JoinScript, ABackslashInADirectorysNameGetsNoScript)
{
    ScratchDir d;
    ASSERT_EQ(mkdir((d / "a\\b").c_str(), 0755), 0);
    ASSERT_EQ(symlink("a\\b", (d / "link").c_str()), 0);
    writeFile(d / "data.bin", "0123456789");
    VumResult r = vum(d, {"S:3", "data.bin", "/O:link/", "/C:j.sh", "/U"});
    EXPECT_EQ(r.status, 87);
    EXPECT_EQ(listDir(d.path), (std::vector<std::string>{"a\\b", "data.bin", "link"}));
    EXPECT_EQ(listDir(d / "a\\b"), std::vector<std::string>{});
}

}  // namespace
