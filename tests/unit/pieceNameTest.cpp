// Piece naming: mask parsing, widening, the names of split and join pieces,
// and the refusal of paths that would not fit their buffers.
#include "splitter/pieceName.h"

#include "captureOutput.h"
#include "sys/runState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

void resetForNames()
{
    resetRunState();
}

const char SZ_NO_RUN_HEAD[] = "Error: the mask specifying the file part names:\n";
const char SZ_NO_RUN_TAIL[] =
    "\ndoes not contain a valid file part number place holder.\nUse a block of '?' "
    "characters as place holder for the file part number\nType \"VUM ?\" for details on "
    "the program usage.\n";

// The error text is compared for both outcomes; prefix, suffix and digits just for a mask that
// parses.
struct MaskCase {
    const char *mask;
    BOOL fParsed;
    const char *pszPrefix;
    const char *pszSuffix;
    ULONG cDigits;
    std::string err;
};

const MaskCase maskCases[] = {
    {"part??.bin", TRUE, "part", ".bin", 2, ""},
    {"???.dat", TRUE, "", ".dat", 3, ""},
    {"chunk???", TRUE, "chunk", "", 3, ""},
    {"???", TRUE, "", "", 3, ""},
    {"C:\\in\\pie???.vum", TRUE, "C:\\in\\pie", ".vum", 3, ""},
    {"a??b??", FALSE, nullptr, nullptr, 0,
     std::string(SZ_NO_RUN_HEAD) + "a??b??" + SZ_NO_RUN_TAIL},
    {"abc", FALSE, nullptr, nullptr, 0, std::string(SZ_NO_RUN_HEAD) + "abc" + SZ_NO_RUN_TAIL},
    {"C:\\d?r\\p???", FALSE, nullptr, nullptr, 0,
     "Error: wildcard characters ('?') are not allowed within the path specification:\n"
     "(C:\\d?r\\p???" ")\n\nType \"VUM ?\" for details on the program usage.\n"},
};

TEST(SplitterMask, ParsesOrRefuses)
{
    for (const MaskCase &c : maskCases) {
        SCOPED_TRACE(c.mask);
        resetForNames();
        // Parsing cuts an accepted mask in place, so it gets a writable copy, ending null
        // included.
        std::vector<char> text(c.mask, c.mask + std::string(c.mask).size() + 1);
        PieceMask mask = {};
        CaptureOutput cap;
        BOOL fParsed = parsePieceMask(text.data(), &mask);
        cap.finish();
        EXPECT_EQ(fParsed, c.fParsed);
        EXPECT_EQ(cap.err, c.err);
        if (fParsed) {
            EXPECT_STREQ(mask.pszPrefix, c.pszPrefix);
            EXPECT_STREQ(mask.pszSuffix, c.pszSuffix);
            EXPECT_EQ(mask.cDigits, c.cDigits);
        } else {
            EXPECT_STREQ(text.data(), c.mask);  // a refused mask is not cut
        }
    }
}

TEST(SplitterMask, FindsTheLastSeparatorOnly)
{
    char ach[] = "C:\\a/b\\c";
    // Both '\' and '/' separate. They stand at 2, 4 and 6 here, and the last one is returned.
    EXPECT_EQ(findLastSlash(ach), ach + 6);
    // The colon of a drive does not count as a separator.
    char achNone[] = "C:name";
    EXPECT_EQ(findLastSlash(achNone), nullptr);
}

struct NameCase {
    const char *mask;
    ULONG cPieces;
    ULONG n;
    const char *name;
};

const NameCase nameCases[] = {
    {"pie?????.vum", 123, 1, "pie00001.vum"},
    {"pie?????.vum", 123, 123, "pie00123.vum"},
    {"part??.bin", 150, 1, "part001.bin"},
    {"part??.bin", 150, 150, "part150.bin"},
    {"part??.bin", 12, 12, "part12.bin"},
    {"x?????", 12, 12, "x00012"},
    {"p?", 99999, 7, "p00007"},
};

TEST(SplitterMask, WidensToTheCountAndNamesPieces)
{
    for (const NameCase &c : nameCases) {
        SCOPED_TRACE(c.mask);
        std::vector<char> text(c.mask, c.mask + std::string(c.mask).size() + 1);
        PieceMask mask = {};
        ASSERT_TRUE(parsePieceMask(text.data(), &mask));
        widenPieceDigits(&mask, c.cPieces);
        char ach[CCHMAXPATH];
        // The result is the length of the name without its ending null.
        EXPECT_EQ(makePieceName(ach, &mask, c.n), std::string(c.name).size());
        EXPECT_STREQ(ach, c.name);
    }
}

TEST(SplitterNames, SplitPathsTakeTheOutputDirectory)
{
    resetForNames();
    char achMask[] = "pie?????.vum";
    ASSERT_TRUE(parsePieceMask(achMask, &rs.maskSplit));
    char ach[CCHMAXPATH];
    splitPieceName(ach, 1);
    EXPECT_STREQ(ach, "pie00001.vum");
    char achDir[] = "D:\\out";
    rs.pszOutDir = achDir;
    splitPieceName(ach, 2);
    // The name is joined on with '/', though the directory itself uses '\'.
    EXPECT_STREQ(ach, "D:\\out/pie00002.vum");
    char achRoot[] = "";
    rs.pszOutDir = achRoot;
    splitPieceName(ach, 3);
    EXPECT_STREQ(ach, "/pie00003.vum");
}

