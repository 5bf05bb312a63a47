// The help file copied to standard output.
#include "viewer/helpOutput.h"

#include "console/plainOutput.h"
#include "sys/runState.h"
#include "logged/fileOps.h"
#include "viewer/helpText.h"
#include "sys/vioCalls.h"

// Chooses plain text when standard output is not the console or a brief full-screen probe cannot
// get a mode, and copies the help file there in chunks.
BOOL helpGoesAsText()
{
    if (!isConsoleHandle(1))
        return TRUE;
    enterFullScreen();
    VIOMODEINFO mode = {};
    mode.cb = 8;
    BOOL fDrawable = VioGetMode(&mode, 0) == NO_ERROR;
    leaveFullScreen();
    return !fDrawable;
}

BOOL writeHelpText()
{
    char achName[CCHMAXPATH];
    if (!deriveHelpFileName(achName))
        return FALSE;
    HFILE hf = fileOpen(achName, FOPEN_READ, 0);
    if (hf == HFILE_NONE)
        return FALSE;
    char achChunk[16384];
    LONG cbRead;
    // End of file, a failed read and a refused write all end the loop; rs.rc decides the result.
    while ((cbRead = fileRead(hf, achChunk, sizeof achChunk)) > 0
           && writePlainOutput(achChunk, (ULONG)cbRead)) {
    }
    fileClose(hf);
    return rs.rc == NO_ERROR;
}
