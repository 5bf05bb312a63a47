// Copying the whole file into its pieces through the one buffer. A read can
// feed several pieces and a piece can take several reads; the source is read
// only in whole-buffer requests and each write is the largest run that the
// buffer and the piece allow.
//
// Without a trace the system moves each of those runs itself (fileCopy):
// the same stretches, cut where the buffer and the pieces would cut them,
// each reported to the progress display as read and as written, with the
// same messages and codes; only the bytes never pass through the buffer.
// Where the system refuses, the buffer loop takes over at the offsets the
// copy reached.
#include "splitter/splitFile.h"

#include "console/choice.h"
#include "console/messages.h"
#include "console/progress.h"
#include "frame/runState.h"
#include "splitter/freeSpace.h"
#include "splitter/pieceName.h"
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

// The copy counts its reads as the loop does: the whole buffer's read once,
// when the first stretch of that buffer was read. A first stretch that came
// back short met the source's end: the read is what it gave. (A source that
// shrank into a later stretch of a buffer is counted as measured.)
static ULONG cbReadOwed = 0;
static ULONG cbFirstStretch = 0;

static void countBufferRead(ULONG cbRead)
{
    if (cbReadOwed == 0)
        return;
    updateProgress(cbRead < cbFirstStretch ? cbRead : cbReadOwed);
    cbReadOwed = 0;
}

BOOL splitFile()
{
    showMessage(1, "Splitting:\r\n %s\r\nin %u pieces of %lld bytes...", rs.pszWholeFile, rs.cPieces,
                (long long)rs.cbPiece);
    // Under /V every read and write has its trace line, so the loop runs.
    BOOL fCopy = (rs.flRun & RS_VERBOSE) ? FALSE : TRUE;
    LONGLONG cbCopied = 0;     // copy: bytes moved so far
    ULONG cbCopyRoom = 0;      // copy: bytes of the buffer's stretch not yet moved
    LONG cbAvail = 0;          // read and not yet written
    PBYTE pbRead = rs.pbBuffer;  // first byte not yet written
    for (ULONG i = 1; i <= rs.cPieces; ++i) {
        LONGLONG cbLeft = rs.cbPiece;
        if (i == rs.cPieces)
            cbLeft = rs.cbWholeFile - (LONGLONG)(i - 1) * rs.cbPiece;
        HFILE hfPiece = createPiece(i, cbLeft);
        if (hfPiece == HFILE_NONE)
            return FALSE;
        while (cbLeft > 0) {
            if (fCopy) {
                if (cbCopyRoom == 0) {
                    // Where the loop would read the next buffer.
                    cbCopyRoom = rs.cbBuffer;
                    LONGLONG cbRest = rs.cbWholeFile - cbCopied;
                    cbReadOwed = cbRest < cbCopyRoom ? (ULONG)cbRest : cbCopyRoom;
                }
                ULONG cb = cbLeft < cbCopyRoom ? (ULONG)cbLeft : cbCopyRoom;
                cbFirstStretch = cb;
                LONG cbMoved = fileCopy(rs.hfWholeFile, hfPiece, cb, countBufferRead);
                if (cbMoved == FILECOPY_REFUSED) {
                    // The loop reads on from here; a buffer whose read was
                    // counted already is read to its end first, uncounted.
                    fCopy = FALSE;
                    if (cbReadOwed != 0)
                        cbCopyRoom = 0;
                    continue;
                }
                if (cbMoved <= 0) {
                    if (cbMoved == 0)
                        fileReportShortRead(rs.pszWholeFile);
                    fileClose(hfPiece);
                    return FALSE;
                }
                cbCopied += cbMoved;
                cbCopyRoom -= (ULONG)cbMoved;
                cbLeft -= cbMoved;
                updateProgress((ULONG)cbMoved);
                continue;
            }
            if (cbAvail == 0) {
                ULONG cbAsk = cbCopyRoom != 0 ? cbCopyRoom : rs.cbBuffer;
                cbAvail = fileRead(rs.hfWholeFile, rs.pbBuffer, cbAsk);
                if (cbAvail < 0) {
                    fileClose(hfPiece);
                    return FALSE;
                }
                if (cbAvail == 0) {
                    // The source is shorter than it was when measured.
                    fileReportShortRead(rs.pszWholeFile);
                    fileClose(hfPiece);
                    return FALSE;
                }
                if (cbCopyRoom == 0)
                    updateProgress((ULONG)cbAvail);
                cbCopyRoom = 0;
                pbRead = rs.pbBuffer;
            }
            ULONG cb = cbLeft < cbAvail ? (ULONG)cbLeft : (ULONG)cbAvail;
            if (fileWrite(hfPiece, pbRead, cb) == 0) {
                fileClose(hfPiece);
                return FALSE;
            }
            pbRead += cb;
            cbAvail -= (LONG)cb;
            cbLeft -= cb;
            updateProgress(cb);
        }
        fileClose(hfPiece);
    }
    return TRUE;
}
