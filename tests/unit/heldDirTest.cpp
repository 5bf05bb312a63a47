// The directory held open (DosHoldDir) on real directories: the paths in it
// lead into it after its name is moved, the name itself leads where it
// leads now, other paths are untouched, and the hold is let go; a split
// whose hold fails (the double) makes its pieces by their paths.
#include "captureOutput.h"
#include "testFiles.h"
#include "jobFixture.h"
#include "sysDouble.h"
#include "sys/dosCalls.h"
#include "sys/runState.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct HeldAtTheEnd {
    ~HeldAtTheEnd() { DosHoldDir(nullptr, nullptr); }
};

APIRET createIn(const std::string &path, HFILE *phf)
{
    ULONG ulAction = 0;
    return DosOpenL(path.c_str(), phf, &ulAction, 0, 0, OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_FAIL_IF_EXISTS,
                    OPEN_ACCESS_WRITEONLY, nullptr);
}

BOOL nameIn(PVOID pv, PCSZ pszName)
{
    ((std::string *)pv)->append(pszName).append(" ");
    return TRUE;
}

TEST(HeldDir, PathsInTheHeldDirectoryLeadIntoItAfterItsNameIsMoved)
{
    ScratchDir dir;
    HeldAtTheEnd heldEnd;
    ASSERT_EQ(mkdir((dir / "out").c_str(), 0755), 0);
    FILEID idHeld;
    ASSERT_EQ(DosHoldDir((dir / "out/").c_str(), &idHeld), NO_ERROR);
    FILEID idName;
    ASSERT_EQ(DosQueryFileId((dir / "out").c_str(), &idName), NO_ERROR);
    EXPECT_EQ(idHeld.ullInode, idName.ullInode);
    writeFile(dir / "out/a", "held");
    ASSERT_EQ(rename((dir / "out").c_str(), (dir / "moved").c_str()), 0);
    ASSERT_EQ(mkdir((dir / "out").c_str(), 0755), 0);
    writeFile(dir / "out/b", "new");

    // A new file, a look, a missing name, a listing, the room, the full name.
    HFILE hf = HFILE_NONE;
    ASSERT_EQ(createIn(dir / "out/c", &hf), NO_ERROR);
    DosClose(hf);
    EXPECT_TRUE(fileExists(dir / "moved/c"));
    EXPECT_FALSE(fileExists(dir / "out/c"));
    FILESTATUS3L fs;
    EXPECT_EQ(DosQueryPathInfo((dir / "out/a").c_str(), FIL_STANDARDL, &fs, sizeof fs), NO_ERROR);
    EXPECT_EQ(fs.cbFile, 4);
    FILEID id;
    EXPECT_EQ(DosQueryFileId((dir / "out/b").c_str(), &id), ERROR_FILE_NOT_FOUND);
    std::string names;
    EXPECT_EQ(DosListNames((dir / "out").c_str(), nameIn, &names), NO_ERROR);
    EXPECT_TRUE(names == "a c " || names == "c a ") << names;
    FSALLOCATE fsa;
    EXPECT_EQ(DosQueryFSInfo((dir / "out").c_str(), FSIL_ALLOC, &fsa, sizeof fsa), NO_ERROR);
    char achFull[4096];
    ASSERT_EQ(DosQueryFullName((dir / "out/a").c_str(), achFull, sizeof achFull), NO_ERROR);
    char achMoved[4096];
    ASSERT_NE(realpath((dir / "moved").c_str(), achMoved), nullptr);
    EXPECT_EQ(std::string(achFull), std::string(achMoved) + "/a");

    // The name itself, and a path written another way, lead where they lead now.
    ASSERT_EQ(DosQueryFileId((dir / "out").c_str(), &idName), NO_ERROR);
    EXPECT_NE(idHeld.ullInode, idName.ullInode);
    EXPECT_EQ(DosQueryFileId((dir / "./out/b").c_str(), &id), NO_ERROR);

    // Let go: the paths are walked again.
    EXPECT_EQ(DosHoldDir(nullptr, nullptr), NO_ERROR);
    EXPECT_EQ(DosQueryFileId((dir / "out/b").c_str(), &id), NO_ERROR);
    EXPECT_EQ(DosQueryFileId((dir / "out/a").c_str(), &id), ERROR_FILE_NOT_FOUND);
}

