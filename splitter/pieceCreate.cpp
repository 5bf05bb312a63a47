// The creation of a piece of a split, the same for a file and a stream.
#include "splitter/pieceCreate.h"

#include "console/choice.h"
#include "console/messages.h"
#include "sys/runState.h"
#include "splitter/freeSpace.h"
#include "splitter/pieceName.h"
#include "splitter/pieceSums.h"
#include "logged/fileOps.h"

HFILE createPiece(ULONG iPiece, LONGLONG cbSize)
{
    return createPieceReserving(iPiece, cbSize, cbSize);
}

HFILE createPieceReserving(ULONG iPiece, LONGLONG cbSize, LONGLONG cbInitial)
{
    char achPath[CCHMAXPATH];
    splitPieceName(achPath, iPiece);
    showMessage(6, "Writing file part %5u\r\n(%s)...\r\n", iPiece, achPath);
    if (rs.flRun & RS_CONFIRM)
        pressAnyKey();
    if (!ensureFreeSpace(cbSize, rs.pszOutDir))
        return HFILE_NONE;
    return fileOpen(achPath, sumsOpenKind(FOPEN_CREATE_EXCL), cbInitial);
}
