// Copying a stream into its pieces. A piece is created only once a byte for
// it has come: the first was read before the job (peekStream), each later
// one is the rest of a read or the first byte of a new one. Every byte read
// is written; the last piece holds what the stream had left.
//
// Without a trace the system moves the bytes from the pipe into the piece
// (fileSplice), the rest of the piece in one call or one stretch of the
// progress display, and under /K the sums are read back from the piece just
// written, beside the copy, as for a file; under /V, or where the system
// refuses, they pass through the buffer.
#include "splitter/splitStream.h"

#include "console/messages.h"
#include "console/progress.h"
#include "sys/runState.h"
#include "splitter/copyWays.h"
#include "splitter/fileRoles.h"
#include "splitter/joinBatch.h"
#include "splitter/pieceLedger.h"
#include "splitter/pieceName.h"
#include "splitter/pieceSums.h"
#include "splitter/pieceCreate.h"
#include "logged/fileOps.h"

namespace {

BYTE bPeeked;   // the stream's first byte, read before the job

// Where the split stands.
struct StreamAt {
    ULONG iPiece;           // the piece being written, from 1
    HFILE hfPiece;          // its handle; HFILE_NONE between pieces
    LONGLONG cbPieceLeft;   // its bytes not yet written
    ULONG cbHeld;           // bytes read into the buffer and not yet written
    PBYTE pbNext;           // the first of them
    BOOL fEnded;            // the stream has given its last byte
    BOOL fSplice;           // the system moves the bytes
    LONGLONG cbRead;        // bytes read from the stream so far
    ULONG cCreated;         // pieces created
};

// A read of up to cb bytes into the buffer. FALSE when it failed (reported).
BOOL fillBuffer(StreamAt *pAt, ULONG cb)
{
    LONG cbGot = fileRead(rs.hfWholeFile, rs.pbBuffer, cb);
    if (cbGot < 0)
        return FALSE;
    pAt->cbHeld = (ULONG)cbGot;
    pAt->pbNext = rs.pbBuffer;
    pAt->cbRead += cbGot;
    if ((ULONG)cbGot < cb)
        pAt->fEnded = TRUE;   // a read comes back short only at the end
    updateProgress((ULONG)cbGot);
    showStreamProgress((ULONGLONG)pAt->cbRead, FALSE);
    return TRUE;
}

// Writes what the buffer holds for the piece.
BOOL writeHeld(StreamAt *pAt)
{
    ULONG cb = pAt->cbPieceLeft < pAt->cbHeld ? (ULONG)pAt->cbPieceLeft : pAt->cbHeld;
    if (fileWrite(pAt->hfPiece, pAt->pbNext, cb) == 0)
        return FALSE;
    sumsFeedBuffer(pAt->pbNext, cb);
    pAt->pbNext += cb;
    pAt->cbHeld -= cb;
    pAt->cbPieceLeft -= cb;
    updateProgress(cb);
    return TRUE;
}

void countSpliced(void *pvAt, ULONG cbRead)
{
    StreamAt *pAt = (StreamAt *)pvAt;
    pAt->cbRead += cbRead;
    updateProgress(cbRead);
    showStreamProgress((ULONGLONG)pAt->cbRead, FALSE);
}

// The next stretch moved by the system. FALSE when it failed (reported).
BOOL spliceStretch(StreamAt *pAt, LONGLONG cbStep)
{
    ULONG cbAsked = copyStretch(pAt->cbPieceLeft, cbStep);
    LONG cb = fileSplice(rs.hfWholeFile, pAt->hfPiece, cbAsked, countSpliced, pAt);
    if (cb == FILECOPY_REFUSED) {
        pAt->fSplice = FALSE;   // the buffer loop goes on from here
        return TRUE;
    }
    if (cb < 0)
        return FALSE;
    sumsFeedCopied(pAt->hfPiece, (ULONG)cb);
    updateProgress((ULONG)cb);
    pAt->cbPieceLeft -= cb;
    if ((ULONG)cb < cbAsked)
        pAt->fEnded = TRUE;   // fewer bytes only at the end
    return TRUE;
}

// The piece is written to its end or to the stream's. FALSE on a failure
// (reported), with the piece closed at the bytes written.
BOOL fillPiece(StreamAt *pAt, LONGLONG cbStep)
{
    while (pAt->cbPieceLeft > 0) {
        if (pAt->cbHeld > 0) {
            if (!writeHeld(pAt))
                return FALSE;
            continue;
        }
        if (pAt->fEnded)
            break;
        if (pAt->fSplice ? !spliceStretch(pAt, cbStep) : !fillBuffer(pAt, rs.cbBuffer))
            return FALSE;
    }
    return TRUE;
}

// Whether another piece is due: a byte is held, or one more comes.
BOOL morePending(StreamAt *pAt, BOOL *pfMore)
{
    *pfMore = pAt->cbHeld > 0 ? TRUE : FALSE;
    if (*pfMore || pAt->fEnded)
        return TRUE;
    // The loop reads a whole buffer; the system's copy needs only to know.
    if (!fillBuffer(pAt, pAt->fSplice ? 1 : rs.cbBuffer))
        return FALSE;
    *pfMore = pAt->cbHeld > 0 ? TRUE : FALSE;
    return TRUE;
}

// The mask numbers no piece past rs.cPieces: the run stops before it.
BOOL reportTooManyPieces(const StreamAt *pAt)
{
    char achLast[CCHMAXPATH];
    splitPieceName(achLast, rs.cPieces);
    rs.rc = ERROR_INVALID_PARAMETER;
    return showError(SE_STOP, SE_PLAIN,
                     "the file to be splitted:\r\n%s\r\nneeds more than %u pieces of %lld bytes, the most that "
                     "the names of the pieces can number (the last is:\r\n%s).\r\nThe %u pieces written hold "
                     "its first %lld bytes",
                     rs.pszWholeFile, rs.cPieces, (long long)rs.cbPiece, achLast, rs.cPieces,
                     (long long)(pAt->cbRead - pAt->cbHeld));
}

BOOL copyStream(StreamAt *pAt)
{
    LONGLONG cbStep = sumsStepBytes(progressStepBytes());
    for (;; ++pAt->iPiece) {
        BOOL fMore = FALSE;
        if (!morePending(pAt, &fMore))
            return FALSE;
        if (!fMore)
            return TRUE;
        if (pAt->iPiece > rs.cPieces)
            return reportTooManyPieces(pAt);
        showStreamProgress((ULONGLONG)pAt->cbRead, TRUE);
        if (!checkStreamPiece(pAt->iPiece)) {
            rs.rc = ERROR_INVALID_PARAMETER;
            return FALSE;
        }
        pAt->cbPieceLeft = rs.cbPiece;
        // Nothing is reserved: the space of a last piece shorter than the
        // others would stay taken past its end.
        pAt->hfPiece = createPieceReserving(pAt->iPiece, rs.cbPiece, 0);
        if (pAt->hfPiece == HFILE_NONE)
            return FALSE;
        ++pAt->cCreated;
        if (!fillPiece(pAt, cbStep)) {
            fileClose(pAt->hfPiece);
            return FALSE;
        }
        HFILE hf = pAt->hfPiece;
        pAt->hfPiece = HFILE_NONE;
        if (!closeFinishedPiece(pAt->iPiece, hf) || !sumsPieceEnd(pAt->iPiece))
            return FALSE;
    }
}

} // namespace

