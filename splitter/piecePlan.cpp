// Deriving the piece count from the piece size and the other way round, so
// that every piece but the last has cbPiece bytes and the last at least one.
#include "splitter/piecePlan.h"

#include "console/messages.h"
#include "sys/runState.h"

// The largest count of pieces a split may have.
static const ULONGLONG C_PIECES_MAX = 99999;

BOOL sizePiecesFromCount()
{
    if ((LONGLONG)rs.cPieces > rs.cbWholeFile) {
        showError(SE_STOP, SE_PLAIN, "the count of file pieces is greater than the size of the whole file");
        return FALSE;
    }
    rs.cbPiece = rs.cbWholeFile / rs.cPieces + (rs.cbWholeFile % rs.cPieces ? 1 : 0);
    // Many pieces of a small file: the rounded-up size would leave the last
    // ones empty, so the count follows from the size.
    if ((LONGLONG)rs.cPieces > rs.cbPiece)
        return countPiecesFromSize();
    return TRUE;
}

BOOL countPiecesFromSize()
{
    if (rs.cbPiece == 0) {
        showError(SE_STOP, SE_PLAIN, "the file piece size is 0 bytes.\r\nNo split operation is possible");
        return FALSE;
    }
    // A size of 2^63 or more arrives negative: larger than any file.
    ULONGLONG q = 1;
    if (rs.cbPiece > 0)
        q = (ULONGLONG)(rs.cbWholeFile / rs.cbPiece + (rs.cbWholeFile % rs.cbPiece ? 1 : 0));
    if (q <= 1) {
        showError(SE_STOP, SE_PLAIN, "nothing to do.\r\nfile piece size is larger than the size of the whole file");
        return FALSE;
    }
    if (q > C_PIECES_MAX) {
        showError(SE_STOP, SE_PLAIN, "The number of file pieces is too large (%llu)", (unsigned long long)q);
        return FALSE;
    }
    rs.cPieces = (ULONG)q;
    return TRUE;
}

BOOL planStreamPieces()
{
    if (rs.cbPiece == 0) {
        showError(SE_STOP, SE_PLAIN, "the file piece size is 0 bytes.\r\nNo split operation is possible");
        return FALSE;
    }
    // A size of 2^63 or more arrives negative: one piece holds any stream.
    if (rs.cbPiece < 0)
        rs.cbPiece = 0x7FFFFFFFFFFFFFFFLL;
    // The mask is taken as given: its digits number at most this many.
    ULONGLONG cMost = 1;
    for (ULONG i = 0; i < rs.maskSplit.cDigits && cMost <= C_PIECES_MAX; ++i)
        cMost *= 10;
    cMost -= 1;
    rs.cPieces = (ULONG)(cMost < C_PIECES_MAX ? cMost : C_PIECES_MAX);
    return TRUE;
}

LONGLONG lastPieceSize()
{
    return rs.cbWholeFile - (LONGLONG)(rs.cPieces - 1) * rs.cbPiece;
}
