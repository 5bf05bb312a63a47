// Copying the whole file into its pieces through the one buffer. A read can
// feed several pieces and a piece can take several reads; the source is read
// only in whole-buffer requests and each write is the largest run that the
// buffer and the piece allow.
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

BOOL splitFile()
{
    showMessage(1, "Splitting:\r\n %s\r\nin %u pieces of %lld bytes...", rs.pszWholeFile, rs.cPieces,
                (long long)rs.cbPiece);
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
            if (cbAvail == 0) {
                cbAvail = fileRead(rs.hfWholeFile, rs.pbBuffer, rs.cbBuffer);
                if (cbAvail < 0) {
                    fileClose(hfPiece);
                    return FALSE;
                }
                if (cbAvail == 0) {
                    // The source is shorter than it was when measured.
                    rs.rc = ERROR_READ_FAULT;
                    showSysError(0, "file read operation failed:\r\n%s\r\nended before its expected size.\r\n",
                                 rs.pszWholeFile, rs.rc);
                    fileClose(hfPiece);
                    return FALSE;
                }
                updateProgress((ULONG)cbAvail);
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
