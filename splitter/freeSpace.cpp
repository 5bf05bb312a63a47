// Room on the file system of the pieces: the query, the test with its retry
// question, and the up-front estimate for all pieces of a split.
#include "splitter/freeSpace.h"

#include "console/choice.h"
#include "console/messages.h"
#include "sys/runState.h"
#include "splitter/piecePlan.h"
#include "sys/dosCalls.h"

#include <cstdint>

LONGLONG queryFreeSpace(PCSZ pszPath, ULONG *pcbSector)
{
    // The drive named in messages: a leading "X:" names it, any other path
    // lies on the current drive.
    ULONG ulDisk = 0;
    if (pszPath && pszPath[0] && pszPath[1] == ':') {
        ulDisk = (ULONG)(pszPath[0] & 0x9F);
    } else {
        ULONG ulLogical = 0;
        DosQueryCurrentDisk(&ulDisk, &ulLogical);
    }

    // The directory itself is asked about; "" is the root.
    PCSZ pszDir = pszPath && !pszPath[0] ? "\\" : pszPath;
    FSALLOCATE fsa = {};
    rs.rc = DosQueryFSInfo(pszDir, FSIL_ALLOC, &fsa, sizeof fsa);
    if (rs.rc != NO_ERROR) {
        showError(SE_STOP, SE_PLAIN,
                  "failed to get the amount of available space for drive %c:.\r\n"
                  "DosQueryFSInfo() returned %d",
                  (char)(ulDisk + 64), (int)rs.rc);
        return -1;
    }
    if (pcbSector)
        *pcbSector = fsa.cbSector;
    // More room than a signed 64-bit count can hold is as good as that much.
    ULONGLONG cbUnit = (ULONGLONG)fsa.cbSector * fsa.cSectorUnit;
    if (fsa.cUnitAvail != 0 && cbUnit > (ULONGLONG)INT64_MAX / fsa.cUnitAvail)
        return INT64_MAX;
    return (LONGLONG)(cbUnit * fsa.cUnitAvail);
}

BOOL ensureFreeSpace(LONGLONG cbRequired, PCSZ pszPath)
{
    for (;;) {
        // A failed query (-1) counts as too little room.
        if (queryFreeSpace(pszPath, nullptr) >= cbRequired)
            return TRUE;
        if (rs.flRun & RS_UNATTENDED) {
            rs.rc = ERROR_DISK_FULL;
            showError(SE_STOP, SE_PLAIN, "not enough disk space for the required operation");
            return FALSE;
        }
        if (askChoice("There is not enough disk space...\r\n"
                      "   [%c] ... retry (after having freed disk space),\r\n"
                      "   [%c] ... terminate the program.",
                      "RT") == 1) {
            rs.rc = ERROR_DISK_FULL;
            return FALSE;
        }
    }
}

LONGLONG roundUpToSectors(LONGLONG cb, ULONG cbSector)
{
    if (cbSector == 0)
        return cb;
    return (cb / cbSector + (cb % cbSector ? 1 : 0)) * cbSector;
}

BOOL checkSplitSpace()
{
    if (rs.flRun & RS_NOCHECK)
        return TRUE;
    LONGLONG cbLast = lastPieceSize();
    ULONG cbSector = 0;
    if (queryFreeSpace(rs.pszOutDir, &cbSector) < 0)
        return FALSE;
    LONGLONG cbRequired = roundUpToSectors(rs.cbPiece, cbSector);
    // A stream's end is unknown: the first piece is what is known to come.
    if (!(rs.flRun & (RS_ONEPIECE | RS_STREAM)))
        cbRequired = cbRequired * (LONGLONG)(rs.cPieces - 1) + roundUpToSectors(cbLast, cbSector);
    return ensureFreeSpace(cbRequired, rs.pszOutDir);
}
