// Splits as a user runs them: the plan for a count or a size, the units, the
// names and directories of the pieces, the buffer, and the failures on the way.
#include "e2eCommon.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace {

std::vector<std::string> defaultNames(int count) { return maskNames("pie", 5, ".vum", count); }

// Checks that the pieces hold the source in order with the given sizes.
void expectPieces(const ScratchDir &d, const std::string &source, const std::vector<std::string> &names,
                  const std::vector<long long> &sizes)
{
    ASSERT_EQ(names.size(), sizes.size());
    long long off = 0;
    for (size_t i = 0; i < names.size(); i++) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(fileSize(d / names[i]), sizes[i]);
        EXPECT_EQ(readFile(d / names[i]), source.substr((size_t)off, (size_t)sizes[i]));
        off += sizes[i];
    }
    EXPECT_EQ(off, (long long)source.size());
}

TEST(Split, ThreePiecesOfTenBytes)
{
    ScratchDir d;
    writeFile(d / "data.bin", "0123456789");
    VumResult r = vum(d, {"S:3", "data.bin"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "Opening:\n data.bin...\n"
                     "Allocating 10 bytes for the read/write file buffer\n"
                     "Splitting:\n data.bin\nin 3 pieces of 4 bytes...\n"
                     "Writing file part     1\n(pie00001.vum)...\n\n"
                     "Writing file part     2\n(pie00002.vum)...\n\n"
                     "Writing file part     3\n(pie00003.vum)...\n\n"
                     "data.bin\n has been successfully splitted in 3 pieces\n");
    EXPECT_EQ(listDir(d.path), (std::vector<std::string>{"data.bin", "pie00001.vum", "pie00002.vum", "pie00003.vum"}));
    expectPieces(d, "0123456789", defaultNames(3), {4, 4, 2});
}

// The count is turned into a piece size rounded up, and lowered when the
// last piece would come out empty.
TEST(Split, PlanFromCountOrSize)
{
    struct Case {
        long long cbFile;
        std::string cmd;
        long long cbPiece;
        std::vector<long long> sizes;
    };
    const std::vector<Case> cases = {
        {10, "S:3", 4, {4, 4, 2}},
        {10, "S:4", 3, {3, 3, 3, 1}},
        {5, "S:4", 2, {2, 2, 1}},
        {100, "S:11", 10, std::vector<long long>(10, 10)},
        {7, "S:7", 1, std::vector<long long>(7, 1)},
        {1000, "S:300B", 300, {300, 300, 300, 100}},
        {1000, "S:999b", 999, {999, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.cbFile) + " " + c.cmd);
        ScratchDir d;
        std::string src = patternBytes((size_t)c.cbFile, 3);
        writeFile(d / "data.bin", src);
        VumResult r = vum(d, {c.cmd, "data.bin"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        std::vector<std::string> names = defaultNames((int)c.sizes.size());
        EXPECT_EQ(r.out, splitStream("data.bin", (unsigned long)c.cbFile, c.cbPiece, names));
        expectPieces(d, src, names, c.sizes);
        EXPECT_EQ(listDir(d.path).size(), c.sizes.size() + 1);
    }
}

TEST(Split, PlanRefusals)
{
    struct Case {
        const char *pszWhat;
        long long cbFile;
        std::string cmd;
        std::string message;
    };
    const std::string nothing = "nothing to do.\nfile piece size is larger than the size of the whole file";
    const std::vector<Case> cases = {
        {"more pieces than bytes", 7, "S:8", "the count of file pieces is greater than the size of the whole file"},
        {"piece as large as the file", 1000, "S:1000B", nothing},
        {"piece larger than the file", 1000, "S:2K", nothing},
        {"200000 pieces", 1000000, "S:5B", "The number of file pieces is too large (200000)"},
        {"100000 pieces", 1000000, "S:10B", "The number of file pieces is too large (100000)"},
        {"piece of 2^63 bytes", 1000, "S:9223372036854775808B", nothing},
        {"piece of 2^64-1 bytes", 1000, "S:18446744073709551615B", nothing},
        {"product that wraps to a huge size", 1000, "S:20000000000G", nothing},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pszWhat);
        ScratchDir d;
        writeFile(d / "data.bin", patternBytes((size_t)c.cbFile));
        VumResult r = vum(d, {c.cmd, "data.bin"});
        EXPECT_EQ(r.status, 87);
        EXPECT_EQ(r.err, errorText(c.message, false));
        EXPECT_EQ(r.out, msgOpening("data.bin"));
        EXPECT_EQ(listDir(d.path), std::vector<std::string>{"data.bin"});
    }
}

// A size of 0 bytes, also one that wraps to 0, is refused before any
// division, and nothing is written.
TEST(Split, PieceSizeZeroIsRefused)
{
    for (const char *cmd : {"S:0B", "S:K", "S:0Mi", "S:18446744073709551616B"}) {
        SCOPED_TRACE(cmd);
        ScratchDir d;
        writeFile(d / "data.bin", "0123456789");
        VumResult r = vum(d, {cmd, "data.bin", "/C"});
        EXPECT_EQ(r.status, 87);
        EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(".\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, msgOpening("data.bin"));
        EXPECT_EQ(listDir(d.path), std::vector<std::string>{"data.bin"});
    }
}

// A count above what "%u" can show is shown in full.
TEST(Split, PieceCountBeyond32BitsIsShownInFull)
{
    ScratchDir d;
    if (!makeSparse(d / "huge.bin", 5000000000LL))
        GTEST_SKIP() << "no room for a sparse file of 5 GB";
    VumResult r = vum(d, {"S:1B", "huge.bin"});
    EXPECT_EQ(r.status, 87);
    EXPECT_EQ(r.err, errorText("The number of file pieces is too large (5000000000)", false));
    EXPECT_EQ(listDir(d.path), std::vector<std::string>{"huge.bin"});
}

// Every unit with its multiplier: the pieces have exactly that size.
TEST(Split, UnitMultipliers)
{
    struct Case {
        std::string cmd;
        long long cbPiece;
    };
    const std::vector<Case> cases = {
        {"S:700000B", 700000},    {"S:700000b", 700000},   {"S:700K", 700000},     {"S:700k", 700000},
        {"S:700KB", 700000},      {"S:684Ki", 700416},     {"S:684KI", 700416},    {"S:684ki", 700416},
        {"S:1M", 1000000},        {"S:1m", 1000000},       {"S:1Mi", 1048576},     {"S:1mI", 1048576},
        {"S:1_000K", 1000000},    {"S:_7_00K", 700000},
    };
    const long long cbFile = 2500000;
    std::string src = patternBytes((size_t)cbFile, 5);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cmd);
        ScratchDir d;
        writeFile(d / "data.bin", src);
        VumResult r = vum(d, {c.cmd, "data.bin"});
        EXPECT_EQ(r.status, 0) << r.err;
        long long count = (cbFile + c.cbPiece - 1) / c.cbPiece;
        std::vector<long long> sizes((size_t)count, c.cbPiece);
        sizes.back() = cbFile - (count - 1) * c.cbPiece;
        std::vector<std::string> names = defaultNames((int)count);
        // A buffer of 1 MiB, trimmed to whole pieces when it holds more than one.
        long long cbBuffer = 1048576;
        if (cbBuffer > c.cbPiece)
            cbBuffer = cbBuffer / c.cbPiece * c.cbPiece;
        EXPECT_EQ(r.out, splitStream("data.bin", (unsigned long)cbBuffer, c.cbPiece, names));
        expectPieces(d, src, names, sizes);
    }
}

// The gigabyte units are planned on a sparse source; the split is stopped at
// its first piece (its directory is missing), so nothing is copied.
TEST(Split, GigabyteUnits)
{
    struct Case {
        std::string cmd;
        unsigned long cPieces;
        long long cbPiece;
    };
    const long long cbFile = 2100000000LL;
    for (const Case &c : std::vector<Case>{{"S:1G", 3, 1000000000LL}, {"S:1g", 3, 1000000000LL},
                                           {"S:1Gi", 2, 1073741824LL}, {"S:1gI", 2, 1073741824LL},
                                           {"S:2G", 2, 2000000000LL}}) {
        SCOPED_TRACE(c.cmd);
        ScratchDir d;
        if (!makeSparse(d / "big.bin", cbFile))
            GTEST_SKIP() << "no room for a sparse file of 2.1 GB";
        VumResult r = vum(d, {c.cmd, "big.bin", "/O:nodir\\", "/WN"});
        EXPECT_NE(r.status, 0);
        std::string head = msgOpening("big.bin") + msgAllocating(1048576) + msgSplitting("big.bin", c.cPieces, c.cbPiece) +
                           msgWriting(1, "nodir/pie00001.vum") + PRESS_ANY_KEY;
        EXPECT_EQ(r.out.substr(0, head.size()), head);
        EXPECT_EQ(r.out.substr(head.size()), splitFailed("big.bin", c.cPieces));
        EXPECT_EQ(listDir(d.path), std::vector<std::string>{"big.bin"});
    }
    ScratchDir d;
    ASSERT_TRUE(makeSparse(d / "big.bin", cbFile));
    VumResult r = vum(d, {"S:2Gi", "big.bin"});
    EXPECT_EQ(r.status, 87);
    EXPECT_EQ(r.err, errorText("nothing to do.\nfile piece size is larger than the size of the whole file", false));
}

// Pieces of n bytes are the same files that GNU split -b n makes.
TEST(Split, BytePiecesMatchGnuSplit)
{
    if (system("split --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no GNU split";
    std::string src = patternBytes(200000, 9);
    for (long long cb : {4096LL, 65535LL, 65536LL, 65537LL, 99999LL, 199999LL}) {
        SCOPED_TRACE(cb);
        ScratchDir d;
        writeFile(d / "data.bin", src);
        ASSERT_EQ(mkdir((d / "gnu").c_str(), 0755), 0);
        std::string cmd = strf("cd '%s/gnu' && split -b %lld ../data.bin x", d.path.c_str(), cb);
        ASSERT_EQ(system(cmd.c_str()), 0);
        VumResult r = vum(d, {strf("S:%lldB", cb), "data.bin"});
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> gnu = listDir(d / "gnu");
        std::vector<std::string> ours = defaultNames((int)gnu.size());
        EXPECT_EQ(listDir(d.path).size(), gnu.size() + 2);   // the pieces, data.bin and gnu
        for (size_t i = 0; i < gnu.size(); i++) {
            SCOPED_TRACE(gnu[i]);
            EXPECT_EQ(readFile(d / ours[i]), readFile(d / ("gnu/" + gnu[i])));
        }
    }
}

// The digit places are widened to the count, never narrowed.
TEST(Split, MaskWideningAndDefaults)
{
    struct Case {
        std::string opt;   // "" for no /O
        int count;
        std::string prefix;
        int cDigits;
        std::string suffix;
    };
    const std::vector<Case> cases = {
        {"", 123, "pie", 5, ".vum"},
        {"/O:part??.bin", 150, "part", 3, ".bin"},
        {"/O:part??.bin", 12, "part", 2, ".bin"},
        {"-o:x?????", 12, "x", 5, ""},
        {"/O???.dat", 3, "", 3, ".dat"},
        {"/O:chunk???", 3, "chunk", 3, ""},
        {"/O:???", 3, "", 3, ""},
        {"/O:C:part??.dat", 3, "C:part", 2, ".dat"},
        {"/O:p?", 10, "p", 2, ""},
        {"/O:p?", 9, "p", 1, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.opt + " " + std::to_string(c.count));
        ScratchDir d;
        std::string src = patternBytes((size_t)c.count, 4);
        writeFile(d / "data.bin", src);
        std::vector<std::string> args = {strf("S:%d", c.count), "data.bin"};
        if (!c.opt.empty())
            args.push_back(c.opt);
        VumResult r = vum(d, args);
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> names = maskNames(c.prefix, c.cDigits, c.suffix, c.count);
        EXPECT_EQ(r.out, splitStream("data.bin", (unsigned long)c.count, 1, names));
        expectPieces(d, src, names, std::vector<long long>((size_t)c.count, 1));
    }
}

// The directory part of /O: both separators, with and without a mask; the
// messages show the path as composed, with a backslash.
TEST(Split, OutputDirectory)
{
    struct Case {
        std::string opt;
        std::string dir;       // where the pieces land
        std::string shown;     // prefix of the names in the messages
        std::string mask;      // name of piece 1 inside dir
    };
    const std::vector<Case> cases = {
        {"/O:out\\", "out", "out/", "pie00001.vum"},
        {"/O:out/", "out", "out/", "pie00001.vum"},
        {"/O:out\\p??.x", "out", "out/", "p01.x"},
        {"/O:out/sub/p??.x", "out/sub", "out/sub/", "p01.x"},
        {"/O:out\\sub\\p??.x", "out/sub", "out\\sub/", "p01.x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.opt);
        ScratchDir d;
        writeFile(d / "data.bin", "0123456789");
        mkdir((d / "out").c_str(), 0755);
        mkdir((d / "out/sub").c_str(), 0755);
        VumResult r = vum(d, {"S:2", "data.bin", c.opt});
        EXPECT_EQ(r.status, 0) << r.err;
        std::string second = c.mask;
        second[second.find('1')] = '2';
        EXPECT_EQ(r.out, splitStream("data.bin", 10, 5, {c.shown + c.mask, c.shown + second}));
        EXPECT_EQ(readFile(d / (c.dir + "/" + c.mask)), "01234");
        EXPECT_EQ(readFile(d / (c.dir + "/" + second)), "56789");
    }
}

// A piece that cannot be created stops the split with the failure verdict.
TEST(Split, MissingOutputDirectoryStopsAtTheFirstPiece)
{
    ScratchDir d;
    writeFile(d / "data.bin", "0123456789");
    VumResult r = vum(d, {"S:2", "data.bin", "/O:nodir\\"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, openFailed("nodir/pie00001.vum", 3));
    EXPECT_EQ(r.out, msgOpening("data.bin") + msgAllocating(10) + msgSplitting("data.bin", 2, 5) +
                         msgWriting(1, "nodir/pie00001.vum") + splitFailed("data.bin", 2));
    EXPECT_EQ(listDir(d.path), std::vector<std::string>{"data.bin"});
}

// Existing pieces are replaced, a longer one cut to its new size.
TEST(Split, ExistingPiecesAreReplaced)
{
    ScratchDir d;
    writeFile(d / "data.bin", "0123456789");
    writeFile(d / "pie00001.vum", std::string(5000, 'x'));
    writeFile(d / "pie00002.vum", "y");
    VumResult r = vum(d, {"S:2", "data.bin"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(d / "pie00001.vum"), "01234");
    EXPECT_EQ(readFile(d / "pie00002.vum"), "56789");
}

// A piece that would be the source itself cannot be opened for writing while
// the source is open for reading; the source stays intact.
// Refused before the job starts, by identity: no piece is written.
TEST(Split, PieceThatIsItsOwnSourceIsRefusedBeforeAnythingIsWritten)
{
    ScratchDir d;
    writeFile(d / "pie00001.vum", "0123456789");
    VumResult r = vum(d, {"S:2", "pie00001.vum"});
    EXPECT_EQ(r.status, 87);
    EXPECT_EQ(r.err, "Error: the file piece 1:\npie00001.vum\nis the file to be splitted:\n"
                     "pie00001.vum\nNo split operation is possible.\n");
    EXPECT_EQ(r.out, msgOpening("pie00001.vum"));
    EXPECT_EQ(readFile(d / "pie00001.vum"), "0123456789");
    EXPECT_EQ(listDir(d.path), std::vector<std::string>{"pie00001.vum"});
}

// The buffer: 64 KiB for /B:0, trimmed to the whole file or to whole pieces.
TEST(Split, BufferSize)
{
    struct Case {
        long long cbFile;
        std::string cmd;
        std::string opt;
        unsigned long cbBuffer;
    };
    const std::vector<Case> cases = {
        {200000, "S:100K", "/B:0", 65536},
        {200000, "S:10K", "/B:0", 60000},
        {300000, "S:2", "", 300000},
        {3000000, "S:300K", "", 900000},
        {3000000, "S:2", "", 1048576},
        {3000000, "S:3", "/B:2", 2000000},
        {3000000, "S:3", "/B2", 2000000},
        {3000000, "S:2", "/B:1_6x", 3000000},
        {3000000, "S:2", "/B:5000", 3000000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cmd + " " + c.opt);
        ScratchDir d;
        std::string src = patternBytes((size_t)c.cbFile, 6);
        writeFile(d / "data.bin", src);
        std::vector<std::string> args = {c.cmd, "data.bin"};
        if (!c.opt.empty())
            args.push_back(c.opt);
        VumResult r = vum(d, args);
        EXPECT_EQ(r.status, 0) << r.err;
        std::string head = msgOpening("data.bin") + msgAllocating(c.cbBuffer);
        EXPECT_EQ(r.out.substr(0, head.size()), head);
        EXPECT_EQ(readAll(d, defaultNames((int)listDir(d.path).size() - 1)), src);
    }
}

// /W without a console: the key prompt before each piece, and no wait.
TEST(Split, ConfirmShowsTheKeyPromptBeforeEachPiece)
{
    for (const char *opt : {"/W", "/W:1", "/W:1x", "/Wn", "/W:no"}) {
        SCOPED_TRACE(opt);
        ScratchDir d;
        writeFile(d / "data.bin", "0123456789");
        VumResult r = vum(d, {"S:3", "data.bin", opt});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, splitStream("data.bin", 10, 4, defaultNames(3), true));
        expectPieces(d, "0123456789", defaultNames(3), {4, 4, 2});
    }
}

// The progress bar has no place without a console: the stream is unchanged.
TEST(Split, ProgressWithoutConsoleChangesNothing)
{
    ScratchDir d;
    writeFile(d / "data.bin", patternBytes(70000));
    VumResult r = vum(d, {"S:3", "data.bin", "/P", "/B:0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, splitStream("data.bin", 46668, 23334, defaultNames(3)));
}

// A source larger than the free room (sparse, so it costs nothing): the
// question before the job, answered T without a console, or the report under
// /U, both end with code 112 before anything is written.
TEST(Split, NotEnoughRoomForAllPieces)
{
    const long long cbFile = 8LL << 40;
    ScratchDir d;
    if (freeBytes(d.path) >= cbFile || !makeSparse(d / "huge.bin", cbFile))
        GTEST_SKIP() << "the disk has room for 8 TiB, or cannot hold a sparse file of that size";
    VumResult r = vum(d, {"S:2", "huge.bin", "/C"});
    EXPECT_EQ(r.status, 112);
    EXPECT_TRUE(questionIs(r.err, QUESTION_SPACE_RT)) << r.err;
    EXPECT_EQ(r.out, msgOpening("huge.bin"));

    VumResult u = vum(d, {"S:2", "huge.bin", "/U", "/L"});
    EXPECT_EQ(u.status, 112);
    EXPECT_EQ(u.err, errorText("not enough disk space for the required operation", false));
    EXPECT_EQ(readFile(d / "vum.log"), u.out + u.err + "\n");

    // Without the check up front, the check before the first piece asks.
    VumResult w = vum(d, {"S:2", "huge.bin", "/WN"});
    EXPECT_EQ(w.status, 112);
    EXPECT_TRUE(questionIs(w.err, QUESTION_SPACE_RT)) << w.err;
    EXPECT_EQ(w.out, msgOpening("huge.bin") + msgAllocating(1048576) + msgSplitting("huge.bin", 2, cbFile / 2) +
                         msgWriting(1, "pie00001.vum") + PRESS_ANY_KEY + splitFailed("huge.bin", 2));
    EXPECT_EQ(listDir(d.path), (std::vector<std::string>{"huge.bin", "join.cmd", "vum.log"}));
}

// A piece path is composed in 260 bytes: one of 259 characters is written,
// one of 260 is refused before any file (the batch file included) is written.
TEST(Split, PiecePathLimit)
{
    ScratchDir d;
    writeFile(d / "data.bin", "0123456789");
    std::string dir = std::string(200, 'd');
    ASSERT_EQ(mkdir((d / dir).c_str(), 0755), 0);
    // dir + "\" + name + two digits: 200 + 1 + 56 + 2 = 259 characters.
    std::string name = std::string(56, 'n');
    VumResult ok = vum(d, {"S:2", "data.bin", "/O:" + dir + "\\" + name + "??"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(readFile(d / (dir + "/" + name + "01")), "01234");
    EXPECT_EQ(readFile(d / (dir + "/" + name + "02")), "56789");

    ScratchDir e;
    writeFile(e / "data.bin", "0123456789");
    ASSERT_EQ(mkdir((e / dir).c_str(), 0755), 0);
    VumResult r = vum(e, {"S:2", "data.bin", "/C", "/O:" + dir + "\\" + name + "n??"});
    EXPECT_EQ(r.status, 87);
    EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << r.err;
    EXPECT_EQ(r.out.find("Splitting"), std::string::npos);
    EXPECT_EQ(listDir(e.path), (std::vector<std::string>{"data.bin", dir}));
    EXPECT_EQ(listDir(e / dir), std::vector<std::string>{});
}

} // namespace
