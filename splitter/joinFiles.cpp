// Copying the pieces into the whole file through the one buffer. The buffer
// is filled across piece boundaries, each read asks for all its free room,
// and the whole file receives only full buffers but for the last write.
//
// Without a trace the system moves the bytes itself (fileCopy): the whole
// rest of a piece in one call, or one step of the progress bar where one is
// drawn, exactly the bytes measured; the progress display counts as for the
// loop: the bytes read, each write where the buffer would be full and at the
// end.
// Where the system refuses, the buffer loop goes on from the position the
// copy reached, with the part of the buffer that the copy wrote left out.
#include "splitter/joinFiles.h"

#include "console/choice.h"
#include "console/messages.h"
#include "console/progress.h"
#include "sys/runState.h"
#include "splitter/copyWays.h"
#include "splitter/joinAhead.h"
#include "splitter/jobPrepare.h"
#include "splitter/pieceName.h"
#include "splitter/pieceSums.h"
#include "logged/fileOps.h"

namespace {

// The piece's turn, shown before it is opened, or taken where it was opened
// ahead; the name into pchName (CCHMAXPATH bytes).
void showReading(ULONG iPiece, PCH pchName)
{
    joinPieceName(pchName, iPiece, -1);
    showMessage(6, "Reading file part %5u\r\n(%s)...\r\n", iPiece, pchName);
}

} // namespace

BOOL openPiece(ULONG iPiece, LONGLONG *pcbSize, HFILE *phf)
{
    char achName[CCHMAXPATH];
    showReading(iPiece, achName);
    if (rs.flRun & RS_CONFIRM)
        pressAnyKey();
    HFILE hf;
    for (;;) {
        hf = fileOpen(achName, FOPEN_READ, 0);
        if (hf != HFILE_NONE)
            break;
        if (!askRetry("Failed to open the file...\r\n"
                      "   [%c] ... retry,\r\n"
                      "   [%c] ... terminate the program."))
            return FALSE;
    }
    LONGLONG cbSize = fileSizeByHandle(hf);
    if (cbSize < 0) {
        fileClose(hf);
        return FALSE;
    }
    *pcbSize = cbSize;
    *phf = hf;
    return TRUE;
}

HFILE openStandardOutput()
{
    HFILE hf = HFILE_NONE;
    rs.rc = DosDupHandle(1, &hf);
    if (rs.rc == NO_ERROR)
        return hf;
    return (HFILE)showSysError(-1, "failed to open the file:\r\n%s.\r\n", rs.pszWholeFile, rs.rc);
}