// A hold that cannot be had holds nothing: the last one is let go too.
TEST(HeldDir, AHoldThatFailsHoldsNothing)
{
    ScratchDir dir;
    HeldAtTheEnd heldEnd;
    ASSERT_EQ(mkdir((dir / "out").c_str(), 0755), 0);
    FILEID id;
    ASSERT_EQ(DosHoldDir((dir / "out").c_str(), &id), NO_ERROR);
    EXPECT_EQ(DosHoldDir((dir / "none").c_str(), &id), ERROR_PATH_NOT_FOUND);
    writeFile(dir / "file", "x");
    EXPECT_EQ(DosHoldDir((dir / "file").c_str(), &id), ERROR_PATH_NOT_FOUND);
    ASSERT_EQ(rename((dir / "out").c_str(), (dir / "moved").c_str()), 0);
    HFILE hf = HFILE_NONE;
    EXPECT_EQ(createIn(dir / "out/c", &hf), ERROR_PATH_NOT_FOUND);
}

// The pieces' directory held by the split: where the hold fails (the
// double), the pieces are made and checked by their paths, and the split
// succeeds all the same.
TEST(HeldDir, ASplitWhoseHoldFailsMakesItsPiecesByTheirPaths)
{
    for (bool fFail : {false, true}) {
        SCOPED_TRACE(fFail ? "hold failed" : "held");
        SplitJob job(2621440, 1048576, 1048576);
        SysDouble sys;
        if (fFail)
            sys.failCall(SC_HOLDDIR, ERROR_ACCESS_DENIED, 1);
        CaptureOutput cap;
        EXPECT_TRUE(job.run());
        cap.finish();
        EXPECT_EQ(rs.rc, (APIRET)NO_ERROR);
        EXPECT_EQ(sys.calls(SC_HOLDDIR), fFail ? 1u : 2u) << "the hold, and its release";
        for (ULONG i = 1; i <= 3; ++i)
            EXPECT_TRUE(fileExists(job.piecePath(i)));
        EXPECT_EQ(readFile(job.piecePath(3)).size(), 524288u);
    }
}

// The directory of the pieces renamed while the split runs (after the first
// piece): the pieces go on into it, and the split fails with where they
// are; where their full name cannot be had, the report says so.
TEST(HeldDir, ASplitWhoseDirectoryIsRenamedTellsWhereThePiecesAre)
{
    for (bool fNameKnown : {true, false}) {
        SCOPED_TRACE(fNameKnown ? "full name known" : "full name not known");
        SplitJob job(2621440, 1048576, 1048576);
        std::string moved = job.dir / "moved";
        SysDouble sys;
        sys.onCall(SC_QUERYHANDLEID, [&] {
            if (sys.calls(SC_QUERYHANDLEID) == 1)
                rename(job.outDir.c_str(), moved.c_str());
        });
        if (!fNameKnown)
            SYS_REPLACE(QueryFullName, [](PCSZ, PCH, ULONG) -> APIRET { return ERROR_ACCESS_DENIED; });
        CaptureOutput cap;
        EXPECT_FALSE(job.run());
        cap.finish();
        EXPECT_EQ(rs.rc, (APIRET)ERROR_SHARING_VIOLATION);
        char achMoved[4096];
        ASSERT_NE(realpath(moved.c_str(), achMoved), nullptr);
        EXPECT_EQ(cap.err, "Error: the directory of the file pieces:\n" + job.outDir +
                               "\nhas been moved or replaced while the pieces were written.\nThe pieces are in:\n" +
                               (fNameKnown ? std::string(achMoved) : "(a directory whose name is not known)") +
                               ".\n");
        for (ULONG i = 1; i <= 3; ++i)
            EXPECT_TRUE(fileExists(moved + "/" + job.piecePath(i).substr(job.outDir.size() + 1))) << i;
        rename(moved.c_str(), job.outDir.c_str());
    }
}

} // namespace
