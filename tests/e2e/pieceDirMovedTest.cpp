// The directory of the pieces moved or replaced by another process while a
// split writes into it: the pieces go on into the directory that was
// checked, and the run succeeds only where the directory's name still leads
// there at the end; otherwise it says where the pieces are.
#include "byteChecks.h"
#include "e2eCommon.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

const size_t CB_PIECE = 100000;
const size_t CB_DATA = 5 * CB_PIECE;

// A stream of CB_DATA bytes into pieces of CB_PIECE in out/: the second
// process (the shell in front of the pipe) gives the first two and a half
// pieces, waits until vum has begun the third one, changes the directory
// with `change`, and then gives the rest.
VumResult splitWhileChanged(const ScratchDir &dir, const std::string &change)
{
    std::string script = "{ head -c 250000 src; i=0; while [ ! -e out/pie00003.vum ] && [ $i -lt 1000 ]; do "
                         "sleep 0.01; i=$((i+1)); done; " + change + "; tail -c +250001 src; } | " +
                         shq(VUM_BINARY) + " S:100000B - /O:out/\n";
    return runVum({{"-c", script}, dir.path, {}, {}, "", "/bin/sh"});
}

std::string fullName(const std::string &path)
{
    char ach[PATH_MAX];
    return realpath(path.c_str(), ach) ? std::string(ach) : path;
}

// The five pieces in dirName, each holding its bytes of the source.
void expectPiecesIn(const ScratchDir &dir, const std::string &dirName, const std::string &data)
{
    for (int i = 1; i <= 5; ++i) {
        std::string path = dir / strf("%s/pie%05d.vum", dirName.c_str(), i);
        EXPECT_TRUE(sameBytes(readFile(path), data.substr((size_t)(i - 1) * CB_PIECE, CB_PIECE))) << path;
    }
    EXPECT_FALSE(fileExists(dir / (dirName + "/pie00006.vum")));
}

TEST(PieceDirMoved, MovedOrReplacedMidSplitFailsAndSaysWhereThePiecesAre)
{
    const std::string data = patternBytes(CB_DATA, 31);
    const struct {
        const char *pszWhat;
        const char *pszChange;
        bool fOtherOut;   // out/ is another, empty directory at the end
    } rows[] = {
        {"renamed", "mv out moved", false},
        {"replaced by a link to another directory", "mv out moved; ln -s other out", true},
        {"replaced by a new directory", "mv out moved; mkdir out", true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.pszWhat);
        ScratchDir dir;
        writeFile(dir / "src", data);
        mkdir((dir / "out").c_str(), 0755);
        mkdir((dir / "other").c_str(), 0755);
        VumResult r = splitWhileChanged(dir, row.pszChange);
        EXPECT_EQ(r.status, 32) << r.err;
        EXPECT_EQ(r.err, "Error: the directory of the file pieces:\nout\nhas been moved or replaced while the "
                         "pieces were written.\nThe pieces are in:\n" +
                             fullName(dir / "moved") + ".\n");
        EXPECT_EQ(r.out.find("the file has been split"), std::string::npos) << r.out;
        // Every piece went into the directory that was checked, none
        // where the name leads now.
        expectPiecesIn(dir, "moved", data);
        if (row.fOtherOut) {
            EXPECT_TRUE(listDir(dir / "out").empty());
        }
        EXPECT_TRUE(listDir(dir / "other").empty());
    }
}

// Moved away and back before the end: the pieces are where their names say,
// and the split is a success.
TEST(PieceDirMoved, MovedAwayAndBackMidSplitSucceedsWithEveryPiece)
{
    const std::string data = patternBytes(CB_DATA, 32);
    ScratchDir dir;
    writeFile(dir / "src", data);
    mkdir((dir / "out").c_str(), 0755);
    VumResult r = splitWhileChanged(dir, "mv out moved; mkdir out; rmdir out; mv moved out");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    expectPiecesIn(dir, "out", data);
    VumResult j = vum(dir, {"J:whole", "/I:5:out/pie?????.vum"});
    EXPECT_EQ(j.status, 0) << j.err;
    EXPECT_TRUE(sameBytes(readFile(dir / "whole"), data));
}

} // namespace