BOOL peekStream()
{
    LONG cb = fileRead(rs.hfWholeFile, &bPeeked, 1);
    if (cb < 0)
        return FALSE;
    if (cb == 0) {
        showError(SE_STOP, SE_PLAIN, "the size of the file:\r\n%s\r\nis %lld byte.\r\nNo split operation is possible",
                  rs.pszWholeFile, 0LL);
        return FALSE;
    }
    return TRUE;
}

BOOL splitStream()
{
    showMessage(1, "Splitting:\r\n %s\r\nin pieces of %lld bytes...", rs.pszWholeFile, (long long)rs.cbPiece);
    StreamAt at = {1, HFILE_NONE, 0, 1, rs.pbBuffer, FALSE, FALSE, 1, 0};
    at.fSplice = copyInSystem();
    rs.pbBuffer[0] = bPeeked;
    updateProgress(1);
    BOOL fDone = copyStream(&at);
    // From here on the count and size are those of the stream.
    rs.cPieces = at.cCreated;
    rs.cbWholeFile = at.cbRead - at.cbHeld;
    if (!fDone)
        return FALSE;
    showMessage(-1, "Read %lld bytes from:\r\n %s\r\ninto %u pieces", (long long)rs.cbWholeFile, rs.pszWholeFile,
                rs.cPieces);
    if (!sumsJobEnd() || !piecesAsWritten())
        return FALSE;
    // A join takes two pieces at least: one piece is the whole file.
    if (rs.pszBatchFile && rs.cPieces == 1) {
        showMessage(-1, "The stream fitted in one piece, which is the whole file:\r\nno batch file is written");
        return TRUE;
    }
    return writeJoinBatch();
}
