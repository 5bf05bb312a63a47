// The check of a piece before it is copied into a stream: the hashing
// threads read the whole piece once, for its own sum and the whole file's,
// and its sum is compared with the sums file; the copy then moves the
// piece's bytes from the page cache without hashing them again. That they
// are the bytes hashed is guarded by the piece's identity, size and
// modification time, taken from its handle before the check and again after
// the copy (into a pipe: once the reader has taken what was spliced): a
// piece written to meanwhile ends the join as a difference.
#include "splitter/joinAhead.h"

#include "console/messages.h"
#include "sys/runState.h"
#include "splitter/pieceName.h"
#include "splitter/pieceSums.h"
#include "sys/dosCalls.h"

namespace {

// The piece being copied as it was when its check began.
FILEID idChecked;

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

} // namespace

BOOL piecesCheckedAhead()
{
    return rs.pszSumsFile && (rs.flRun & RS_TOSTDOUT) ? TRUE : FALSE;
}

BOOL checkPieceAhead(ULONG iPiece, HFILE hf, LONGLONG cbPiece)
{
    if (!piecesCheckedAhead())
        return TRUE;
    return queryPieceId(iPiece, hf, &idChecked) && sumsCheckPieceAhead(iPiece, hf, cbPiece);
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
    FILEID id;
    if (!queryPieceId(iPiece, hf, &id))
        return FALSE;
    if (id.ullDevice == idChecked.ullDevice && id.ullInode == idChecked.ullInode && id.cbFile == idChecked.cbFile &&
        id.nsModified == idChecked.nsModified)
        return TRUE;
    char achName[CCHMAXPATH];
    joinPieceName(achName, iPiece, -1);
    rs.rc = ERROR_CRC;
    return showError(SE_STOP, SE_PLAIN, "the file piece %u:\r\n%s\r\nhas been changed while it was joined", iPiece,
                     achName);
}
