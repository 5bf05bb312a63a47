// Copying the whole file into its pieces. The source is read in whole-buffer
// requests; a read can feed several pieces and a piece can take several
// reads; each write is the largest run that the read and the piece allow.
//
// Without a trace the system moves the bytes itself (fileCopyWrites): the
// whole rest of a piece in one call, or one step of the progress bar where
// one is drawn, with the progress counts, messages and codes of the runs the
// loop would have written; only the bytes never pass through the buffer.
// Where the system refuses, the buffer loop goes on from the position the
// copy reached.
#include "splitter/splitFile.h"

#include "console/messages.h"
#include "console/progress.h"
#include "sys/runState.h"
#include "splitter/copyWays.h"
#include "splitter/pieceCreate.h"
#include "splitter/pieceLedger.h"
#include "splitter/pieceName.h"
#include "splitter/pieceSums.h"
#include "splitter/splitStream.h"
#include "logged/fileOps.h"

namespace {

// Where the split stands.
struct SplitAt {
    ULONG iPiece;           // the piece being written, from 1
    HFILE hfPiece;          // its handle; HFILE_NONE until it is created
    LONGLONG cbPieceLeft;   // its bytes not yet written
    ULONG cbReadLeft;       // bytes of the last buffer read not yet written; 0: the next write needs a read
    LONGLONG cbUnread;      // bytes of the source not yet read, as measured
};

// The bytes of the next write: up to where the piece or the read ends.
ULONG nextRun(const SplitAt *pAt)
{
    return pAt->cbPieceLeft < pAt->cbReadLeft ? (ULONG)pAt->cbPieceLeft : pAt->cbReadLeft;
}

// A new buffer read of cb bytes.
void takeRead(SplitAt *pAt, ULONG cb)
{
    pAt->cbReadLeft = cb;
    pAt->cbUnread -= cb;
}

// cb bytes written.
void passRun(SplitAt *pAt, ULONG cb)
{
    pAt->cbPieceLeft -= cb;
    pAt->cbReadLeft -= cb;
    updateProgress(cb);
}

// Creates the piece at the position unless it is open already.
BOOL startPiece(SplitAt *pAt)
{
    if (pAt->hfPiece != HFILE_NONE)
        return TRUE;
    pAt->cbPieceLeft = rs.cbPiece;
    if (pAt->iPiece == rs.cPieces)
        pAt->cbPieceLeft = rs.cbWholeFile - (LONGLONG)(pAt->iPiece - 1) * rs.cbPiece;
    pAt->hfPiece = createPiece(pAt->iPiece, pAt->cbPieceLeft);
    return pAt->hfPiece != HFILE_NONE ? TRUE : FALSE;
}

// The piece written to its end: closed and noted (pieceLedger.h).
BOOL endPiece(SplitAt *pAt)
{
    HFILE hf = pAt->hfPiece;
    pAt->hfPiece = HFILE_NONE;
    return closeFinishedPiece(pAt->iPiece, hf);
}

CopyEnd failPiece(SplitAt *pAt)
{
    fileClose(pAt->hfPiece);
    pAt->hfPiece = HFILE_NONE;
    return COPY_FAILED;
}

// What the loop would have shown of a stretch the copy moved, counted
// before anything is reported: each buffer's read once, when the loop would
// read it (a stretch that came back short met the source's end: that read
// is what it gave), and the writes stored whole.
struct Stretch {
    const SplitAt *pAt;   // where the stretch began
    ULONG cbAsked;
};

void countStretch(void *pvStretch, ULONG cbRead, ULONG cbWritten)
{
    const Stretch *pStretch = (const Stretch *)pvStretch;
    ULONG cbReadLeft = pStretch->pAt->cbReadLeft;
    LONGLONG cbUnread = pStretch->pAt->cbUnread;
    BOOL fSourceEnded = cbWritten == cbRead && cbRead < pStretch->cbAsked ? TRUE : FALSE;
    for (ULONG cbDone = 0; cbDone < cbRead;) {
        if (cbReadLeft == 0) {
            cbReadLeft = cbUnread < rs.cbBuffer ? (ULONG)cbUnread : rs.cbBuffer;
            if (cbReadLeft == 0)
                break;
            cbUnread -= cbReadLeft;
            updateProgress(fSourceEnded && cbRead - cbDone < cbReadLeft ? cbRead - cbDone : cbReadLeft);
        }
        ULONG cb = cbRead - cbDone < cbReadLeft ? cbRead - cbDone : cbReadLeft;
        cbDone += cb;
        cbReadLeft -= cb;
    }
    updateProgress(cbWritten);
}

// cb bytes moved by the copy: the reads and runs the loop would have made
// for them (counted by countStretch).
void passStretch(SplitAt *pAt, ULONG cb)
{
    while (cb > 0) {
        if (pAt->cbReadLeft == 0)
            takeRead(pAt, pAt->cbUnread < rs.cbBuffer ? (ULONG)pAt->cbUnread : rs.cbBuffer);
        ULONG cbRun = cb < pAt->cbReadLeft ? cb : pAt->cbReadLeft;
        if (cbRun == 0)
            break;
        pAt->cbPieceLeft -= cbRun;
        pAt->cbReadLeft -= cbRun;
        cb -= cbRun;
    }
}

CopyEnd copyLoop(SplitAt *pAt)
{
    LONGLONG cbStep = sumsStepBytes(progressStepBytes());
    for (; pAt->iPiece <= rs.cPieces; ++pAt->iPiece) {
        if (!startPiece(pAt))
            return COPY_FAILED;
        while (pAt->cbPieceLeft > 0) {
            // The loop's writes within the stretch: up to the end of the
            // current read, then a whole buffer each.
            ULONG cbFirstWrite = pAt->cbReadLeft;
            if (cbFirstWrite == 0)
                cbFirstWrite = pAt->cbUnread < rs.cbBuffer ? (ULONG)pAt->cbUnread : rs.cbBuffer;
            Stretch stretch = {pAt, copyStretch(pAt->cbPieceLeft, cbStep)};
            LONG cbMoved = fileCopyWrites(rs.hfWholeFile, pAt->hfPiece, stretch.cbAsked, cbFirstWrite,
                                          rs.cbBuffer, countStretch, &stretch);
            if (cbMoved == FILECOPY_REFUSED)
                return COPY_REFUSED;
            if (cbMoved == 0)
                fileReportShortRead(rs.pszWholeFile);
            if (cbMoved <= 0)
                return failPiece(pAt);
            passStretch(pAt, (ULONG)cbMoved);
            sumsFeedCopied(pAt->hfPiece, (ULONG)cbMoved);
        }
        if (!endPiece(pAt) || !sumsPieceEnd(pAt->iPiece))
            return COPY_FAILED;
    }
    return COPY_DONE;
}

CopyEnd bufferLoop(SplitAt *pAt)
{
    ULONG cbHeld = 0;            // bytes of the read in the buffer, not yet written
    PBYTE pbNext = rs.pbBuffer;  // the first of them
    for (; pAt->iPiece <= rs.cPieces; ++pAt->iPiece) {
        if (!startPiece(pAt))
            return COPY_FAILED;
        while (pAt->cbPieceLeft > 0) {
            if (cbHeld == 0) {
                // The rest of a read that the copy began was counted with it.
                BOOL fCounted = pAt->cbReadLeft != 0 ? TRUE : FALSE;
                LONG cbRead = fileRead(rs.hfWholeFile, rs.pbBuffer, fCounted ? pAt->cbReadLeft : rs.cbBuffer);
                if (cbRead == 0)
                    fileReportShortRead(rs.pszWholeFile);
                if (cbRead <= 0)
                    return failPiece(pAt);
                if (fCounted)
                    pAt->cbReadLeft = (ULONG)cbRead;
                else {
                    takeRead(pAt, (ULONG)cbRead);
                    updateProgress((ULONG)cbRead);
                }
                cbHeld = (ULONG)cbRead;
                pbNext = rs.pbBuffer;
            }
            ULONG cb = nextRun(pAt);
            if (fileWrite(pAt->hfPiece, pbNext, cb) == 0)
                return failPiece(pAt);
            sumsFeedBuffer(pbNext, cb);
            pbNext += cb;
            cbHeld -= cb;
            passRun(pAt, cb);
        }
        if (!endPiece(pAt) || !sumsPieceEnd(pAt->iPiece))
            return COPY_FAILED;
    }
    return COPY_DONE;
}

} // namespace

