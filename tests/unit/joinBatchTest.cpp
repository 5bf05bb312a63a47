// The re-join batch file: its exact bytes, the quoting of names that need
// it, and the refusal of names no quoting makes safe or that do not fit.
#include "splitter/joinBatch.h"

#include "captureOutput.h"
#include "sys/runState.h"
#include "splitter/pieceName.h"
#include "testFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <ostream>
#include <string>

namespace {

// The two fixed lines that every accepted batch file starts with. They end in a bare LF, and since
// the whole file is compared byte for byte, a CR before either LF would fail every accepted row.
const char SZ_HEAD[] = "rem file created by vum.exe\n@echo off\n";

struct BatchCase {
    const char *name;
    std::string wholeFile;
    const char *pszOutDir;  // null: none
    const char *mask;
    ULONG cPieces;
    const char *pszCommand;  // the third line; null: no batch file
};

const BatchCase batchCases[] = {
    {"DefaultMask", "C:\\data\\big.iso", nullptr, "pie?????.vum", 3, "vum J:big.iso /I:3:pie?????.vum "},
    {"OutDirKeepsTwoPlaces", "C:\\data\\big.iso", "D:\\out", "big??.part", 3,
     "vum J:big.iso /I:3:D:\\out\\big??.part "},
    {"WidenedToThreePlaces", "C:\\data\\big.iso", nullptr, "big??.part", 150,
     "vum J:big.iso /I:150:big???.part "},
    {"NameWithoutPath", "big.iso", nullptr, "pie?????.vum", 3, "vum J:big.iso /I:3:pie?????.vum "},
    {"SlashPath", "data/sub/big.iso", "", "p??", 12, "vum J:big.iso /I:12:\\p?? "},
    {"PlainPunctuation", "a_b+c,d=e@f-g.iso", nullptr, "p?", 2, "vum J:a_b+c,d=e@f-g.iso /I:2:p? "},
    {"BlankInNameIsQuoted", "dir/my file.iso", nullptr, "pie?????.vum", 3,
     "vum \"J:my file.iso\" /I:3:pie?????.vum "},
    {"BlankInDirIsQuoted", "big.iso", "my dir", "pie?????.vum", 3,
     "vum J:big.iso \"/I:3:my dir\\pie?????.vum\" "},
    {"AmpersandInSuffixIsQuoted", "big.iso", nullptr, "p?&q", 3, "vum J:big.iso \"/I:3:p?&q\" "},
    {"EightBitNameIsQuoted", "gr\xC3\xBC\xC3\x9F.iso", nullptr, "p?", 3,
     "vum \"J:gr\xC3\xBC\xC3\x9F.iso\" /I:3:p? "},
    {"PercentInName", "a%b.iso", nullptr, "p?", 3, nullptr},
    {"QuoteInName", "a\"b.iso", nullptr, "p?", 3, nullptr},
    {"DollarInName", "a$b.iso", nullptr, "p?", 3, nullptr},
    {"BackquoteInName", "a`b.iso", nullptr, "p?", 3, nullptr},
    {"BangInName", "a!b.iso", nullptr, "p?", 3, nullptr},
    {"LineEndInName", "a\nb.iso", nullptr, "p?", 3, nullptr},
    {"TabInName", "a\tb.iso", nullptr, "p?", 3, nullptr},
    {"PercentInPrefix", "big.iso", nullptr, "p%?", 3, nullptr},
    {"DollarInSuffix", "big.iso", nullptr, "p?$", 3, nullptr},
    {"BangInDir", "big.iso", "o!", "p?", 3, nullptr},
    // The content is composed in 2048 bytes, its end mark included: 63 bytes
    // besides the name.
    {"LongestThatFits", std::string(1984, 'n'), nullptr, "pie?????.vum", 3, ""},
    {"OneByteTooLong", std::string(1985, 'n'), nullptr, "pie?????.vum", 3, nullptr},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BatchCase. A failing row is then reported by its name, not as a dump of the struct's bytes.
void PrintTo(const BatchCase &c, std::ostream *os)
{
    *os << c.name;
}

class SplitterBatch : public ::testing::TestWithParam<BatchCase> {};

TEST_P(SplitterBatch, HoldsTheJoinCommandOrIsRefused)
{
    const BatchCase &c = GetParam();
    ScratchDir dir;
    std::string batch = dir / "join.cmd";
    writeFile(batch, std::string(3000, 'x'));  // an older, longer batch file
    std::string log = dir / "log";
    resetRunState();
    rs.hfLog = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_NE(rs.hfLog, -1);
    rs.flRun = RS_SPLIT | RS_UNATTENDED;
    // The run state takes pointers to writable characters, while the table is const. These local
    // copies give it such memory and must live until writeJoinBatch has returned.
    std::string wholeFile = c.wholeFile, mask = c.mask;
    std::string outDir = c.pszOutDir ? c.pszOutDir : "";
    rs.pszWholeFile = wholeFile.data();
    rs.pszOutDir = c.pszOutDir ? outDir.data() : nullptr;
    rs.pszBatchFile = batch.data();
    rs.cPieces = c.cPieces;
    ASSERT_TRUE(parsePieceMask(mask.data(), &rs.maskSplit));
    // Widening changes the parsed mask in place, so it has to come after parsePieceMask, which
    // fills it, and before writeJoinBatch, which puts the mask into the command.
    widenPieceDigits(&rs.maskSplit, rs.cPieces);

    CaptureOutput cap;
    BOOL fWritten = writeJoinBatch();
    cap.finish();
    // The log is complete only after writeJoinBatch has returned; it is closed here and then read
    // back by name below.
    close(rs.hfLog);

    if (c.pszCommand) {
        EXPECT_TRUE(fWritten);
        std::string command = c.pszCommand;
        // The row with the 1984-byte name leaves its command blank, and it is built here instead.
        // The text has 3 pieces and the default mask fixed in it, so a new row of this kind must
        // use the same two values. Its size is 38 bytes of head, 25 of command text and 1984 of
        // name, 2047 in all, plus the end mark: 2048.
        if (command.empty())
            command = "vum J:" + c.wholeFile + " /I:3:pie?????.vum ";
        // Equality also proves that the old file was cut: if the 3000 bytes were only overwritten
        // from the start, the rest of the x's would follow the command.
        EXPECT_EQ(readFile(batch), SZ_HEAD + command);
        EXPECT_EQ(readFile(log), "");
    } else {
        // Unattended, the continuable error ends the job; the older file is
        // left as it was.
        EXPECT_FALSE(fWritten);
        EXPECT_EQ(readFile(batch), std::string(3000, 'x'));
        EXPECT_EQ(readFile(log), "Error: failed to create the batch file:\n" + batch +
                                     "\nto re-join the file pieces.\n");
    }
    EXPECT_EQ(cap.err, "");
}

// GoogleTest allows only letters, digits and underscores in these names, and each must be unique,
// which binds the name field of every row.
std::string batchCaseName(const ::testing::TestParamInfo<BatchCase> &param)
{
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(, SplitterBatch, ::testing::ValuesIn(batchCases), batchCaseName);

TEST(SplitterBatchOff, WithoutTheOptionNothingIsWritten)
{
    ScratchDir dir;
    resetRunState();
    std::string wholeFile = dir / "big.iso";
    rs.pszWholeFile = wholeFile.data();
    CaptureOutput cap;
    // With no batch file name set, having nothing to write counts as success, so a caller can
    // treat FALSE purely as a failure.
    EXPECT_TRUE(writeJoinBatch());
    cap.finish();
    EXPECT_EQ(cap.out + cap.err, "");
    EXPECT_FALSE(fileExists(dir / "join.cmd"));
}

}  // namespace
