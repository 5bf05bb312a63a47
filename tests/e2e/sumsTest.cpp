// SHA-256 sums with the pieces (/K): the split's sums file as sha256sum
// writes and checks it, the join that checks every piece and the whole file
// and stops at the first damaged one, the sums files it refuses before it
// creates anything, and /K together with the other options.
#include "e2eCommon.h"

#include <gtest/gtest.h>

#include "sys/sha256.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <csignal>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const size_t CB_DATA = 250000;   // three pieces of 100000, 100000 and 50000 bytes
const std::vector<std::string> PIECES = {"pie00001.vum", "pie00002.vum", "pie00003.vum"};

// What a shell command prints, and its exit status.
struct Shell {
    int status;
    std::string out;
};

Shell shell(const std::string &command)
{
    Shell s{-1, ""};
    FILE *pf = popen(command.c_str(), "r");
    if (!pf)
        return s;
    char ach[4096];
    size_t cb;
    while ((cb = fread(ach, 1, sizeof ach, pf)) > 0)
        s.out.append(ach, cb);
    int st = pclose(pf);
    s.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return s;
}

// sha256sum's own line for a file, under the name given.
std::string sumLine(const std::string &path, const std::string &name)
{
    Shell s = shell("sha256sum < '" + path + "'");
    EXPECT_EQ(0, s.status);
    return s.out.substr(0, 64) + "  " + name + "\n";
}

std::string hexOf(const std::string &path)
{
    return sumLine(path, "").substr(0, 64);
}

// The sums file a split of data.bin into PIECES writes, the pieces seen
// from the sums file's directory through dirSeen.
std::string expectedSums(const ScratchDir &d, const std::string &piecesDir, const std::string &dirSeen)
{
    std::string text;
    for (const std::string &p : PIECES)
        text += sumLine(d / (piecesDir + p), dirSeen + p);
    return text + sumLine(d / "data.bin", "data.bin");
}

Shell checkWithSha256sum(const ScratchDir &d, const std::string &dir, const std::string &sums,
                         bool fIgnoreMissing)
{
    return shell("cd '" + d / dir + "' && sha256sum -c " + (fIgnoreMissing ? "--ignore-missing " : "") +
                 sums + " 2>&1");
}

std::string okLines(const std::string &prefix, bool fWhole)
{
    std::string s;
    for (const std::string &p : PIECES)
        s += prefix + p + ": OK\n";
    return fWhole ? s + "data.bin: OK\n" : s;
}

// Splits CB_DATA bytes of data.bin in d with /K and the further options.
void splitWithSums(const ScratchDir &d, const std::vector<std::string> &options)
{
    writeFile(d / "data.bin", patternBytes(CB_DATA, 3));
    std::vector<std::string> args = {"S:100000B", "data.bin", "/K"};
    args.insert(args.end(), options.begin(), options.end());
    VumResult r = vum(d, args);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.err, "");
}

