// SHA-256 sums with the pieces (/K): the split's sums file as sha256sum
// writes and checks it, the join that checks every piece and the whole file
// and stops at the first damaged one, the sums files it refuses before it
// creates anything, and /K together with the other options.
#include "e2eCommon.h"

#include <gtest/gtest.h>

#include "sys/sha256.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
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

// One changed byte in piece 2 stops the join at the end of piece 2, with
// both sums named and the data error's code; piece 3 is not read.
TEST(Sums, DamagedPieceStopsTheJoinThere)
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
        // The last piece read is piece 2.
        EXPECT_EQ(out.rfind("Reading file part"), out.find(msgReading(2, "pie00002.vum")));
        EXPECT_EQ(r.out.substr(r.out.size() - joinFailed("data.bin", 3).size()), joinFailed("data.bin", 3));
        if (std::string(pszWay) == "copy") {
            EXPECT_EQ(r.out, msgCalculating("data.bin", 3) + msgChecking(PIECES[0]) + msgChecking(PIECES[1]) +
                                 msgChecking(PIECES[2]) + msgAllocating(250000) +
                                 msgJoining(3, 100000, "data.bin") + msgReading(1, PIECES[0]) +
                                 msgReading(2, PIECES[1]) + joinFailed("data.bin", 3));
        }
    }
}

// The sums file is read before anything is created: a missing, empty or
// malformed one, or one without a line for a piece, is refused with the
// whole file left as it was. A whole file that differs though every piece
// matches is found at the end.
TEST(Sums, SumsFilesTheJoinRefuses)
{
    ScratchDir d;
    splitWithSums(d, {});
    const std::string sums = readFile(d / "vum.sha256");
    const std::string line2 = sumLine(d / "pie00002.vum", "pie00002.vum");
    const std::string wholeSum = hexOf(d / "data.bin");
    const std::string mixedUp = readFile(d / "pie00002.vum") + readFile(d / "pie00001.vum") +
                                readFile(d / "pie00003.vum");
    writeFile(d / "mixed", mixedUp);
    const std::string mixedSum = hexOf(d / "mixed");
    const std::string refused = "the sums file:\nvum.sha256\n";
    struct Case {
        const char *pszWhat;
        bool fWrite;          // write `text` as the sums file (else: none)
        std::string text;
        std::vector<std::string> pieces;   // listed on the command line; empty: the mask
        int status;
        std::string err;
        bool fCreated;        // data.bin is written
    };
    std::string noLine2 = sums;
    noLine2.erase(noLine2.find(line2), line2.size());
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
         errorText("the file piece 2:\npie00002.vum\nis not listed in the sums file:\nvum.sha256", false),
         false},
        {"two sums for a piece", true, sums + "0" + line2.substr(1), {}, 13,
         errorText(refused + "lists two different sums for pie00002.vum", false), false},
        {"the whole file differs", true, sums, {"pie00002.vum", "pie00001.vum", "pie00003.vum"}, 23,
         mismatchText("the joined file", "data.bin", mixedSum, wholeSum), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pszWhat);
        if (c.fWrite)
            writeFile(d / "vum.sha256", c.text);
        else
            std::remove((d / "vum.sha256").c_str());
        writeFile(d / "data.bin", "before");
        std::vector<std::string> args = {"J:data.bin", "/K"};
        if (c.pieces.empty())
            args.push_back("/I:3:pie?????.vum");
        args.insert(args.end(), c.pieces.begin(), c.pieces.end());
        VumResult r = vum(d, args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        if (c.fCreated) {
            EXPECT_EQ(readFile(d / "data.bin"), mixedUp);
            EXPECT_EQ(r.out.substr(r.out.size() - joinFailed("data.bin", 3).size()), joinFailed("data.bin", 3));
        } else {
            EXPECT_EQ(readFile(d / "data.bin"), "before");
            EXPECT_EQ(r.out, "");
        }
    }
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

    // A link to a piece not yet written leads nowhere when the files are
    // checked; the sums file written through it would replace the piece, so
    // the pieces' check after it fails the split.
    std::filesystem::create_symlink("pie00002.vum", d / "lnk");
    r = vum(d, {"S:2", "data.bin", "/K:lnk"});
    EXPECT_EQ(r.status, 32);
    EXPECT_NE(r.err.find("pie00002.vum"), std::string::npos) << r.err;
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
    EXPECT_EQ(script.substr(script.rfind("exec ")), "exec vum 'J:data.bin' '/I:3:pie?????.vum' '/K:vum.sha256'\n");
    r = vum(d, {"S:100000B", "data.bin", "/O:out/", "/C:out/j.sh", "/K:sums\\s.sha256"});
    ASSERT_EQ(r.status, 0) << r.err;
    script = readFile(d / "out/j.sh");
    EXPECT_EQ(script.substr(script.rfind("exec ")),
              "exec vum 'J:data.bin' '/I:3:pie?????.vum' '/K:../sums/s.sha256'\n");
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