TEST(SplitterNames, JoinNamesTakeTheDirectoryOrTheMask)
{
    resetForNames();
    char achA1[] = "a.1", achA2[] = "a.2";
    PSZ apsz[] = {achA1, achA2};
    rs.apszPieces = apsz;
    rs.cPieces = 2;
    char ach[CCHMAXPATH];
    // Passing -1 says that ach holds no directory yet. The result is the length of the directory
    // part, 0 here because the list name is used as it is.
    EXPECT_EQ(joinPieceName(ach, 1, -1), 0);
    EXPECT_STREQ(ach, "a.1");

    for (const char *pszDir : {"C:\\in", "C:\\in\\", "C:\\in/"}) {
        SCOPED_TRACE(pszDir);
        std::string dir = pszDir;
        rs.pszJoinDir = dir.data();
        // Of the three directories just "C:\in" ends in 'n' and gets a '/'. The others bring their
        // separator, so the directory part is 6 characters long in each case.
        std::string expectDir = dir.back() == 'n' ? dir + "/" : dir;
        LONG cchDir = joinPieceName(ach, 1, -1);
        EXPECT_EQ(cchDir, (LONG)expectDir.size());
        EXPECT_EQ(std::string(ach), expectDir + "a.1");
        // ach still starts with the directory, and its length says where the next name goes.
        EXPECT_EQ(joinPieceName(ach, 2, cchDir), cchDir);
        EXPECT_EQ(std::string(ach), expectDir + "a.2");
    }

    rs.flRun |= RS_JOINMASK;
    rs.cPieces = 12;
    char achMask[] = "C:\\in\\pie???.vum";
    ASSERT_TRUE(parsePieceMask(achMask, &rs.maskJoin));
    // The mask brings its own directory, so there is no length to pass on and the result is -1.
    EXPECT_EQ(joinPieceName(ach, 12, -1), -1);
    EXPECT_STREQ(ach, "C:\\in\\pie012.vum");
}

// A split path of exactly 259 characters fits; one more is refused.
TEST(SplitterNames, SplitPathsLongerThanTheBufferAreRefused)
{
    for (size_t cchPath : {size_t(CCHMAXPATH - 1), size_t(CCHMAXPATH)}) {
        SCOPED_TRACE(cchPath);
        resetForNames();
        rs.cPieces = 1000;  // four digits
        std::string dir(100, 'd');
        rs.pszOutDir = dir.data();
        // dir + '\' + prefix + 4 digits + ".vum"
        std::string mask = std::string(cchPath - dir.size() - 1 - 4 - 4, 'p') + "?.vum";
        ASSERT_TRUE(parsePieceMask(mask.data(), &rs.maskSplit));
        widenPieceDigits(&rs.maskSplit, rs.cPieces);
        CaptureOutput cap;
        BOOL fFits = splitNamesFit();
        cap.finish();
        EXPECT_EQ(fFits, cchPath < CCHMAXPATH);
        if (fFits) {
            EXPECT_EQ(cap.err, "");
            char ach[CCHMAXPATH];
            // The accepted path fills the buffer to the end: 259 characters and the null.
            splitPieceName(ach, 1000);
            EXPECT_EQ(std::string(ach).size(), cchPath);
        } else {
            // Searching backwards from position 0 tests whether the message starts with this text.
            EXPECT_EQ(cap.err.rfind("Error: the path of the file pieces is too long (260 characters):\n"
                                    + dir + "/",
                                    0),
                      0u)
                << cap.err;
            EXPECT_NE(cap.err.find("A file path can have at most 259 characters.\n"),
                      std::string::npos);
        }
    }
}

TEST(SplitterNames, JoinNamesLongerThanTheBufferAreRefused)
{
    resetForNames();
    std::string dir(200, 'd');
    std::string shortName = "a.1";
    std::string longName(60, 'n');  // 200 + '\' + 60 = 261 characters
    // The first name fits and the second does not, so the check has to go through the list, and
    // its message counts pieces from 1.
    PSZ apsz[] = {shortName.data(), longName.data()};
    rs.apszPieces = apsz;
    rs.cPieces = 2;
    rs.pszJoinDir = dir.data();
    CaptureOutput cap;
    EXPECT_FALSE(joinNamesFit());
    cap.finish();
    EXPECT_EQ(cap.err.rfind("Error: the path of the file piece 2 to be joined is too long (261 "
                            "characters):\n",
                            0),
              0u)
        << cap.err;

    longName.resize(58);  // 259 characters
    EXPECT_TRUE(joinNamesFit());

    // A mask is measured with its digits widened to the count.
    resetForNames();
    rs.flRun |= RS_JOINMASK;
    rs.cPieces = 10000;
    std::string mask = std::string(250, 'm') + "?.x";  // 250 + 5 + 2 = 257
    ASSERT_TRUE(parsePieceMask(mask.data(), &rs.maskJoin));
    widenPieceDigits(&rs.maskJoin, rs.cPieces);
    EXPECT_TRUE(joinNamesFit());
    // Set by hand, since 10000 pieces need just five digits: 250 + 8 + 2 = 260, one too many.
    rs.maskJoin.cDigits = 8;  // 260
    CaptureOutput capMask;
    EXPECT_FALSE(joinNamesFit());
    capMask.finish();
    EXPECT_NE(capMask.err.find("is too long (260 characters)"), std::string::npos) << capMask.err;
}

}  // namespace