// The text with every CR taken out: the line ends of reports compared
// whichever they are.
std::string noCr(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

void flipByte(const std::string &path, long long ib)
{
    std::string bytes = readFile(path);
    bytes[(size_t)ib] ^= 0x20;
    writeFile(path, bytes);
}

std::string mismatchText(const std::string &what, const std::string &name, const std::string &sum,
                     const std::string &listed)
{
    return errorText("the SHA-256 sum of " + what + " differs from the sums file:\n" + name +
                         "\nsum:    " + sum + "\nlisted: " + listed,
                     false);
}

TEST(Sums, SplitWritesWhatSha256sumAcceptsAndTheJoinChecksIt)
{
    for (const char *pszWay : {"copy", "buffer"}) {
        SCOPED_TRACE(pszWay);
        ScratchDir d;
        writeFile(d / "data.bin", patternBytes(CB_DATA, 3));
        // /V makes the buffer loop run; its trace is looked at below.
        std::vector<std::string> args = {"S:100000B", "data.bin", "/K"};
        if (std::string(pszWay) == "buffer")
            args.push_back("/V");
        VumResult r = vum(d, args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        if (std::string(pszWay) == "copy") {
            EXPECT_EQ(r.out, splitStream("data.bin", 250000, 100000, PIECES));
        }
        EXPECT_EQ(readFile(d / "vum.sha256"), expectedSums(d, "", ""));
        Shell s = checkWithSha256sum(d, "", "vum.sha256", false);
        EXPECT_EQ(s.status, 0);
        EXPECT_EQ(s.out, okLines("", true));

        std::vector<std::string> join = {"J:joined.bin", "/I:3:pie?????.vum", "/K"};
        if (std::string(pszWay) == "buffer")
            join.push_back("/V");
        r = vum(d, join);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        if (std::string(pszWay) == "copy") {
            EXPECT_EQ(r.out, joinStream("joined.bin", 250000, 100000, PIECES));
        }
        EXPECT_EQ(readFile(d / "joined.bin"), readFile(d / "data.bin"));
    }
}

// One changed byte in piece 2 stops the join, with both sums named and the
// data error's code. The copy does not wait for a piece's sum at its end:
// piece 3 may have been read when the sum of piece 2 is compared.
TEST(Sums, DamagedPieceStopsTheJoin)
{
    for (const char *pszWay : {"copy", "/V", "/B:0"}) {
        SCOPED_TRACE(pszWay);
        ScratchDir d;
        splitWithSums(d, {});
        std::string listed = hexOf(d / "pie00002.vum");
        flipByte(d / "pie00002.vum", 77777);
        std::string sum = hexOf(d / "pie00002.vum");
        std::vector<std::string> args = {"J:data.bin", "/I:3:pie?????.vum", "/K"};
        if (std::string(pszWay) != "copy")
            args.push_back(pszWay);
        writeFile(d / "data.bin", "");   // the join's own output
        VumResult r = vum(d, args);
        EXPECT_EQ(r.status, 23);
        EXPECT_EQ(r.err, mismatchText("the file piece 2", "pie00002.vum", sum, listed));
        std::string problem;
        std::string out = maskHandles(r.out, &problem);
        EXPECT_EQ(problem, "");
        EXPECT_NE(out.find(msgReading(2, "pie00002.vum")), std::string::npos);
        EXPECT_EQ(r.out.substr(r.out.size() - joinFailed("data.bin", 3).size()), joinFailed("data.bin", 3));
        if (std::string(pszWay) == "copy") {
            std::string head = msgCalculating("data.bin", 3) + msgChecking(PIECES[0]) + msgChecking(PIECES[1]) +
                               msgChecking(PIECES[2]) + msgAllocating(250000) +
                               msgJoining(3, 100000, "data.bin") + msgReading(1, PIECES[0]) +
                               msgReading(2, PIECES[1]);
            EXPECT_TRUE(r.out == head + joinFailed("data.bin", 3) ||
                        r.out == head + msgReading(3, PIECES[2]) + joinFailed("data.bin", 3))
                << r.out;
        }
    }
}

// The sums file is read before anything is created: a missing, empty or
// malformed one, one without the whole file's line, or one that lists
// another set of pieces (one short, one more, another order, a piece not
// listed) is refused with the whole file left as it was, under any name it
// is joined to. A whole file that differs though every piece matches is
// found at the end.
TEST(Sums, SumsFilesTheJoinRefuses)
{
    ScratchDir d;
    splitWithSums(d, {});
    const std::string sums = readFile(d / "vum.sha256");
    const std::string line2 = sumLine(d / "pie00002.vum", "pie00002.vum");
    const std::string wholeLine = sumLine(d / "data.bin", "data.bin");
    const std::string wholeSum = hexOf(d / "data.bin");
    const std::string otherSum = hexOf(d / "pie00001.vum");
    const std::string refused = "the sums file:\nvum.sha256\n";
    struct Case {
        const char *pszWhat;
        bool fWrite;          // write `text` as the sums file (else: none)
        std::string text;
        std::vector<std::string> pieces;   // listed on the command line; empty: the mask of 3
        int status;
        std::string err;
        bool fCreated;        // data.bin is written
    };
    std::string noLine2 = sums;
    noLine2.erase(noLine2.find(line2), line2.size());
    std::string noWhole = sums.substr(0, sums.size() - wholeLine.size());
    std::string otherWhole = noWhole + otherSum + "  data.bin\n";
    const std::string notPiece2 = "the file piece 2:\npie00002.vum\n";
    const std::vector<Case> cases = {
        {"missing", false, "", {}, 2, openFailed("vum.sha256", 2), false},
        {"empty", true, "", {}, 13, errorText(refused + "is empty", false), false},
        {"cut in a line", true, sums.substr(0, sums.size() - 40), {}, 13,
         errorText(refused + "is not in the sha256sum format: line 4 is no \"<64 hex digits>  <name>\"", false),
         false},
        {"not a sums file", true, "pie00001.vum\npie00002.vum\n", {}, 13,
         errorText(refused + "is not in the sha256sum format: line 1 is no \"<64 hex digits>  <name>\"", false),
         false},
        {"a piece not listed", true, noLine2, {}, 87,
         errorText(notPiece2 + "is not listed in the sums file:\nvum.sha256\nwhich lists as piece 2:\n"
                   "pie00003.vum", false),
         false},
        {"no line of the whole file", true, noWhole, {}, 13,
         errorText(refused + "has no line for the whole file after the lines of its 3 file pieces", false), false},
        {"one piece short", true, sums, {"pie00001.vum", "pie00002.vum"}, 87,
         errorText(refused + "lists 3 file pieces, 2 are to be joined: missing is piece 3:\npie00003.vum", false),
         false},
        {"one piece more", true, sums, {"pie00001.vum", "pie00002.vum", "pie00003.vum", "pie00003.vum"}, 87,
         errorText("the file piece 4:\npie00003.vum\nis one more than the sums file:\nvum.sha256\n"
                   "lists (3 file pieces)", false),
         false},
        {"another order", true, sums, {"pie00001.vum", "pie00003.vum", "pie00002.vum"}, 87,
         errorText("the file piece 2:\npie00003.vum\nis piece 3 in the sums file:\nvum.sha256\n"
                   "which lists as piece 2:\npie00002.vum", false),
         false},
        {"the whole file differs", true, otherWhole, {"pie00001.vum", "pie00002.vum", "pie00003.vum"}, 23,
         mismatchText("the joined file", "data.bin", wholeSum, otherSum), true},
    };
    for (const Case &c : cases) {
        for (const char *pszJoined : {"data.bin", "other.bin", ""}) {
            SCOPED_TRACE(std::string(c.pszWhat) + " as " + pszJoined);
            std::string joined = *pszJoined ? pszJoined : "wholefil.vum";
            if (c.fCreated && joined != "data.bin")
                continue;   // the report names the file
            if (c.fWrite)
                writeFile(d / "vum.sha256", c.text);
            else
                std::remove((d / "vum.sha256").c_str());
            writeFile(d / joined, "before");
            std::vector<std::string> args = {std::string("J:") + pszJoined, "/K"};
            if (c.pieces.empty())
                args.push_back("/I:3:pie?????.vum");
            args.insert(args.end(), c.pieces.begin(), c.pieces.end());
            VumResult r = vum(d, args);
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(noCr(r.err), noCr(c.err));
            if (c.fCreated) {
                EXPECT_EQ(readFile(d / joined), patternBytes(CB_DATA, 3));
                EXPECT_EQ(r.out.substr(r.out.size() - joinFailed(joined, 3).size()), joinFailed(joined, 3));
            } else {
                EXPECT_EQ(readFile(d / joined), "before");
                EXPECT_EQ(r.out, "");
            }
            std::remove((d / joined).c_str());
        }
    }
}

// The reproductions: a split into 4, joined with one piece short, or with
// two pieces swapped, under another name: refused, nothing created.
TEST(Sums, AJoinOfAnotherSetIsRefusedUnderAnyName)
{
    ScratchDir d;
    writeFile(d / "big.iso", patternBytes(4000, 9));
    VumResult r = vum(d, {"S:4", "big.iso", "/K"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = vum(d, {"J:whole.iso", "/I:3:pie?????.vum", "/K"});
    EXPECT_EQ(r.status, 87);
    EXPECT_NE(noCr(r.err).find("missing is piece 4:\npie00004.vum"), std::string::npos) << r.err;
    EXPECT_FALSE(fileExists(d / "whole.iso"));
    r = vum(d, {"J:big2.iso", "pie00002.vum", "pie00001.vum", "pie00003.vum", "pie00004.vum", "/K"});
    EXPECT_EQ(r.status, 87);
    EXPECT_NE(r.err.find("is piece 2 in the sums file"), std::string::npos) << r.err;
    EXPECT_FALSE(fileExists(d / "big2.iso"));
    r = vum(d, {"J:big2.iso", "pie00001.vum", "pie00002.vum", "pie00003.vum", "pie00004.vum", "/K"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(d / "big2.iso"), readFile(d / "big.iso"));
}

// The sums file is neither the source nor a piece of a split, nor the file
// a join creates: each would be replaced by the other. The files are told
// by what they are, not by how they are named.
TEST(Sums, SumsFileIsNoOtherFileOfTheJob)
{
    ScratchDir d;
    writeFile(d / "data.bin", patternBytes(1000));
    std::filesystem::create_directory(d / "out");
    VumResult r = vum(d, {"S:2", "data.bin", "/K:data.bin"});
    EXPECT_EQ(r.status, 87);
    EXPECT_EQ(r.err, errorText("the sums file:\ndata.bin\nis the file to be splitted:\ndata.bin\n"
                               "No split operation is possible", false));
    r = vum(d, {"S:2", "data.bin", "/K:pie2.x", "/O:pie?.x"});
    EXPECT_EQ(r.status, 87);
    EXPECT_EQ(r.err, errorText("the sums file:\npie2.x\nis the file piece 2:\npie2.x\n"
                               "No split operation is possible", false));
    r = vum(d, {"S:2", "data.bin", "/K:./pie00001.vum"});
    EXPECT_EQ(r.status, 87);
    EXPECT_EQ(r.err, errorText("the sums file:\n./pie00001.vum\nis the file piece 1:\npie00001.vum\n"
                               "No split operation is possible", false));
    r = vum(d, {"S:2", "data.bin", "/K:out\\j.cmd", "/C:out/j.cmd"});
    EXPECT_EQ(r.status, 87);
    EXPECT_EQ(r.err, errorText("the sums file:\nout\\j.cmd\nis the batch file:\nout/j.cmd\n"
                               "No split operation is possible", false));
    EXPECT_EQ(listDir(d.path), (std::vector<std::string>{"data.bin", "out"}));

    // A link to a piece not yet written would make the piece: it is the
    // piece's name that is compared.
    std::filesystem::create_symlink("pie00002.vum", d / "lnk");
    r = vum(d, {"S:2", "data.bin", "/K:lnk"});
    EXPECT_EQ(r.status, 87);
    EXPECT_EQ(r.err, errorText("the sums file:\nlnk\nis the file piece 2:\npie00002.vum\n"
                               "No split operation is possible", false));
    EXPECT_FALSE(fileExists(d / "pie00002.vum"));
    std::filesystem::remove(d / "lnk");

    r = vum(d, {"S:2", "data.bin", "/K"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string sums = readFile(d / "vum.sha256");
    r = vum(d, {"J:vum.sha256", "pie00001.vum", "pie00002.vum", "/K"});
    EXPECT_EQ(r.status, 87);
    EXPECT_EQ(r.err, errorText("the file to be created:\nvum.sha256\nis the sums file:\nvum.sha256\n"
                               "No join operation is possible", false));
    EXPECT_EQ(readFile(d / "vum.sha256"), sums);
}

// A log named like the join's sums file would replace it before it is read.
TEST(Sums, TheLogIsNoSumsFileOfAJoin)
{
    ScratchDir d;
    writeFile(d / "data.bin", patternBytes(1000));
    VumResult r = vum(d, {"S:2", "data.bin", "/K:s.sha256"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string sums = readFile(d / "s.sha256");
    r = vum(d, {"J:out.bin", "pie00001.vum", "pie00002.vum", "/K:s.sha256", "/L:s.sha256"});
    EXPECT_EQ(r.status, 87);
    EXPECT_EQ(r.err, errorText("the log file:\ns.sha256\nis the sums file:\ns.sha256\n"
                               "No join operation is possible", false));
    EXPECT_EQ(readFile(d / "s.sha256"), sums);
    EXPECT_FALSE(fileExists(d / "out.bin"));
}

// Where the sums file goes and how it names the pieces, with /O and a
// named sums file; where the join looks for it with /I, /D and /F.
TEST(Sums, DirectoriesOfPiecesAndSums)
{
    struct Case {
        const char *pszWhat;
        std::vector<std::string> splitOptions;
        std::string sumsPath;     // where the file lands
        std::string sumsDir;      // its directory, for sha256sum -c
        std::string piecesDir;    // where the pieces land
        std::string seen;         // the pieces' directory as the sums name it
        std::vector<std::string> joinArgs;
    };
    const std::vector<Case> cases = {
        {"/O directory", {"/O:out\\"}, "out/vum.sha256", "out", "out/", "", {"/I:3:out\\pie?????.vum", "/K"}},
        {"/O directory, /D", {"/O:out/"}, "out/vum.sha256", "out", "out/", "",
         {"pie00001.vum", "pie00002.vum", "pie00003.vum", "/D:out", "/K"}},
        {"named in another directory", {"/O:out\\", "/K:sums\\all.sha256"}, "sums/all.sha256", "sums", "out/",
         "../out/", {"/I:3:out/pie?????.vum", "/K:sums/all.sha256"}},
        {"named above the pieces", {"/O:out/deep\\", "-k:top.sha256"}, "top.sha256", "", "out/deep/",
         "out/deep/", {"/F:list.txt", "/D:out\\deep", "/Ktop.sha256"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pszWhat);
        ScratchDir d;
        mkdir((d / "out").c_str(), 0755);
        mkdir((d / "out/deep").c_str(), 0755);
        mkdir((d / "sums").c_str(), 0755);
        std::vector<std::string> options = c.splitOptions;
        if (options.size() == 1)
            options.insert(options.begin(), "/K");
        writeFile(d / "data.bin", patternBytes(CB_DATA, 3));
        std::vector<std::string> args = {"S:100000B", "data.bin"};
        args.insert(args.end(), options.begin(), options.end());
        VumResult r = vum(d, args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readFile(d / c.sumsPath), expectedSums(d, c.piecesDir, c.seen));
        // The whole file's line names data.bin beside the sums file, where a
        // join puts it; until then sha256sum checks the pieces alone.
        std::string sumsName = c.sumsPath.substr(c.sumsPath.rfind('/') + 1);
        Shell s = checkWithSha256sum(d, c.sumsDir, sumsName, c.sumsDir != "");
        EXPECT_EQ(s.status, 0) << s.out;
        EXPECT_EQ(s.out, okLines(c.seen, c.sumsDir == ""));

        writeFile(d / "list.txt", "pie00001.vum\npie00002.vum\npie00003.vum\n");
        flipByte(d / (c.piecesDir + "pie00003.vum"), 0);
        std::vector<std::string> join = {"J:data.bin"};
        join.insert(join.end(), c.joinArgs.begin(), c.joinArgs.end());
        r = vum(d, join);
        EXPECT_EQ(r.status, 23);
        EXPECT_NE(r.err.find("the SHA-256 sum of the file piece 3 differs"), std::string::npos) << r.err;
        flipByte(d / (c.piecesDir + "pie00003.vum"), 0);
        r = vum(d, join);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(readFile(d / "data.bin"), patternBytes(CB_DATA, 3));
    }
}

// /W: a key before each piece, the sums file after the last one; /V: the
// sums file's open, write and close in the trace, and its open, read and
// close before the join's first piece.
TEST(Sums, WithConfirmAndTrace)
{
    ScratchDir d;
    writeFile(d / "data.bin", patternBytes(CB_DATA, 3));
    VumResult r = vum(d, {"S:100000B", "data.bin", "/K", "/W"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, splitStream("data.bin", 250000, 100000, PIECES, true));
    EXPECT_EQ(readFile(d / "vum.sha256"), expectedSums(d, "", ""));
    r = vum(d, {"J:joined.bin", "/I:3:pie?????.vum", "/K", "/W"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(d / "joined.bin"), readFile(d / "data.bin"));

    const size_t cbSums = readFile(d / "vum.sha256").size();
    r = vum(d, {"S:100000B", "data.bin", "/K", "/V"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string problem;
    std::string out = maskHandles(r.out, &problem);
    EXPECT_EQ(problem, "");
    const std::string tail = strf("File close: hf:#\n"
                                  "File open:\nvum.sha256\nhandle:# - rc:0\n"
                                  "File write: hf:# - cbWrite:%zu - cbWriteDone:%zu - rc:0\n"
                                  "File close: hf:#\n"
                                  "File close: hf:#\n",
                                  cbSums, cbSums) + splitSucceeded("data.bin", 3);
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);

    r = vum(d, {"J:joined.bin", "/I:3:pie?????.vum", "/K", "/V"});
    ASSERT_EQ(r.status, 0) << r.err;
    out = maskHandles(r.out, &problem);
    EXPECT_EQ(problem, "");
    const std::string head = strf("File open:\nvum.sha256\nhandle:# - rc:0\n"
                                  "File read: hf:# - cbRead:%zu - cbReadDone:%zu - rc:0\n"
                                  "File close: hf:#\n",
                                  cbSums, cbSums) + msgCalculating("joined.bin", 3);
    EXPECT_EQ(out.substr(0, head.size()), head);
}

// The batch file passes /K on, naming the sums file the split writes.
TEST(Sums, BatchFileJoinsWithTheSums)
{
    struct Case {
        std::vector<std::string> options;
        std::string lastLine;
    };
    const std::vector<Case> cases = {
        {{"/K", "/C"}, "vum J:data.bin /I:3:pie?????.vum /K:vum.sha256 "},
        {{"/K", "/C", "/O:out\\"}, "vum J:data.bin /I:3:out\\pie?????.vum /K:out/vum.sha256 "},
        {{"/K:my sums", "/C"}, "vum J:data.bin /I:3:pie?????.vum \"/K:my sums\" "},
        {{"/C"}, "vum J:data.bin /I:3:pie?????.vum "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lastLine);
        ScratchDir d;
        mkdir((d / "out").c_str(), 0755);
        writeFile(d / "data.bin", patternBytes(CB_DATA, 3));
        std::vector<std::string> args = {"S:100000B", "data.bin"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        VumResult r = vum(d, args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readFile(d / "join.cmd"), "rem file created by vum.exe\n@echo off\n" + c.lastLine);
    }
}

// The shell script passes /K on too, the sums file named from the script's
// directory, where it runs.
TEST(Sums, ShellScriptJoinsWithTheSums)
{
    ScratchDir d;
    mkdir((d / "out").c_str(), 0755);
    mkdir((d / "sums").c_str(), 0755);
    writeFile(d / "data.bin", patternBytes(CB_DATA, 3));
    VumResult r = vum(d, {"S:100000B", "data.bin", "/O:out/", "/C:out/j.sh", "/K"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string script = readFile(d / "out/j.sh");
    EXPECT_NE(script.find("\nsumsdir=''\nsums='vum.sha256'\n"), std::string::npos) << script;
    EXPECT_NE(script.find("exec vum \"J:$whole\" \"/I:$count:$first?????$last\" \"/K:$sumsdir$sums\"\n"),
              std::string::npos);
    r = vum(d, {"S:100000B", "data.bin", "/O:out/", "/C:out/j.sh", "/K:sums\\s.sha256"});
    ASSERT_EQ(r.status, 0) << r.err;
    script = readFile(d / "out/j.sh");
    EXPECT_NE(script.find("\nsumsdir='../sums/'\nsums='s.sha256'\n"), std::string::npos) << script;
}

// A join into another name checks every piece; the whole file is not listed.
TEST(Sums, JoinUnderAnotherNameChecksThePieces)
{
    ScratchDir d;
    splitWithSums(d, {});
    VumResult r = vum(d, {"J:other.bin", "/K", "/I:3:pie?????.vum"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(d / "other.bin"), readFile(d / "data.bin"));
    flipByte(d / "pie00001.vum", 99999);
    r = vum(d, {"J:other.bin", "/K", "/I:3:pie?????.vum"});
    EXPECT_EQ(r.status, 23);
    EXPECT_NE(r.err.find("file piece 1 differs"), std::string::npos) << r.err;
}

// Whether the binary at path names a program interpreter: a dynamically
// linked one.
bool hasInterpreter(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    Elf64_Ehdr eh{};
    if (!f.read(reinterpret_cast<char *>(&eh), sizeof eh) || memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0)
        return true;
    for (int i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr ph{};
        f.seekg((std::streamoff)(eh.e_phoff + (Elf64_Off)i * eh.e_phentsize));
        if (!f.read(reinterpret_cast<char *>(&ph), sizeof ph))
            return true;
        if (ph.p_type == PT_INTERP)
            return true;
    }
    return false;
}

// The static binary needs no shared library, for the sums neither: with
// every directory of shared libraries hidden from it by a private mount, a
// split and a join with /K and without it give the same pieces, sums and
// file as anywhere.
TEST(Sums, TheStaticBinaryComputesSumsWithNoSharedLibraryThere)
{
    if (hasInterpreter(VUM_BINARY))
        GTEST_SKIP() << "a dynamically linked build";
    if (geteuid() != 0 || access("/usr/bin/unshare", X_OK) != 0)
        GTEST_SKIP() << "needs root and unshare";
    ScratchDir d;
    writeFile(d / "data.bin", patternBytes(CB_DATA, 5));
    std::filesystem::create_directory(d / "k");
    std::filesystem::create_directory(d / "plain");
    // The private mount hides the directory of the system's loader, where
    // the C library and libcrypto are; a dynamically linked program (true)
    // then cannot start.
    const std::string hide = "lib=$(dirname \"$(readlink -f /lib64/ld-linux-x86-64.so.2)\") &&"
                             " mount -t tmpfs none \"$lib\" || exit 125;"
                             " ! /bin/true 2>/dev/null || exit 126; exec \"$@\"";
    const std::vector<std::vector<std::string>> aJobs = {
        {"S:100000B", "data.bin", "/O:k/", "/K"},
        {"S:100000B", "data.bin", "/O:plain/"},
        {"J:k/joined.bin", "/K:k/vum.sha256"},
        {"J:plain/joined.bin", "/I:3:plain/pie?????.vum"},
    };
    for (const std::vector<std::string> &job : aJobs) {
        SCOPED_TRACE(job[0] + " " + job.back());
        VumRun r;
        r.binary = "/usr/bin/unshare";
        r.args = {"--mount", "--propagation", "private", "sh", "-c", hide, "sh", VUM_BINARY};
        r.args.insert(r.args.end(), job.begin(), job.end());
        r.cwd = d.path;
        VumResult res = runVum(r);
        if (res.status == 125)
            GTEST_SKIP() << "no private mount here: " << res.err;
        ASSERT_NE(res.status, 126) << "the shared libraries were not hidden";
        ASSERT_EQ(res.status, 0) << res.err;
    }
    EXPECT_EQ(readFile(d / "k/vum.sha256"), expectedSums(d, "k/", ""));
    for (const std::string &p : PIECES)
        EXPECT_EQ(readFile(d / ("k/" + p)), readFile(d / ("plain/" + p))) << p;
    EXPECT_EQ(readFile(d / "k/joined.bin"), readFile(d / "data.bin"));
    EXPECT_EQ(readFile(d / "plain/joined.bin"), readFile(d / "data.bin"));
}

// A whole file's line that would name a piece's line (the source named like
// a piece, both beside the sums file) is refused before anything is
// written, both files named.
TEST(Sums, TheWholeFileAndAPieceCannotShareALine)
{
    ScratchDir d;
    writeFile(d / "big1.iso", patternBytes(3000, 4));
    std::filesystem::create_directory(d / "o");
    VumResult r = vum(d, {"S:3", "big1.iso", "/O:o/big?.iso", "/K"});
    EXPECT_EQ(r.status, 87);
    EXPECT_EQ(noCr(r.err), noCr(errorText("the file to be splitted:\nbig1.iso\nand the file piece 1:\n"
                                          "o/big1.iso\nwould have one name in the sums file:\no/vum.sha256\n"
                                          "No split operation is possible", false)));
    EXPECT_EQ(listDir(d / "o"), std::vector<std::string>{});
    // With the sums file elsewhere the pieces' lines name their directory.
    r = vum(d, {"S:3", "big1.iso", "/O:o/big?.iso", "/K:all.sha256"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(d / "all.sha256"),
              sumLine(d / "o/big1.iso", "o/big1.iso") + sumLine(d / "o/big2.iso", "o/big2.iso") +
                  sumLine(d / "o/big3.iso", "o/big3.iso") + sumLine(d / "big1.iso", "big1.iso"));
}

// With /K and no pieces named, the pieces are the sums file's, from its
// directory, and a J without a name makes the whole file beside it; J:name
// and /D still name the file and the pieces' directory. A file of the name
// the sums file gives is never replaced by it.
TEST(Sums, AJoinFromTheSumsFileAlone)
{
    ScratchDir d;
    std::filesystem::create_directory(d / "usb");
    std::filesystem::create_directory(d / "copy");
    writeFile(d / "data.bin", patternBytes(CB_DATA, 3));
    VumResult r = vum(d, {"S:100000B", "data.bin", "/O:usb/", "/K"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string &p : PIECES)
        std::filesystem::copy_file(d / ("usb/" + p), d / ("copy/" + p));

    r = vum(d, {"J", "/K:usb/vum.sha256"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(d / "usb/data.bin"), readFile(d / "data.bin"));
    EXPECT_NE(r.out.find(msgReading(3, "usb/pie00003.vum")), std::string::npos) << r.out;

    // Again: the file it would make is there now.
    r = vum(d, {"J:", "/K:usb/vum.sha256"});
    EXPECT_EQ(r.status, 87);
    EXPECT_EQ(noCr(r.err), noCr(errorText("the file to be created, named by the sums file:\nusb/data.bin\n"
                                          "exists already; J:<name> names another one, or replaces it.\n"
                                          "No join operation is possible", false)));

    r = vum(d, {"J:again.bin", "/K:usb/vum.sha256", "/D:copy"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(d / "again.bin"), readFile(d / "data.bin"));
    EXPECT_NE(r.out.find(msgReading(1, "copy/pie00001.vum")), std::string::npos) << r.out;

    // The default sums file, in the current directory.
    VumRun run;
    run.args = {"J", "/K"};
    run.cwd = d / "copy";
    run.unsetEnv = {"LOGFILES"};
    std::filesystem::copy_file(d / "usb/vum.sha256", d / "copy/vum.sha256");
    VumResult res = runVum(run);
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(readFile(d / "copy/data.bin"), readFile(d / "data.bin"));

    // A whole file's line of a stream ("-") names no file to make; with a
    // name given it is compared as any whole file's line.
    std::string sums = readFile(d / "copy/vum.sha256");
    std::string stream = sums.substr(0, sums.rfind("  data.bin\n")) + "  -\n";
    writeFile(d / "copy/stream.sha256", stream);
    std::filesystem::remove(d / "copy/data.bin");
    run.args = {"J", "/K:stream.sha256"};
    res = runVum(run);
    EXPECT_EQ(res.status, 13);
    EXPECT_EQ(noCr(res.err), noCr(errorText("the sums file:\r\nstream.sha256\r\nnames no file in its last line, "
                                            "the whole file's", false)));
    run.args = {"J:from-stream.bin", "/K:stream.sha256"};
    res = runVum(run);
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(readFile(d / "copy/from-stream.bin"), readFile(d / "data.bin"));
    run.args = {"J", "/K"};

    // A damaged piece fails it as any join with /K.
    std::filesystem::remove(d / "copy/data.bin");
    flipByte(d / "copy/pie00002.vum", 5);
    res = runVum(run);
    EXPECT_EQ(res.status, 23);
    EXPECT_NE(res.err.find("the file piece 2 differs"), std::string::npos) << res.err;
}

// The sums file fails where the batch file fails, with the same reports:
// in a directory that does not exist, the open names the file.
TEST(Sums, TheSumsFileFailsLikeTheBatchFile)
{
    ScratchDir d;
    writeFile(d / "f", patternBytes(1000));
    VumResult rBatch = vum(d, {"S:2", "f", "/C:nodir\\s.sha", "/U"});
    VumResult rSums = vum(d, {"S:2", "f", "/K:nodir\\s.sha", "/U"});
    EXPECT_EQ(rBatch.status, 3);
    EXPECT_EQ(rSums.status, rBatch.status);
    EXPECT_EQ(rSums.err, rBatch.err);
    EXPECT_NE(rSums.err.find("SYS0003"), std::string::npos) << rSums.err;
    EXPECT_NE(rSums.err.find("nodir\\s.sha"), std::string::npos) << rSums.err;
}

// The sums file's line for the file of that name, as listed.
std::string listedSum(const std::string &sums, const std::string &name)
{
    size_t i = sums.find("  " + name + "\n");
    return i == std::string::npos || i < 64 ? "" : sums.substr(i - 64, 64);
}

// While another process rewrites a block of piece 2, a join with /K either
// fails with the data error's code or ends with 0 and a whole file whose
// bytes are the pieces' as listed: its sums are of the bytes it wrote.
TEST(Sums, AJoinWhileAPieceIsRewrittenNeverSucceedsWithOtherBytes)
{
    ScratchDir d;
    const size_t cb = 8 * 1048576;
    const std::string data = patternBytes(cb, 11);
    writeFile(d / "data.bin", data);
    VumResult r = vum(d, {"S:2Mi", "data.bin", "/K"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string sums = readFile(d / "vum.sha256");
    const long long ib = 1048576;
    const std::string original = data.substr(2 * 1048576 + ib, 65536);
    std::string changed = original;
    for (char &ch : changed)
        ch ^= 0x5a;
    int cZero = 0, cRefused = 0;
    {
        Rewriter writer(d / "pie00002.vum", ib, changed, original);
        for (int i = 0; i < 20; ++i) {
            std::filesystem::remove(d / "out.bin");
            r = vum(d, {"J:out.bin", "/I:4:pie?????.vum", "/K"});
            if (r.status == 0) {
                ++cZero;
                EXPECT_EQ(hexOf(d / "out.bin"), listedSum(sums, "data.bin")) << "run " << i;
                EXPECT_TRUE(readFile(d / "out.bin") == data) << "run " << i;
            } else {
                ++cRefused;
                EXPECT_EQ(r.status, 23) << r.err;
            }
        }
    }
    writeFile(d / "pie00002.vum", data.substr(2 * 1048576, 2 * 1048576));
    std::cout << "joins with a piece rewritten: " << cZero << " right, " << cRefused << " refused\n";
}

// While another process rewrites a block of the source, a split with /K
// either fails or ends with 0 and a sums file that its own pieces match,
// line by line and as a whole.
TEST(Sums, ASplitWhileTheSourceIsRewrittenWritesTheSumsOfItsPieces)
{
    ScratchDir d;
    const size_t cb = 8 * 1048576;
    const std::string data = patternBytes(cb, 12);
    writeFile(d / "data.bin", data);
    const long long ib = 3 * 1048576 + 4096;
    const std::string original = data.substr(ib, 65536);
    std::string changed = original;
    for (char &ch : changed)
        ch ^= 0x5a;
    const std::vector<std::string> pieces = {"pie00001.vum", "pie00002.vum", "pie00003.vum", "pie00004.vum"};
    int cZero = 0;
    Rewriter writer(d / "data.bin", ib, changed, original);
    for (int i = 0; i < 20; ++i) {
        for (const std::string &p : pieces)
            std::filesystem::remove(d / p);
        VumResult r = vum(d, {"S:2Mi", "data.bin", "/K"});
        if (r.status != 0)
            continue;
        ++cZero;
        const std::string sums = readFile(d / "vum.sha256");
        for (const std::string &p : pieces)
            EXPECT_EQ(hexOf(d / p), listedSum(sums, p)) << "run " << i << " " << p;
        writeFile(d / "all", readAll(d, pieces));
        EXPECT_EQ(hexOf(d / "all"), listedSum(sums, "data.bin")) << "run " << i;
    }
    EXPECT_GT(cZero, 0);
}

} // namespace