// The crypto library is loaded by the runs that compute sums, and only by
// them: a run without /K does not pay for its start (the dynamic loader's
// own list of the files it opens tells).
TEST(Sums, TheCryptoLibraryIsLoadedOnlyWhenSumsAreComputed)
{
    ScratchDir d;
    writeFile(d / "data.bin", patternBytes(CB_DATA, 5));
    const std::vector<std::string> env = {"LD_DEBUG=files"};
    struct Run {
        std::vector<std::string> args;
        bool fLoads;
    };
    const Run aRuns[] = {
        {{"S:100000B", "data.bin"}, false},
        {{"J:joined.bin", "/I:3:pie?????.vum"}, false},
        {{"S:100000B", "data.bin", "/K"}, true},
        {{"J:joined.bin", "/I:3:pie?????.vum", "/K"}, true},
    };
    for (const Run &run : aRuns) {
        SCOPED_TRACE(run.args[0] + " " + run.args.back());
        if (run.args[0][0] == 'S')
            for (const std::string &p : PIECES)
                std::filesystem::remove(d / p);
        std::filesystem::remove(d / "joined.bin");
        VumResult r = vum(d, run.args, env);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("libcrypto") != std::string::npos, run.fLoads) << r.err;
    }
    EXPECT_EQ(readFile(d / "joined.bin"), readFile(d / "data.bin"));
}

// The file the crypto library was loaded from, by this test program.
std::string cryptoLibraryPath()
{
    Sha256 *pSha = sha256New();
    std::string path;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; path.empty() && std::getline(maps, line);) {
        size_t i = line.find('/');
        if (i != std::string::npos && line.find("libcrypto.so", i) != std::string::npos)
            path = line.substr(i);
    }
    sha256Free(pSha);
    return path;
}

// Where the crypto library cannot be loaded, a run with /K stops before its
// job, naming the library; the library is hidden from vum alone by a private
// mount over it.
TEST(Sums, ARunWithSumsStopsBeforeItsJobWhereTheCryptoLibraryIsMissing)
{
    const std::string lib = cryptoLibraryPath();
    if (geteuid() != 0 || lib.empty() || access("/usr/bin/unshare", X_OK) != 0)
        GTEST_SKIP() << "needs root, unshare and the crypto library's file";
    ScratchDir d;
    splitWithSums(d, {});
    const std::string hidden = "Error: the crypto library " + std::filesystem::path(lib).filename().string() +
                               " cannot be loaded for the SHA-256 sums.\n";
    struct Run {
        std::vector<std::string> args;
        std::string made;   // the file the job would have made first
    };
    const Run aRuns[] = {
        {{"S:100000B", "data.bin", "/K:s.sha256", "/O:out/"}, "out/pie00001.vum"},
        {{"J:joined.bin", "/I:3:pie?????.vum", "/K"}, "joined.bin"},
    };
    std::filesystem::create_directory(d / "out");
    for (const Run &run : aRuns) {
        SCOPED_TRACE(run.args[0]);
        VumRun r;
        r.binary = "/usr/bin/unshare";
        r.args = {"--mount", "--propagation", "private", "sh", "-c",
                  "mount --bind /dev/null \"$0\" || exit 125; exec \"$@\"", lib, VUM_BINARY};
        r.args.insert(r.args.end(), run.args.begin(), run.args.end());
        r.cwd = d.path;
        VumResult res = runVum(r);
        if (res.status == 125)
            GTEST_SKIP() << "no private mount here: " << res.err;
        EXPECT_EQ(res.status, 87) << res.err;
        EXPECT_EQ(res.err, hidden);
        EXPECT_FALSE(fileExists(d / run.made));
    }
    EXPECT_FALSE(fileExists(d / "out/s.sha256"));
}

} // namespace