namespace {

// Where the join stands.
struct JoinAt {
    ULONG iPiece;           // the piece being read, from 1
    HFILE hfPiece;          // its handle; HFILE_NONE until it is open
    LONGLONG cbPieceLeft;   // its bytes not yet read, as measured
    ULONG cbRoom;           // free room of the buffer: what the next read asks for
    HFILE hfNext;           // the piece after it, opened ahead; HFILE_NONE: none
    LONGLONG cbNext;        // its measured size
};

void endPiece(JoinAt *pAt)
{
    fileClose(pAt->hfPiece);
    pAt->hfPiece = HFILE_NONE;
}

// Opens the piece at the position unless it is open already, or takes it
// where it was opened ahead; once it is checked, the next one is opened
// ahead where that may be.
BOOL startPiece(JoinAt *pAt)
{
    if (pAt->hfPiece != HFILE_NONE)
        return TRUE;
    if (pAt->hfNext != HFILE_NONE) {
        char achName[CCHMAXPATH];
        showReading(pAt->iPiece, achName);
        pAt->hfPiece = pAt->hfNext;
        pAt->cbPieceLeft = pAt->cbNext;
        pAt->hfNext = HFILE_NONE;
    } else {
        if (!openPiece(pAt->iPiece, &pAt->cbPieceLeft, &pAt->hfPiece))
            return FALSE;
        // A piece shorter now than the size pass found it ends in a read fault.
        pAt->cbPieceLeft = measuredPieceSize(pAt->iPiece, pAt->cbPieceLeft);
    }
    if (!checkPieceAhead(pAt->iPiece, pAt->hfPiece, pAt->cbPieceLeft)) {
        endPiece(pAt);
        return FALSE;
    }
    openPieceAhead(pAt->iPiece + 1, &pAt->hfNext, &pAt->cbNext);
    return TRUE;
}

// The end of a piece read to its end: its sum, taken beside the copy or by
// its check ahead, where the piece is still the file it was at its check.
BOOL endCheckedPiece(JoinAt *pAt)
{
    BOOL fAsChecked = pieceCopiedAsChecked(pAt->iPiece, pAt->hfPiece);
    endPiece(pAt);
    if (!fAsChecked)
        return FALSE;
    return piecesCheckedAhead() || sumsPieceEnd(pAt->iPiece);
}

// A read that gave cb bytes (below 0: it failed and was reported). A piece
// that ends before its measured size is a read fault.
BOOL takeRead(JoinAt *pAt, LONG cb)
{
    if (cb == 0 && pAt->cbPieceLeft > 0) {
        endPiece(pAt);
        char achName[CCHMAXPATH];
        joinPieceName(achName, pAt->iPiece, -1);
        fileReportShortRead(achName);
        return FALSE;
    }
    if (cb < 0) {
        endPiece(pAt);
        return FALSE;
    }
    pAt->cbRoom -= (ULONG)cb;
    pAt->cbPieceLeft -= cb;
    return TRUE;
}

// Counts a full buffer as written: the progress advances by one buffer, and
// the room for the next reads is a whole buffer again.
void passFullBuffer(JoinAt *pAt)
{
    pAt->cbRoom = rs.cbBuffer;
    updateProgress(rs.cbBuffer);
}

// The last write: what the buffer holds at the end.
void passLastWrite(const JoinAt *pAt)
{
    if (pAt->cbRoom != rs.cbBuffer)
        updateProgress(rs.cbBuffer - pAt->cbRoom);
}

void countRead(void *, ULONG cbRead)
{
    updateProgress(cbRead);
}

// cb bytes moved by the copy (0 or below: as for a read): the reads the loop
// would have made for them, counted by fileCopy, and a write wherever they
// fill the buffer.
BOOL passStretch(JoinAt *pAt, LONG cb)
{
    if (cb <= 0)
        return takeRead(pAt, cb);
    pAt->cbPieceLeft -= cb;
    ULONG cbLeft = (ULONG)cb;
    while (cbLeft >= pAt->cbRoom) {
        cbLeft -= pAt->cbRoom;
        passFullBuffer(pAt);
    }
    pAt->cbRoom -= cbLeft;
    return TRUE;
}

// Each call asks for the bytes of the piece still to come, all of them where
// no progress bar is drawn, so an empty piece costs no call.
CopyEnd copyLoop(JoinAt *pAt)
{
    BOOL fAhead = piecesCheckedAhead();
    LONGLONG cbStep = sumsStepBytes(progressStepBytes());
    for (; pAt->iPiece <= rs.cPieces; ++pAt->iPiece) {
        if (!startPiece(pAt))
            return COPY_FAILED;
        while (pAt->cbPieceLeft > 0) {
            // Into a pipe the bytes are spliced.
            LONG cb = (rs.flRun & RS_TOPIPE ? fileSplice : fileCopy)(
                pAt->hfPiece, rs.hfWholeFile, copyStretch(pAt->cbPieceLeft, cbStep), countRead, nullptr);
            if (cb == FILECOPY_REFUSED)
                return COPY_REFUSED;
            if (!passStretch(pAt, cb))
                return COPY_FAILED;
            if (!fAhead)
                sumsFeedCopied(rs.hfWholeFile, (ULONG)cb);
        }
        if (!endCheckedPiece(pAt))
            return COPY_FAILED;
    }
    passLastWrite(pAt);
    return COPY_DONE;
}

CopyEnd bufferLoop(JoinAt *pAt)
{
    // What the copy wrote of the buffer's stretch before it was refused is
    // not written again.
    BOOL fAhead = piecesCheckedAhead();
    PBYTE pbUnwritten = rs.pbBuffer + (rs.cbBuffer - pAt->cbRoom);
    PBYTE pbFill = pbUnwritten;
    for (; pAt->iPiece <= rs.cPieces; ++pAt->iPiece) {
        if (!startPiece(pAt))
            return COPY_FAILED;
        do {
            LONG cb = fileRead(pAt->hfPiece, pbFill, pAt->cbRoom);
            // A piece that grew after it was measured gives its measured
            // bytes, as the copy moves them; the rest of the read is left
            // where the next read overwrites it.
            if (cb > pAt->cbPieceLeft)
                cb = (LONG)pAt->cbPieceLeft;
            if (!takeRead(pAt, cb))
                return COPY_FAILED;
            if (!fAhead)
                sumsFeedBuffer(pbFill, (ULONG)cb);
            updateProgress((ULONG)cb);
            pbFill += cb;
            if (pAt->cbRoom == 0) {
                if (fileWrite(rs.hfWholeFile, pbUnwritten, (ULONG)(pbFill - pbUnwritten)) == 0) {
                    endPiece(pAt);
                    return COPY_FAILED;
                }
                pbUnwritten = pbFill = rs.pbBuffer;
                passFullBuffer(pAt);
            }
        } while (pAt->cbPieceLeft > 0);
        if (!endCheckedPiece(pAt))
            return COPY_FAILED;
        // A stream's reader gets each piece once it is read (and checked),
        // not only when the buffer is full.
        ULONG cbPending = (ULONG)(pbFill - pbUnwritten);
        if ((rs.flRun & RS_TOSTDOUT) && cbPending != 0) {
            if (fileWrite(rs.hfWholeFile, pbUnwritten, cbPending) == 0)
                return COPY_FAILED;
            updateProgress(cbPending);
            pbUnwritten = pbFill = rs.pbBuffer;
            pAt->cbRoom = rs.cbBuffer;
        }
    }
    ULONG cb = (ULONG)(pbFill - pbUnwritten);
    if (cb != 0 && fileWrite(rs.hfWholeFile, pbUnwritten, cb) == 0)
        return COPY_FAILED;
    passLastWrite(pAt);
    return COPY_DONE;
}

} // namespace

