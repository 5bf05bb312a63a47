// The batch file that re-joins the pieces of a split (/C): its exact bytes,
// the quoting of names that a command processor would take apart, and the
// names it refuses to write at all.
#include "e2eCommon.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const std::string HEAD = "rem file created by vum.exe\n@echo off\n";

TEST(BatchFile, ThreeLinesWithTheJoinCommand)
{
    struct Case {
        const char *pszWhat;
        std::string source;                 // as given on the command line
        std::vector<std::string> options;
        int cbFile;
        std::string batchName;
        std::string lastLine;
    };
    const std::vector<Case> cases = {
        {"default mask", "data.bin", {"/C"}, 10, "join.cmd", "vum J:data.bin /I:3:pie?????.vum "},
        {"named batch file", "data.bin", {"/C:re.cmd"}, 10, "re.cmd", "vum J:data.bin /I:3:pie?????.vum "},
        {"source in a directory", "src\\data.bin", {"-c"}, 10, "join.cmd", "vum J:data.bin /I:3:pie?????.vum "},
        {"source behind a slash", "src/data.bin", {"/Cout\\j.cmd"}, 10, "out/j.cmd", "vum J:data.bin /I:3:pie?????.vum "},
        {"output directory", "data.bin", {"/C", "/O:out\\big??.part"}, 10, "join.cmd", "vum J:data.bin /I:3:out\\big??.part "},
        {"output directory only", "data.bin", {"/C", "/O:out/"}, 10, "join.cmd", "vum J:data.bin /I:3:out\\pie?????.vum "},
        {"widened mask", "data.bin", {"/C", "/O:big??.part"}, 150, "join.cmd", "vum J:data.bin /I:150:big???.part "},
        {"plain characters", "A-b_c+d,e=f@g.1", {"/C", "/O:x:y?"}, 10, "join.cmd", "vum J:A-b_c+d,e=f@g.1 /I:3:x:y? "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pszWhat);
        ScratchDir d;
        mkdir((d / "src").c_str(), 0755);
        mkdir((d / "out").c_str(), 0755);
        std::string path = c.source;
        for (char &ch : path)
            if (ch == '\\')
                ch = '/';
        writeFile(d / path, patternBytes((size_t)c.cbFile));
        std::vector<std::string> args = {c.cbFile == 150 ? "S:150" : "S:3", c.source};
        args.insert(args.end(), c.options.begin(), c.options.end());
        VumResult r = vum(d, args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(readFile(d / c.batchName), HEAD + c.lastLine);
    }
}

// An existing batch file is replaced, a longer one cut.
TEST(BatchFile, ExistingFileIsReplaced)
{
    ScratchDir d;
    writeFile(d / "data.bin", "0123456789");
    writeFile(d / "join.cmd", std::string(3000, 'x'));
    VumResult r = vum(d, {"S:3", "data.bin", "/C"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(d / "join.cmd"), HEAD + "vum J:data.bin /I:3:pie?????.vum ");
}

TEST(BatchFile, NoneWithoutTheOption)
{
    ScratchDir d;
    writeFile(d / "data.bin", "0123456789");
    VumResult r = vum(d, {"S:3", "data.bin"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(listDir(d.path), (std::vector<std::string>{"data.bin", "pie00001.vum", "pie00002.vum", "pie00003.vum"}));
}

// A name or mask with any character outside the plain set is written inside
// double quotes, the whole J: or /I: argument; the split itself is unchanged.
TEST(BatchFile, OtherCharactersAreQuoted)
{
    struct Case {
        std::string source;
        std::string mask;   // "" for the default
        std::string lastLine;
    };
    const std::vector<Case> cases = {
        {"my file.bin", "", "vum \"J:my file.bin\" /I:3:pie?????.vum "},
        {"a&b.bin", "", "vum \"J:a&b.bin\" /I:3:pie?????.vum "},
        {"a'b;c(d)", "", "vum \"J:a'b;c(d)\" /I:3:pie?????.vum "},
        {"a*b<c>|d", "", "vum \"J:a*b<c>|d\" /I:3:pie?????.vum "},
        {"caf\xc3\xa9", "", "vum \"J:caf\xc3\xa9\" /I:3:pie?????.vum "},
        {"data.bin", "my p??.x", "vum J:data.bin \"/I:3:my p??.x\" "},
        {"data.bin", "p??&.x", "vum J:data.bin \"/I:3:p??&.x\" "},
        {"data.bin", "sp ace\\p??.x", "vum J:data.bin \"/I:3:sp ace\\p??.x\" "},
        {"a b", "c d?", "vum \"J:a b\" \"/I:3:c d?\" "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source + " " + c.mask);
        ScratchDir d;
        mkdir((d / "sp ace").c_str(), 0755);
        writeFile(d / c.source, "0123456789");
        std::vector<std::string> args = {"S:3", c.source, "/C"};
        if (!c.mask.empty())
            args.push_back("/O:" + c.mask);
        VumResult r = vum(d, args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(readFile(d / "join.cmd"), HEAD + c.lastLine);
    }
}

// Characters that a command processor expands or that end the line get no
// batch file: the continuable error instead, which ends the run here (no
// console: the answer is T; under /U nobody is asked), before any piece.
TEST(BatchFile, UnsafeCharactersAreRefused)
{
    struct Case {
        const char *pszWhat;
        std::string source;
        std::string opt;   // "" for none
    };
    const std::vector<Case> cases = {
        {"double quote", "a\"b", ""},
        {"percent", "a%b%", ""},
        {"dollar", "a$b", ""},
        {"backquote", "a`b`", ""},
        {"exclamation mark", "a!b", ""},
        {"control character", "a\x01" "b", ""},
        {"tab", "a\tb", ""},
        {"line feed", "a\nb", ""},
        {"carriage return", "a\rb", ""},
        {"percent in the mask", "data.bin", "/O:p%??%.x"},
        {"dollar in the directory", "data.bin", "/O:o$ut\\"},
        {"quote in the mask", "data.bin", "/O:p\"??"},
    };
    const std::string err = errorText("failed to create the batch file:\njoin.cmd\nto re-join the file pieces", false);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pszWhat);
        for (bool fUnattended : {false, true}) {
            ScratchDir d;
            mkdir((d / "o$ut").c_str(), 0755);
            writeFile(d / c.source, "0123456789");
            std::vector<std::string> args = {"S:3", c.source, "/C", "/L:run.log"};
            if (!c.opt.empty())
                args.push_back(c.opt);
            if (fUnattended)
                args.push_back("/U");
            VumResult r = vum(d, args);
            EXPECT_EQ(r.status, 87);
            EXPECT_EQ(r.out, msgOpening(c.source));
            if (fUnattended)
                EXPECT_EQ(r.err, "");
            else
                EXPECT_TRUE(questionIs(r.err, ignoreQuestion(err))) << r.err;
            EXPECT_EQ(readFile(d / "run.log"), msgOpening(c.source) + err);
            EXPECT_FALSE(fileExists(d / "join.cmd"));
            EXPECT_EQ(listDir(d.path), (std::vector<std::string>{c.source, "o$ut", "run.log"}));
            EXPECT_EQ(listDir(d / "o$ut"), std::vector<std::string>{});
        }
    }
}

// A batch file that cannot be created is a continuable error too.
TEST(BatchFile, UncreatableFileIsAContinuableError)
{
    ScratchDir d;
    writeFile(d / "data.bin", "0123456789");
    VumResult r = vum(d, {"S:3", "data.bin", "/C:nodir\\j.cmd"});
    EXPECT_EQ(r.status, 3);
    std::string err = errorText("failed to create the batch file:\nnodir\\j.cmd\nto re-join the file pieces", false);
    EXPECT_TRUE(questionIs(r.err, openFailed("nodir\\j.cmd", 3) + ignoreQuestion(err))) << r.err;
    EXPECT_EQ(r.out, msgOpening("data.bin"));
    EXPECT_EQ(listDir(d.path), std::vector<std::string>{"data.bin"});
}

// The batch file names the pieces so that running its join command gives
// the source back.
TEST(BatchFile, ItsJoinCommandRejoinsThePieces)
{
    ScratchDir d;
    mkdir((d / "out").c_str(), 0755);
    std::string src = patternBytes(100000, 8);
    writeFile(d / "data.bin", src);
    VumResult r = vum(d, {"S:12", "data.bin", "/C", "/O:out\\part?.bin", "/B:0"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string batch = readFile(d / "join.cmd");
    ASSERT_EQ(batch, HEAD + "vum J:data.bin /I:12:out\\part??.bin ");
    ASSERT_EQ(mkdir((d / "back").c_str(), 0755), 0);
    // Run the third line's arguments from a directory beside the pieces.
    VumResult j = vum(d, {"J:back\\data.bin", "/I:12:out\\part??.bin", "/B:0"});
    EXPECT_EQ(j.status, 0) << j.err;
    EXPECT_EQ(readFile(d / "back/data.bin"), src);
}

} // namespace
