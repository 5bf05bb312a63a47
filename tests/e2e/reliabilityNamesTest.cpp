// Hostile file names: control bytes (ESC among them), percent signs, shell
// metacharacters and line ends, through split, join, the batch file, the log
// and the trace. A name is never taken as a format, shows literally, and the
// batch file either quotes it so that its third line runs no other command,
// or is not written at all (with an error that is continuable, so refused
// here without a keyboard).
#include "e2eCommon.h"
#include "runVum.h"
#include "testFiles.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// The third line of a batch file, split by sh into its words with "vum"
// replaced by printf, in an empty directory so that the '?' of the mask
// matches nothing. A line that runs any other command leaves the canary file
// or prints more words.
std::string wordsOfBatchLine(const std::string &line)
{
    ScratchDir empty;
    std::string cmd = "printf '[%s]\\n'" + line.substr(3);
    VumResult r = runVum({{"-c", cmd}, empty.path, {}, {}, "", "/bin/sh"});
    EXPECT_FALSE(fileExists(empty / "pwned")) << "the batch line ran a command: " << line;
    return r.status == 0 ? r.out : "status " + std::to_string(r.status) + ": " + r.err;
}

struct NameCase {
    const char *label;
    std::string name;
    bool fBatch; // a batch file is written for this name
};

const NameCase kNames[] = {
    {"Plain", "data_1.2+x,y=z@v-w.bin", true},
    {"Blanks", "my data file.bin", true},
    {"ShellMeta", "a;touch pwned&b|c(d)<e>'f'.bin", true},
    {"Percent", "100%sure%n%s.bin", false},
    {"Dollar", "$(touch pwned).bin", false},
    {"Backquote", "`touch pwned`.bin", false},
    {"Bang", "hi!.bin", false},
    {"DoubleQuote", "say\"touch pwned\".bin", false},
    {"Escape", "red\x1b[31mtext\x1b]0;title\x07.bin", false},
    {"LineEnd", "two\nlines\r.bin", false},
};

void PrintTo(const NameCase &c, std::ostream *os)
{
    *os << c.label;
}

class ReliabilityNames : public ::testing::TestWithParam<NameCase> {};

// Split with /C, /L and /V, then join back through the batch file's own
// command line where there is one.
TEST_P(ReliabilityNames, SplitBatchLogAndTraceTakeTheNameLiterally)
{
    const NameCase &c = GetParam();
    ScratchDir dir;
    const std::string src = patternBytes(30000, 9);
    writeFile(dir / c.name, src);
    VumResult r = vum(dir, {"S:2", c.name, "/C", "/L:run.log", "/V", "/B:0"});
    std::string log = readFile(dir / "run.log");

    if (c.fBatch) {
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.name), std::string::npos) << "the name is not shown literally: " << r.out;
        EXPECT_NE(log.find("File open:\n" + c.name + "\n"), std::string::npos) << log;
        EXPECT_EQ(readFile(dir / "pie00001.vum") + readFile(dir / "pie00002.vum"), src);
        std::string batch = readFile(dir / "join.cmd");
        std::string head = "rem file created by vum.exe\n@echo off\n";
        ASSERT_EQ(batch.compare(0, head.size(), head), 0) << batch;
        std::string line = batch.substr(head.size());
        ASSERT_EQ(line.find('\n'), std::string::npos) << "more than three lines: " << batch;
        EXPECT_EQ(wordsOfBatchLine(line), "[J:" + c.name + "]\n[/I:2:pie?????.vum]\n") << line;

        // The batch line's words join the pieces back into the same name.
        writeFile(dir / c.name, "");
        VumResult j = vum(dir, {"J:" + c.name, "/I:2:pie?????.vum", "/U"});
        EXPECT_EQ(j.status, 0) << j.err;
        EXPECT_EQ(readFile(dir / c.name), src);
    } else {
        EXPECT_EQ(r.status, 87) << r.out << r.err;
        EXPECT_FALSE(fileExists(dir / "join.cmd"));
        EXPECT_FALSE(fileExists(dir / "pie00001.vum")) << "the refused batch file did not stop the split";
        std::string report = "failed to create the batch file:\njoin.cmd\n";
        EXPECT_NE(r.err.find(report), std::string::npos) << r.err;
        EXPECT_NE(log.find(report), std::string::npos) << log;
        std::string opening = "Opening:\n " + c.name + "...\n";
        EXPECT_NE(r.out.find(opening), std::string::npos) << r.out;
        EXPECT_NE(log.find(opening), std::string::npos) << log;
        EXPECT_EQ(readFile(dir / c.name), src);
    }
}

// Without /C every name splits and joins, and shows literally in the
// messages and the log: through the command line, a list file (/F) and an
// output mask (/O) that carry the same bytes.
TEST_P(ReliabilityNames, SplitAndJoinWithoutBatchFile)
{
    const NameCase &c = GetParam();
    ScratchDir dir;
    const std::string src = patternBytes(20000, 10);
    writeFile(dir / c.name, src);
    std::string mask = c.name + "??";
    VumResult r = vum(dir, {"S:2", c.name, "/O:" + mask, "/U"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.name), std::string::npos) << r.out;
    std::string p1 = c.name + "01", p2 = c.name + "02";
    EXPECT_EQ(readFile(dir / p1) + readFile(dir / p2), src);

    bool fListable = c.name.find_first_of("\r\n") == std::string::npos;
    if (fListable) {
        writeFile(dir / "list.txt", p1 + "\r\n" + p2 + "\n");
        r = vum(dir, {"J:" + c.name + ".back", "/F:list.txt", "/L:join.log", "/V", "/U"});
    } else {
        r = vum(dir, {"J:" + c.name + ".back", p1, p2, "/L:join.log", "/V", "/U"});
    }
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir / (c.name + ".back")), src);
    std::string log = readFile(dir / "join.log");
    EXPECT_NE(log.find(c.name + ".back\n has been succesfully created from 2 pieces"), std::string::npos) << log;
    EXPECT_NE(log.find("File open:\n" + p2 + "\n"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(, ReliabilityNames, ::testing::ValuesIn(kNames),
                         [](const ::testing::TestParamInfo<NameCase> &i) { return std::string(i.param.label); });

// A missing piece whose name holds conversions: the error shows them as
// they are, and the run ends with "file not found".
TEST(ReliabilityNamesErrors, MissingPieceWithPercentNameIsReportedLiterally)
{
    ScratchDir dir;
    writeFile(dir / "a.1", "abc");
    VumResult r = vum(dir, {"J:out.bin", "a.1", "%s%n%x.2", "/U"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("%s%n%x.2"), std::string::npos) << r.err;
}

} // namespace
