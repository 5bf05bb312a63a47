// The identities of the pieces of a split, noted at each close and compared
// again before the verdict.
#include "splitter/pieceLedger.h"

#include "console/messages.h"
#include "sys/runState.h"
#include "splitter/dirPath.h"
#include "splitter/pieceName.h"
#include "logged/fileOps.h"
#include "logged/memBlocks.h"
#include "sys/dosCalls.h"

#include <cstdio>

// The directory of the pieces as held, and its identity; an empty name: none.
static char achDirHeld[CCHMAXPATH];
static FILEID idDirHeld;

void holdPieceDir()
{
    releasePieceDir();
    if (rs.flRun & RS_CONFIRM)
        return;
    char achPath[CCHMAXPATH];
    splitPieceName(achPath, 1);
    if (!dirOfFile(achPath, achDirHeld, sizeof achDirHeld) || DosHoldDir(achDirHeld, &idDirHeld) != NO_ERROR)
        achDirHeld[0] = '\0';
}

void releasePieceDir()
{
    if (achDirHeld[0])
        DosHoldDir(nullptr, nullptr);
    achDirHeld[0] = '\0';
}

// Where the directory of the pieces was held: whether its name still leads
// to it; otherwise that is reported.
static BOOL pieceDirStillNamed()
{
    FILEID id;
    if (!achDirHeld[0] ||
        (DosQueryFileId(achDirHeld, &id) == NO_ERROR && id.ullDevice == idDirHeld.ullDevice &&
         id.ullInode == idDirHeld.ullInode))
        return TRUE;
    // The full name of a piece is resolved in the directory held: where the
    // pieces are now.
    char achPiece[CCHMAXPATH], achFull[CB_FULLNAME + 1], achNow[CB_FULLNAME + 1];
    splitPieceName(achPiece, 1);
    if (DosQueryFullName(achPiece, achFull, CB_FULLNAME) != NO_ERROR || !dirOfFile(achFull, achNow, sizeof achNow))
        snprintf(achNow, sizeof achNow, "%s", "(a directory whose name is not known)");
    rs.rc = ERROR_SHARING_VIOLATION;
    showError(SE_STOP, SE_PLAIN,
              "the directory of the file pieces:\r\n%s\r\nhas been moved or replaced while the pieces were "
              "written.\r\nThe pieces are in:\r\n%s",
              achDirHeld, achNow);
    return FALSE;
}

// The same file, with the size and modification time it had.
static BOOL sameFile(const FILEID &a, const FILEID &b)
{
    return a.ullDevice == b.ullDevice && a.ullInode == b.ullInode && a.cbFile == b.cbFile &&
           a.nsModified == b.nsModified;
}

BOOL closeFinishedPiece(ULONG iPiece, HFILE hf)
{
    char achPath[CCHMAXPATH];
    splitPieceName(achPath, iPiece);
    BOOL fConfirm = rs.flRun & RS_CONFIRM ? TRUE : FALSE;
    APIRET rcId = NO_ERROR;
    if (!fConfirm) {
        if (!rs.aidPieces)
            rs.aidPieces = (FILEID *)memAlloc(rs.cPieces * (ULONG)sizeof(FILEID));
        if (!rs.aidPieces) {
            fileClose(hf);
            return FALSE;   // reported by memAlloc
        }
        // Taken from the handle, so that it is this run's file, after the
        // last write; the close changes none of it.
        rcId = DosQueryHandleId(hf, &rs.aidPieces[iPiece - 1]);
    }
    if (!fileCloseWritten(hf, achPath, fConfirm))
        return FALSE;
    if (rcId == NO_ERROR)
        return TRUE;
    rs.rc = rcId;
    return (BOOL)showSysError(FALSE, "failed to get the identity of:\r\n%s.\r\n", achPath, rcId);
}

BOOL piecesAsWritten()
{
    if ((rs.flRun & RS_CONFIRM) || !rs.aidPieces)
        return TRUE;
    for (ULONG i = 1; i <= rs.cPieces; ++i) {
        char achPath[CCHMAXPATH];
        splitPieceName(achPath, i);
        FILEID id;
        if (DosQueryFileId(achPath, &id) == NO_ERROR && sameFile(id, rs.aidPieces[i - 1]))
            continue;
        rs.rc = ERROR_SHARING_VIOLATION;
        showError(SE_STOP, SE_PLAIN, "the file piece %u:\r\n%s\r\nhas been replaced or changed since it was written", i,
                  achPath);
        return FALSE;
    }
    return pieceDirStillNamed();
}