BOOL splitFile()
{
    if (rs.flRun & RS_STREAM)
        return splitStream();
    showMessage(1, "Splitting:\r\n %s\r\nin %u pieces of %lld bytes...", rs.pszWholeFile, rs.cPieces,
                (long long)rs.cbPiece);
    SplitAt at = {1, HFILE_NONE, 0, 0, rs.cbWholeFile};
    CopyEnd end = copyInSystem() ? copyLoop(&at) : COPY_REFUSED;
    if (end == COPY_REFUSED)
        end = bufferLoop(&at);
    // The sums file is written before the pieces are looked at again: were it
    // one of them after all (a link made to a piece while the split ran),
    // the piece's check finds it changed.
    if (end != COPY_DONE || !sumsJobEnd() || !piecesAsWritten())
        return FALSE;
    noteOlderPieces();
    return TRUE;
}

void noteOlderPieces()
{
    // vum deletes nothing; a join by mask would take them, so they are named.
    // A number wider than the mask's digits names no piece of this mask.
    ULONG cDigits = 1;
    for (ULONG n = rs.cPieces + 1; n >= 10; n /= 10)
        ++cDigits;
    if (cDigits > rs.maskSplit.cDigits)
        return;
    char achNext[CCHMAXPATH];
    splitPieceName(achNext, rs.cPieces + 1);
    FILEID id;
    if (DosQueryFileId(achNext, &id) == NO_ERROR)
        showMessage(-1, "pieces of another split remain, from %s", achNext);
}
