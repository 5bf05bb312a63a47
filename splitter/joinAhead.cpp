// The check of a piece before it is copied into a stream: the hashing
// threads read the whole piece once, for its own sum and the whole file's,
// and its sum is compared with the sums file; the copy then moves the
// piece's bytes from the page cache without hashing them again. That they
// are the bytes hashed is guarded by the piece's identity, size,
// modification time and time of its last change (which a write always
// moves, even where the modification time is put back after it), taken from
// its handle before the check, again before
// its first byte goes out and again after the copy (into a pipe: once the
// reader has taken what was spliced): a piece written to meanwhile ends the
// join as a difference.
//
// The next piece is opened and its check queued once the current one is
// checked, so that it is hashed while the current one is copied; its sum is
// compared only at its turn, after the current piece is copied and found
// unchanged, so that every report comes in the order of the pieces.
#include "splitter/joinAhead.h"

#include "console/messages.h"
#include "sys/runState.h"
#include "splitter/jobPrepare.h"
#include "splitter/pieceName.h"
#include "splitter/pieceSums.h"
#include "logged/fileOps.h"
#include "sys/dosCalls.h"

namespace {

// A piece whose check has begun, as it was then: the piece being copied and
// the next one, by the parity of their numbers. iPiece is the piece whose
// check was started ahead and not yet awaited (0: none).
struct Checked {
    ULONG iPiece;
    FILEID id;
};
Checked aChecked[2];

Checked &checkedOf(ULONG iPiece)
{
    return aChecked[iPiece & 1];
}

BOOL queryPieceId(ULONG iPiece, HFILE hf, FILEID *pid)
{
    APIRET rc = DosQueryHandleId(hf, pid);
    if (rc == NO_ERROR)
        return TRUE;
    char achName[CCHMAXPATH];
    joinPieceName(achName, iPiece, -1);
    rs.rc = rc;
    return (BOOL)showSysError(FALSE, "failed to get the identity of:\r\n%s.\r\n", achName, rc);
}

// TRUE when piece iPiece (open as hf) is still the file it was when its
// check began; otherwise reported as a difference.
BOOL sameAsChecked(ULONG iPiece, HFILE hf)
{
    FILEID id;
    if (!queryPieceId(iPiece, hf, &id))
        return FALSE;
    const FILEID &idChecked = checkedOf(iPiece).id;
    if (id.ullDevice == idChecked.ullDevice && id.ullInode == idChecked.ullInode && id.cbFile == idChecked.cbFile &&
        id.nsModified == idChecked.nsModified && id.nsChanged == idChecked.nsChanged)
        return TRUE;
    char achName[CCHMAXPATH];
    joinPieceName(achName, iPiece, -1);
    rs.rc = ERROR_CRC;
    return showError(SE_STOP, SE_PLAIN, "the file piece %u:\r\n%s\r\nhas been changed while it was joined", iPiece,
                     achName);
}

} // namespace

BOOL piecesCheckedAhead()
{
    return rs.pszSumsFile && (rs.flRun & RS_TOSTDOUT) ? TRUE : FALSE;
}

BOOL openPieceAhead(ULONG iPiece, HFILE *phf, LONGLONG *pcbPiece)
{
    if (!piecesCheckedAhead() || (rs.flRun & RS_CONFIRM) || iPiece > rs.cPieces)
        return FALSE;
    char achName[CCHMAXPATH];
    joinPieceName(achName, iPiece, -1);
    APIRET rc = NO_ERROR;
    HFILE hf = fileTryOpen(achName, FOPEN_READ, 0, &rc);
    if (hf == HFILE_NONE)
        return FALSE;
    // Its size as its turn would take it, then its identity before the
    // check is queued.
    Checked &checked = checkedOf(iPiece);
    FILESTATUS3L fs;
    if (DosQueryFileInfo(hf, FIL_STANDARDL, &fs, sizeof fs) != NO_ERROR ||
        DosQueryHandleId(hf, &checked.id) != NO_ERROR) {
        fileClose(hf);
        return FALSE;
    }
    LONGLONG cbPiece = measuredPieceSize(iPiece, fs.cbFile);
    sumsStartPieceCheck(iPiece, hf, cbPiece);
    checked.iPiece = iPiece;
    *phf = hf;
    *pcbPiece = cbPiece;
    return TRUE;
}

BOOL checkPieceAhead(ULONG iPiece, HFILE hf, LONGLONG cbPiece)
{
    if (!piecesCheckedAhead())
        return TRUE;
    Checked &checked = checkedOf(iPiece);
    BOOL fStarted = checked.iPiece == iPiece;
    checked.iPiece = 0;
    if (!fStarted) {
        if (!queryPieceId(iPiece, hf, &checked.id))
            return FALSE;
        sumsStartPieceCheck(iPiece, hf, cbPiece);
    }
    // Opened ahead, the piece has waited for its turn: written to since its
    // check began, it sends out none of its bytes.
    return sumsAwaitPieceCheck() && sameAsChecked(iPiece, hf);
}

void dropPieceAhead(ULONG iPiece, HFILE hf)
{
    checkedOf(iPiece).iPiece = 0;
    fileClose(hf);
}

BOOL pieceCopiedAsChecked(ULONG iPiece, HFILE hf)
{
    if (!piecesCheckedAhead())
        return TRUE;
    // What was spliced into a pipe is the piece's own pages until it is
    // read: the piece must still be as checked once the reader has it.
    if (rs.flRun & RS_TOPIPE) {
        APIRET rc = DosWaitPipeRead(rs.hfWholeFile);
        if (rc != NO_ERROR) {
            rs.rc = rc;
            return (BOOL)showSysError(FALSE, "file write operation failed%s.\r\n", "", rc);
        }
    }
    return sameAsChecked(iPiece, hf);
}
