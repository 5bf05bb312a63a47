// Copying the whole file into its pieces. The source is read in whole-buffer
// requests; a read can feed several pieces and a piece can take several
// reads; each write is the largest run that the read and the piece allow.
//
// Without a trace the system moves those same runs itself (fileCopy), with
// the same progress counts, messages and codes; only the bytes never pass
// through the buffer. Where the system refuses, the buffer loop goes on from
// the position the copy reached.
#include "splitter/splitFile.h"

#include "console/choice.h"
#include "console/messages.h"
#include "console/progress.h"
#include "frame/runState.h"
#include "splitter/copyWays.h"
#include "splitter/freeSpace.h"
#include "splitter/pieceName.h"
#include "splitter/pieceSums.h"
#include "sys/fileOps.h"

HFILE createPiece(ULONG iPiece, LONGLONG cbSize)
{
    char achPath[CCHMAXPATH];
    splitPieceName(achPath, iPiece);
    showMessage(6, "Writing file part %5u\r\n(%s)...\r\n", iPiece, achPath);
    if (rs.flRun & RS_CONFIRM)
        pressAnyKey();
    if (!ensureFreeSpace(cbSize, rs.pszOutDir))
        return HFILE_NONE;
    return fileOpen(achPath, FOPEN_CREATE_EXCL, cbSize);
}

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

void endPiece(SplitAt *pAt)
{
    fileClose(pAt->hfPiece);
    pAt->hfPiece = HFILE_NONE;
}

CopyEnd failPiece(SplitAt *pAt)
{
    endPiece(pAt);
    return COPY_FAILED;
}

// The read the copy owes the progress display: the loop counts a buffer's
// read once, when it reads it, so the first run of each read counts all of
// it. A first run that came back short met the source's end: the read is what
// it gave. (A source that shrank into a later run of a read is counted as
// measured.)
struct ReadOwed {
    ULONG cbRead;   // 0: counted already
    ULONG cbRun;    // the run asked for
};

void countRead(void *pvOwed, ULONG cbGiven)
{
    const ReadOwed *pOwed = (const ReadOwed *)pvOwed;
    if (pOwed->cbRead != 0)
        updateProgress(cbGiven < pOwed->cbRun ? cbGiven : pOwed->cbRead);
}

CopyEnd copyLoop(SplitAt *pAt)
{
    for (; pAt->iPiece <= rs.cPieces; ++pAt->iPiece) {
        if (!startPiece(pAt))
            return COPY_FAILED;
        while (pAt->cbPieceLeft > 0) {
            ReadOwed owed = {0, 0};
            if (pAt->cbReadLeft == 0) {
                // Where the loop reads the next buffer.
                owed.cbRead = pAt->cbUnread < rs.cbBuffer ? (ULONG)pAt->cbUnread : rs.cbBuffer;
                takeRead(pAt, owed.cbRead);
            }
            owed.cbRun = nextRun(pAt);
            LONG cbMoved = fileCopy(rs.hfWholeFile, pAt->hfPiece, owed.cbRun, countRead, &owed);
            if (cbMoved == FILECOPY_REFUSED) {
                // A read not counted yet is the loop's own to make.
                if (owed.cbRead != 0) {
                    pAt->cbReadLeft = 0;
                    pAt->cbUnread += owed.cbRead;
                }
                return COPY_REFUSED;
            }
            if (cbMoved == 0)
                fileReportShortRead(rs.pszWholeFile);
            if (cbMoved <= 0)
                return failPiece(pAt);
            passRun(pAt, (ULONG)cbMoved);
            sumsFeedCopied(rs.hfWholeFile, (ULONG)cbMoved);
        }
        endPiece(pAt);
        if (!sumsPieceEnd(pAt->iPiece))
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
        endPiece(pAt);
        if (!sumsPieceEnd(pAt->iPiece))
            return COPY_FAILED;
    }
    return COPY_DONE;
}

} // namespace

BOOL splitFile()
{
    showMessage(1, "Splitting:\r\n %s\r\nin %u pieces of %lld bytes...", rs.pszWholeFile, rs.cPieces,
                (long long)rs.cbPiece);
    SplitAt at = {1, HFILE_NONE, 0, 0, rs.cbWholeFile};
    CopyEnd end = copyInSystem() ? copyLoop(&at) : COPY_REFUSED;
    if (end == COPY_REFUSED)
        end = bufferLoop(&at);
    return end == COPY_DONE && sumsJobEnd() ? TRUE : FALSE;
}
