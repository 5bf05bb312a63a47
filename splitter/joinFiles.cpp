// Copying the pieces into the whole file through the one buffer. The buffer
// is filled across piece boundaries, each read asks for all its free room,
// and the whole file receives only full buffers but for the last write.
//
// Without a trace the system moves each stretch itself (fileCopy). It keeps
// the stretches of the reads (each asks for the room the buffer would have,
// so a piece is moved in stretches of at most cbBuffer bytes, cut at its
// end), the progress (each stretch as read and as written), the messages and
// the codes, and the whole file still receives only the pieces' bytes, in
// order. What it cannot keep is the buffer: no byte passes through it, so
// the whole file receives each stretch as it comes, not full buffers. Where
// the system refuses, the buffer loop takes over, with an empty buffer, at
// the offsets the copy reached.
#include "splitter/joinFiles.h"

#include "console/choice.h"
#include "console/messages.h"
#include "console/progress.h"
#include "frame/runState.h"
#include "splitter/pieceName.h"
#include "sys/fileOps.h"

BOOL openPiece(ULONG iPiece, LONGLONG *pcbSize, HFILE *phf)
{
    char achName[CCHMAXPATH];
    joinPieceName(achName, iPiece, -1);
    showMessage(6, "Reading file part %5u\r\n(%s)...\r\n", iPiece, achName);
    if (rs.flRun & RS_CONFIRM)
        pressAnyKey();
    HFILE hf;
    for (;;) {
        hf = fileOpen(achName, FOPEN_READ, 0);
        if (hf != HFILE_NONE)
            break;
        // S and R are offered; R stops, any other answer tries again.
        if (!(rs.flRun & RS_CONFIRM) ||
            askChoice("Failed to open the file...\r\n"
                      "   [%c] ... retry,\r\n"
                      "   [%c] ... terminate the program.",
                      "SRT") == 1)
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

BOOL joinFiles()
{
    showMessage(1, "Joining %d pieces of %lld bytes into:\r\n %s...", (int)rs.cPieces,
                (long long)rs.cbPiece, rs.pszWholeFile);
    // With one piece per medium the total is only an estimate.
    LONGLONG cbInitial = rs.flRun & RS_ONEPIECE ? 0 : rs.cbWholeFile;
    rs.hfWholeFile = fileOpen(rs.pszWholeFile, FOPEN_CREATE, cbInitial);
    if (rs.hfWholeFile == HFILE_NONE)
        return FALSE;

    // Under /V every read and write has its trace line, so the loop runs.
    BOOL fCopy = (rs.flRun & RS_VERBOSE) ? FALSE : TRUE;
    LONG cbAvail = (LONG)rs.cbBuffer;  // free room of the buffer
    PBYTE pbFill = rs.pbBuffer;
    for (ULONG i = 1; i <= rs.cPieces; ++i) {
        LONGLONG cbLeft = 0;
        HFILE hfPiece = HFILE_NONE;
        if (!openPiece(i, &cbLeft, &hfPiece))
            return FALSE;
        // At least one read, so an empty piece costs one read of 0 bytes. A
        // piece that grew since it was measured ends with that read.
        do {
            LONG cb = FILECOPY_REFUSED;
            if (fCopy) {
                cb = fileCopy(hfPiece, rs.hfWholeFile, (ULONG)cbAvail, updateProgress);
                if (cb == FILECOPY_REFUSED) {
                    fCopy = FALSE;
                    cbAvail = (LONG)rs.cbBuffer;
                    pbFill = rs.pbBuffer;
                }
            }
            if (!fCopy)
                cb = fileRead(hfPiece, pbFill, (ULONG)cbAvail);
            if (cb < 0) {
                fileClose(hfPiece);
                return FALSE;
            }
            if (cb == 0 && cbLeft > 0) {
                fileClose(hfPiece);
                char achName[CCHMAXPATH];
                joinPieceName(achName, i, -1);
                fileReportShortRead(achName);
                return FALSE;
            }
            cbAvail -= cb;
            // The loop's read; for the copy (whose read fileCopy counted) the
            // stretch as written into the whole file.
            updateProgress((ULONG)cb);
            if (fCopy) {
                if (cbAvail == 0)
                    cbAvail = (LONG)rs.cbBuffer;
            } else {
                pbFill += cb;
                if (cbAvail == 0) {
                    if (fileWrite(rs.hfWholeFile, rs.pbBuffer, rs.cbBuffer) == 0) {
                        fileClose(hfPiece);
                        return FALSE;
                    }
                    cbAvail = (LONG)rs.cbBuffer;
                    pbFill = rs.pbBuffer;
                    updateProgress(rs.cbBuffer);
                }
            }
            cbLeft -= cb;
        } while (cbLeft > 0);
        fileClose(hfPiece);
    }

    // The copy leaves nothing in the buffer.
    ULONG cb = fCopy ? 0 : rs.cbBuffer - (ULONG)cbAvail;
    if (cb != 0) {
        if (fileWrite(rs.hfWholeFile, rs.pbBuffer, cb) == 0)
            return FALSE;
        updateProgress(cb);
    }
    return TRUE;
}
