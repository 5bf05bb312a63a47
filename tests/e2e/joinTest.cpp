// Joins as a user runs them: pieces listed, masked or read from a list file,
// the directory option, the checks before the join and its failures.
#include "e2eCommon.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Pieces a.1 to a.3 of 3, 3 and 2 bytes.
void threePieces(const ScratchDir &d, const std::string &dir = "")
{
    std::string at = dir.empty() ? "" : dir + "/";
    writeFile(d / (at + "a.1"), "abc");
    writeFile(d / (at + "a.2"), "def");
    writeFile(d / (at + "a.3"), "gh");
}

TEST(Join, ListedPieces)
{
    ScratchDir d;
    threePieces(d);
    VumResult r = vum(d, {"J:whole.bin", "a.1", "a.2", "a.3"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "Calculating the size of:\nwhole.bin\nto be created from the concatenation of 3 files...\n"
                     "Checking the size of a.1...\n"
                     "Checking the size of a.2...\n"
                     "Checking the size of a.3...\n"
                     "Allocating 8 bytes for the read/write file buffer\n"
                     "Joining 3 pieces of 3 bytes into:\n whole.bin...\n"
                     "Reading file part     1\n(a.1)...\n\n"
                     "Reading file part     2\n(a.2)...\n\n"
                     "Reading file part     3\n(a.3)...\n\n"
                     "whole.bin\n has been succesfully created from 3 pieces\n");
    EXPECT_EQ(readFile(d / "whole.bin"), "abcdefgh");
    EXPECT_EQ(readFile(d / "a.1"), "abc");
}

// Pieces are plain files: any sizes in any order.
TEST(Join, PiecesOfAnySizeInTheOrderGiven)
{
    ScratchDir d;
    writeFile(d / "x", "1");
    writeFile(d / "y", patternBytes(70000, 2));
    writeFile(d / "z", "333");
    VumResult r = vum(d, {"J:w", "z", "y", "x", "z", "/B:0"});
    EXPECT_EQ(r.status, 0) << r.err;
        // The buffer is cut to whole multiples of the first piece.
    EXPECT_EQ(r.out, joinStream("w", 65535, 3, {"z", "y", "x", "z"}));
    EXPECT_EQ(readFile(d / "w"), "333" + patternBytes(70000, 2) + "1333");
}

TEST(Join, ExistingTargetIsReplaced)
{
    ScratchDir d;
    threePieces(d);
    writeFile(d / "w", std::string(100000, 'x'));
    VumResult r = vum(d, {"J:w", "a.1", "a.2", "a.3"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(d / "w"), "abcdefgh");
}

// The mask of /I, widened to the count, with a directory in it.
TEST(Join, MaskedPieces)
{
    struct Case {
        std::string opt;
        std::vector<std::string> files;   // as the test writes them
        std::vector<std::string> shown;   // as the messages name them
    };
    const std::vector<Case> cases = {
        {"/I:3:p?.dat", {"p1.dat", "p2.dat", "p3.dat"}, {"p1.dat", "p2.dat", "p3.dat"}},
        {"/I3:in\\p?.dat", {"in/p1.dat", "in/p2.dat", "in/p3.dat"}, {"in\\p1.dat", "in\\p2.dat", "in\\p3.dat"}},
        {"-i: +3:in/q???", {"in/q001", "in/q002", "in/q003"}, {"in/q001", "in/q002", "in/q003"}},
        {"/I:12:p?.dat", maskNames("p", 2, ".dat", 12), maskNames("p", 2, ".dat", 12)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.opt);
        ScratchDir d;
        mkdir((d / "in").c_str(), 0755);
        std::string all;
        for (size_t i = 0; i < c.files.size(); i++) {
            std::string bytes = strf("<%zu>", i + 1);
            writeFile(d / c.files[i], bytes);
            all += bytes;
        }
        VumResult r = vum(d, {"J:w", c.opt});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, joinStream("w", (unsigned long)all.size(), 3, c.shown));
        EXPECT_EQ(readFile(d / "w"), all);
    }
}

// /D goes in front of every listed name, with one separator.
TEST(Join, DirectoryOfListedPieces)
{
    for (const char *opt : {"/D:in", "/D:in\\", "/D:in/", "/Din"}) {
        SCOPED_TRACE(opt);
        ScratchDir d;
        mkdir((d / "in").c_str(), 0755);
        threePieces(d, "in");
        std::string sep = std::string(opt).back() == '\\' ? "in\\" : "in/";
        VumResult r = vum(d, {"J:w", "a.1", opt, "a.2", "a.3"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, joinStream("w", 8, 3, {sep + "a.1", sep + "a.2", sep + "a.3"}));
        EXPECT_EQ(readFile(d / "w"), "abcdefgh");
    }
}

// The list file: every kind of line end, empty lines skipped, a blank line
// taken as a name, a NUL ending the list.
TEST(Join, ListFileLines)
{
    struct Case {
        const char *pszWhat;
        std::string list;
        std::vector<std::string> pieces;
    };
    const std::vector<Case> cases = {
        {"CR LF", "a.1\r\na.2\r\na.3\r\n", {"a.1", "a.2", "a.3"}},
        {"LF", "a.1\na.2\na.3\n", {"a.1", "a.2", "a.3"}},
        {"CR", "a.1\ra.2\ra.3\r", {"a.1", "a.2", "a.3"}},
        {"no final line end", "a.1\r\na.2\r\na.3", {"a.1", "a.2", "a.3"}},
        {"empty lines", "\r\n\na.1\r\n\r\n\ra.2\n\n\na.3\r\n\r\n", {"a.1", "a.2", "a.3"}},
        {"blanks are a name", "a.1\r\n  \r\na.3", {"a.1", "  ", "a.3"}},
        {"NUL ends the list", std::string("a.3\na.2\n\0a.1\n", 13), {"a.3", "a.2"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pszWhat);
        ScratchDir d;
        threePieces(d);
        writeFile(d / "  ", "--");
        writeFile(d / "list.txt", c.list);
        VumResult r = vum(d, {"J:w", "a.9", "/F:list.txt"});   // names before /F are replaced
        EXPECT_EQ(r.status, 0) << r.err;
        std::string all = readAll(d, c.pieces);
        long long cbFirst = fileSize(d / c.pieces[0]);
        EXPECT_EQ(r.out, msgList("list.txt") + joinStream("w", (unsigned long)all.size(), cbFirst, c.pieces));
        EXPECT_EQ(readFile(d / "w"), all);
    }
}

// The limits of the list file; a refused list ends the run with code 13.
TEST(Join, ListFileLimits)
{
    const std::string names = "a.1\na.2\n";
    struct Case {
        const char *pszWhat;
        std::string list;
        std::string message;   // "" when the list is taken
    };
    const std::string oneOrNone = "the list of the file pieces contains just one or no entry";
    const std::vector<Case> cases = {
        {"empty file", "", oneOrNone},
        {"one entry", "a.1\r\n\r\n", oneOrNone},
        {"blank lines only", "\r\n\n\r", oneOrNone},
        {"3 MiB", names + std::string(1, '\0') + std::string(3145728 - names.size() - 1, 'x'), ""},
        {"3 MiB and one byte", names + std::string(1, '\0') + std::string(3145729 - names.size() - 1, 'x'),
         "the file size of the list of file pieces exceeds 3 MBs (3145729)"},
        {"99999 lines", "a.1\na.2" + std::string(99997, '\n'), ""},
        {"100000 lines", "a.1\na.2" + std::string(99998, '\n'), "the list of file pieces contains too many entries (100000)"},
        {"100000 lines of CR LF", "a.1\r\na.2" + std::string(2 * 99998, '\0'), "the list of file pieces contains too many entries (100000)"},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.pszWhat);
        if (std::string(c.pszWhat) == "100000 lines of CR LF")
            for (size_t i = 8; i < c.list.size(); i += 2)
                c.list[i] = '\r', c.list[i + 1] = '\n';
        ScratchDir d;
        threePieces(d);
        writeFile(d / "list.txt", c.list);
        VumResult r = vum(d, {"J:w", "/F:list.txt"});
        if (c.message.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, msgList("list.txt") + joinStream("w", 6, 3, {"a.1", "a.2"}));
            EXPECT_EQ(readFile(d / "w"), "abcdef");
        } else {
            EXPECT_EQ(r.status, 13);
            EXPECT_EQ(r.err, errorText(c.message, false));
            EXPECT_EQ(r.out, msgList("list.txt"));
            EXPECT_FALSE(fileExists(d / "w"));
        }
    }
}

TEST(Join, MissingListFile)
{
    ScratchDir d;
    VumResult r = vum(d, {"J:w", "/F:nolist.txt"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, openFailed("nolist.txt", 2));
    EXPECT_EQ(r.out, msgList("nolist.txt"));
}

// Listed names with /D and a list file.
TEST(Join, ListFileWithDirectory)
{
    ScratchDir d;
    mkdir((d / "in").c_str(), 0755);
    threePieces(d, "in");
    writeFile(d / "list.txt", "a.3\r\na.1\r\n");
    VumResult r = vum(d, {"J:w", "/D:in", "/F:list.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, msgList("list.txt") + joinStream("w", 5, 2, {"in/a.3", "in/a.1"}));
    EXPECT_EQ(readFile(d / "w"), "ghabc");
}

// An empty piece fails the check before the join, with no message of its own.
TEST(Join, EmptyPieceFailsThePreparation)
{
    ScratchDir d;
    threePieces(d);
    writeFile(d / "a.3", "");
    VumResult r = vum(d, {"J:w", "a.1", "a.2", "a.3"});
    EXPECT_EQ(r.status, 87);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, msgCalculating("w", 3) + msgChecking("a.1") + msgChecking("a.2") + msgChecking("a.3"));
    EXPECT_FALSE(fileExists(d / "w"));
}

// With /W a piece that cannot be measured is asked about; without a console
// the answer is R, which terminates.
TEST(Join, MissingPieceUnderConfirmIsAskedAndTerminates)
{
    ScratchDir d;
    threePieces(d);
    VumResult r = vum(d, {"J:w", "a.1", "a.4", "a.3", "/W"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(questionIs(r.err, sizeFailed("a.4", 2) + QUESTION_SIZE_SRT)) << r.err;
    EXPECT_EQ(r.out, msgCalculating("w", 3) + msgChecking("a.1") + msgChecking("a.4"));
    EXPECT_FALSE(fileExists(d / "w"));
}

// With /W an empty piece is asked about too, and nothing else is reported.
TEST(Join, EmptyPieceUnderConfirmIsAsked)
{
    ScratchDir d;
    threePieces(d);
    writeFile(d / "a.2", "");
    VumResult r = vum(d, {"J:w", "a.1", "a.2", "a.3", "/W"});
    EXPECT_EQ(r.status, 87);
    EXPECT_TRUE(questionIs(r.err, QUESTION_SIZE_SRT)) << r.err;
    EXPECT_EQ(r.out, msgCalculating("w", 3) + msgChecking("a.1") + msgChecking("a.2"));
}

// /WN measures nothing: a missing piece is found when it is opened, after
// the whole file was created; the join stops with the failure verdict.
TEST(Join, NoCheckFindsAMissingPieceWhenOpening)
{
    ScratchDir d;
    threePieces(d);
    VumResult r = vum(d, {"J:w", "a.1", "a.4", "a.3", "/WN", "/P"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(questionIs(r.err, openFailed("a.4", 2) + QUESTION_OPEN_SRT)) << r.err;
    EXPECT_EQ(r.out, msgAllocating(1048576) + msgJoining(3, 0, "w") + msgReading(1, "a.1") + PRESS_ANY_KEY +
                         msgReading(2, "a.4") + PRESS_ANY_KEY + joinFailed("w", 3));
    EXPECT_TRUE(fileExists(d / "w"));
    EXPECT_EQ(readFile(d / "a.1"), "abc");
}

TEST(Join, NoCheckJoinsWithTheFullBuffer)
{
    ScratchDir d;
    threePieces(d);
    VumResult r = vum(d, {"J:w", "a.1", "a.2", "a.3", "/W:n"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, msgAllocating(1048576) + msgJoining(3, 0, "w") + msgReading(1, "a.1") + PRESS_ANY_KEY +
                         msgReading(2, "a.2") + PRESS_ANY_KEY + msgReading(3, "a.3") + PRESS_ANY_KEY +
                         joinSucceeded("w", 3));
    EXPECT_EQ(readFile(d / "w"), "abcdefgh");
}

// /W1 measures only the first piece and takes it for every piece.
TEST(Join, OnePiecePerMediumMeasuresTheFirstPiece)
{
    ScratchDir d;
    threePieces(d);
    VumResult r = vum(d, {"J:w", "a.1", "a.2", "a.3", "/W1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, msgCalculating("w", 3) + msgChecking("a.1") + msgAllocating(9) + msgJoining(3, 3, "w") +
                         msgReading(1, "a.1") + PRESS_ANY_KEY + msgReading(2, "a.2") + PRESS_ANY_KEY +
                         msgReading(3, "a.3") + PRESS_ANY_KEY + joinSucceeded("w", 3));
    EXPECT_EQ(readFile(d / "w"), "abcdefgh");
}

// A whole file that cannot be created stops the join before any piece is read.
TEST(Join, UncreatableWholeFile)
{
    ScratchDir d;
    threePieces(d);
    VumResult r = vum(d, {"J:nodir\\w", "a.1", "a.2"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, openFailed("nodir\\w", 3));
    EXPECT_EQ(r.out, msgCalculating("nodir\\w", 2) + msgChecking("a.1") + msgChecking("a.2") + msgAllocating(6) +
                         msgJoining(2, 3, "nodir\\w") + joinFailed("nodir\\w", 2));
    EXPECT_EQ(listDir(d.path), (std::vector<std::string>{"a.1", "a.2", "a.3"}));
}

// A whole file that is one of its own pieces, however it is named, is
// refused before anything is created.
TEST(Join, WholeFileThatIsOneOfItsPiecesIsRefused)
{
    struct Case {
        const char *pszWhat;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"same name", {"J:a.2", "a.1", "a.2", "a.3"}},
        {"another spelling", {"J:./a.3", "a.1", "a.2", "a.3"}},
        {"a hard link", {"J:link", "a.1", "a.2", "a.3"}},
        {"through /D", {"J:a.1", "/D:.", "a.1", "a.2"}},
        {"through the mask", {"J:a.2", "/I:3:a.?"}},
        {"under /WN", {"J:a.1", "a.1", "a.2", "/WN"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pszWhat);
        ScratchDir d;
        threePieces(d);
        ASSERT_EQ(link((d / "a.2").c_str(), (d / "link").c_str()), 0);
        VumResult r = vum(d, c.args);
        EXPECT_EQ(r.status, 87);
        EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << r.err;
        EXPECT_EQ(r.out.find("Joining"), std::string::npos) << r.out;
        EXPECT_EQ(readFile(d / "a.1"), "abc");
        EXPECT_EQ(readFile(d / "a.2"), "def");
        EXPECT_EQ(readFile(d / "a.3"), "gh");
        EXPECT_EQ(listDir(d.path), (std::vector<std::string>{"a.1", "a.2", "a.3", "link"}));
    }
}

// A piece path is composed in 260 bytes: /D and a name of 259 characters
// together are joined, one more character is refused before the whole file
// is created.
TEST(Join, PieceNameLimit)
{
    ScratchDir d;
    std::string dir(200, 'd');
    ASSERT_EQ(mkdir((d / dir).c_str(), 0755), 0);
    std::string name(58, 'n');   // 200 + 1 + 58 = 259
    writeFile(d / (dir + "/" + name), "abc");
    writeFile(d / (dir + "/" + name + "x"), "def");
    writeFile(d / (dir + "/b"), "gh");
    VumResult ok = vum(d, {"J:w", "/D:" + dir, name, "b"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(readFile(d / "w"), "abcgh");

    for (const auto &args : std::vector<std::vector<std::string>>{
             {"J:w2", "/D:" + dir, "b", name + "x"},
             {"J:w2", "/D:" + dir, "b", name + "x", "/WN"},
         }) {
        SCOPED_TRACE(args.size());
        VumResult r = vum(d, args);
        EXPECT_EQ(r.status, 87);
        EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << r.err;
        EXPECT_FALSE(fileExists(d / "w2"));
    }
}

} // namespace