BOOL joinFiles()
{
    showMessage(1, "Joining %d pieces of %lld bytes into:\r\n %s...", (int)rs.cPieces,
                (long long)rs.cbPiece, rs.pszWholeFile);
    // With one piece per medium the total is only an estimate.
    LONGLONG cbInitial = rs.flRun & RS_ONEPIECE ? 0 : rs.cbWholeFile;
    rs.hfWholeFile = rs.flRun & RS_TOSTDOUT ? openStandardOutput()
                                            : fileOpen(rs.pszWholeFile, sumsOpenKind(FOPEN_CREATE), cbInitial);
    if (rs.hfWholeFile == HFILE_NONE)
        return FALSE;

    JoinAt at = {1, HFILE_NONE, 0, rs.cbBuffer, HFILE_NONE, 0};
    // Standard output cannot be read back (a pipe, or a file open for writing
    // only): under /K the sums of a join into it are taken by the checks of
    // the pieces ahead of their copy, not from what is written.
    CopyEnd end = copyInSystem() ? copyLoop(&at) : COPY_REFUSED;
    if (end == COPY_REFUSED)
        end = bufferLoop(&at);
    if (at.hfNext != HFILE_NONE)
        dropPieceAhead(at.iPiece + 1, at.hfNext);
    return end == COPY_DONE && sumsJobEnd() ? TRUE : FALSE;
}
