// The check of a piece before it is copied into a stream: one read of the
// whole piece through its own block (the copy then reads it again, mostly
// from the page cache) and its SHA-256 sum against the sums file.
#include "splitter/joinAhead.h"

#include "console/messages.h"
#include "sys/runState.h"
#include "splitter/pieceName.h"
#include "splitter/pieceSums.h"
#include "logged/fileOps.h"
#include "logged/memBlocks.h"
#include "sys/dosCalls.h"
#include "sys/sha256.h"

namespace {

const ULONG CB_AHEAD_BLOCK = 1048576;
PBYTE pbAhead = nullptr;
Sha256 *pShaAhead = nullptr;

} // namespace

BOOL checkPieceAhead(ULONG iPiece, HFILE hf, LONGLONG cbPiece)
{
    if (!rs.pszSumsFile || !(rs.flRun & RS_TOSTDOUT))
        return TRUE;
    if (!pbAhead && !(pbAhead = (PBYTE)memAlloc(CB_AHEAD_BLOCK)))
        return FALSE;   // reported by memAlloc
    if (!pShaAhead && !(pShaAhead = sha256New())) {
        rs.rc = ERROR_GEN_FAILURE;
        return showError(SE_STOP, SE_PLAIN, "the SHA-256 sum of the file piece %u cannot be computed", iPiece);
    }
    for (LONGLONG ib = 0; ib < cbPiece;) {
        ULONG cbWant = cbPiece - ib < CB_AHEAD_BLOCK ? (ULONG)(cbPiece - ib) : CB_AHEAD_BLOCK;
        ULONG cbGot = 0;
        APIRET rc = DosReadAt(hf, ib, pbAhead, cbWant, &cbGot);
        if (rc != NO_ERROR) {
            fileReportReadFailure(rc);
            return FALSE;
        }
        if (cbGot == 0) {
            char achName[CCHMAXPATH];
            joinPieceName(achName, iPiece, -1);
            fileReportShortRead(achName);
            return FALSE;
        }
        if (!sha256Feed(pShaAhead, pbAhead, cbGot)) {
            rs.rc = ERROR_GEN_FAILURE;
            return showError(SE_STOP, SE_PLAIN, "the SHA-256 sum of the file piece %u cannot be computed", iPiece);
        }
        ib += cbGot;
    }
    BYTE abSum[CB_SHA256];
    if (!sha256Take(pShaAhead, abSum)) {
        rs.rc = ERROR_GEN_FAILURE;
        return showError(SE_STOP, SE_PLAIN, "the SHA-256 sum of the file piece %u cannot be computed", iPiece);
    }
    return sumsComparePiece(iPiece, abSum);
}

void releasePieceAhead()
{
    if (pbAhead) {
        memFree(pbAhead);
        pbAhead = nullptr;
    }
    if (pShaAhead) {
        sha256Free(pShaAhead);
        pShaAhead = nullptr;
    }
}
