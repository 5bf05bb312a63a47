// Completing and checking the job between the command line and the copy:
// the source of a split opened and measured, the pieces planned and named,
// the batch file and the room on the drive; the pieces of a join checked and
// measured. Then the job screen and the buffer.
#include "splitter/jobPrepare.h"

#include "console/choice.h"
#include "console/messages.h"
#include "console/progress.h"
#include "sys/runState.h"
#include "splitter/fileRoles.h"
#include "splitter/freeSpace.h"
#include "splitter/joinBatch.h"
#include "splitter/pieceLedger.h"
#include "splitter/pieceName.h"
#include "splitter/pieceSums.h"
#include "splitter/piecePlan.h"
#include "splitter/splitStream.h"
#include "logged/fileOps.h"
#include "logged/memBlocks.h"
#include "sys/vioCalls.h"

// The progress scale: the labels of row 13 and the ruler of row 14.
static const char SZ_PROGRESS_SCALE[] =
    "0%    10%     20%     30%     40%     50%     60%     70%     80%     90%   100%"
    "---+---+---+---+---+---+---+---+---+---+---+---+---+---+---+---+---+---+---+---+";
static_assert(sizeof SZ_PROGRESS_SCALE == 161, "the scale is two rows of 80 characters");

BOOL prepareJob()
{
    return rs.flRun & RS_SPLIT ? prepareSplit() : prepareJoin();
}

BOOL prepareSplit()
{
    if (!openSourceFile())
        return FALSE;
    BOOL fStream = rs.flRun & RS_STREAM ? TRUE : FALSE;
    if (!fStream && !(rs.flRun & RS_BYSIZE ? countPiecesFromSize() : sizePiecesFromCount()))
        return FALSE;
    if (!fStream)
        widenPieceDigits(&rs.maskSplit, rs.cPieces);
    else if (!planStreamPieces())
        return FALSE;
    if (!splitNamesFit())
        return FALSE;
    // The directory that the check of the run's files sees is the one the
    // pieces go into.
    holdPieceDir();
    if (!nameSums() || !checkFileRoles(TRUE) || !prepareSums())
        return FALSE;
    // A stream's batch file needs its count: it is written after the last
    // piece. Its first byte is read only now, when the run is known to go.
    if (fStream ? !peekStream() : !writeJoinBatch())
        return FALSE;
    return checkSplitSpace();
}

// Standard input as the file to split: a regular file is split as one
// named; a pipe, a socket or a device is a stream, whose size is known only
// at its end. A terminal, a directory or a closed handle is refused before
// anything is read or created.
BOOL openSourceStream()
{
    showMessage(-1, "Opening:\r\n %s...", rs.pszWholeFile);
    ULONG ulType = HANDTYPE_FILE;
    PCSZ pszWhy = nullptr;
    if (DosQueryHType(0, &ulType) != NO_ERROR)
        pszWhy = "is not open";
    else if (ulType == HANDTYPE_TERMINAL)
        pszWhy = "is a terminal: a file to be splitted cannot be typed in";
    else if (ulType == HANDTYPE_DIRECTORY)
        pszWhy = "is a directory";
    else if (ulType != HANDTYPE_FILE && !(rs.flRun & RS_BYSIZE))
        pszWhy = "is a stream whose size is known only at its end: it can be splitted\r\n"
                 "by the size of the pieces (S:4Gi, say), not by their count";
    if (pszWhy) {
        showError(SE_STOP, SE_USAGE, "the file to be splitted:\r\n%s\r\n%s", rs.pszWholeFile, pszWhy);
        return FALSE;
    }
    rs.rc = DosDupHandle(0, &rs.hfWholeFile);
    if (rs.rc != NO_ERROR) {
        rs.hfWholeFile = HFILE_NONE;
        return (BOOL)showSysError(FALSE, "failed to open the file:\r\n%s.\r\n", rs.pszWholeFile, rs.rc);
    }
    if (ulType != HANDTYPE_FILE) {
        rs.flRun |= RS_STREAM;
        rs.cbWholeFile = 0;
        return TRUE;
    }
    return measureSourceFile();
}

// Standard output as the file a join creates: a terminal is refused before
// anything is read (binary data is not written to a terminal), and so are a
// directory and a closed handle. A pipe (or a device) is marked for the copy.
BOOL checkJoinOutput()
{
    ULONG ulType = HANDTYPE_FILE;
    PCSZ pszWhy = nullptr;
    if (DosQueryHType(1, &ulType) != NO_ERROR)
        pszWhy = "is not open";
    else if (ulType == HANDTYPE_TERMINAL)
        pszWhy = "is a terminal: a joined file is binary data and is not written to a terminal.\r\n"
                 "Send it into a pipe or a file (J:- ... | tar x, J:- ... > whole.iso)";
    else if (ulType == HANDTYPE_DIRECTORY)
        pszWhy = "is a directory";
    if (pszWhy) {
        showError(SE_STOP, SE_USAGE, "the file to be created:\r\n%s\r\n%s", rs.pszWholeFile, pszWhy);
        return FALSE;
    }
    if (ulType != HANDTYPE_FILE)
        rs.flRun |= RS_TOPIPE;
    return TRUE;
}

// The line added to a report that no file was named, where an argument that
// starts with '/' was passed over as an option (format: that argument).
#define SZ_READ_AS_OPTION "the argument %s was read as an option: file names that start with / go after --"

// The first argument passed over as an option that starts with '/' (the
// log's own /L excepted); null where there is none.
static PCSZ slashArgumentPassedOver()
{
    for (ULONG i = 0; i < rs.cPassedOver; ++i) {
        PCSZ pszArg = rs.apszPassedOver[i];
        char chLetter = (char)(pszArg[1] & ~0x20);
        // /U, and an /L before the last one, are options that were read.
        BOOL fOption = (chLetter == 'U' && pszArg[2] == '\0')
                       || (chLetter == 'L' && (pszArg[2] == '\0' || pszArg[2] == ':'));
        if (pszArg[0] == '/' && !fOption)
            return pszArg;
    }
    return nullptr;
}

BOOL openSourceFile()
{
    if (!rs.pszWholeFile) {
        PCSZ pszSlash = slashArgumentPassedOver();
        if (pszSlash)
            showError(SE_STOP, SE_USAGE, "the name of the file to be splitted has not been specified\r\n"
                      SZ_READ_AS_OPTION, pszSlash);
        else
            showError(SE_STOP, SE_USAGE, "the name of the file to be splitted has not been specified");
        return FALSE;
    }
    if (isStreamName(rs.pszWholeFile))
        return openSourceStream();
    showMessage(-1, "Opening:\r\n %s...", rs.pszWholeFile);
    rs.hfWholeFile = fileOpen(rs.pszWholeFile, FOPEN_READ, 0);
    if (rs.hfWholeFile == HFILE_NONE)
        return FALSE;
    return measureSourceFile();
}

BOOL measureSourceFile()
{
    rs.cbWholeFile = fileSizeByHandle(rs.hfWholeFile);
    if (rs.cbWholeFile < 0)
        return FALSE;
    if (rs.cbWholeFile == 0) {
        showError(SE_STOP, SE_PLAIN, "the size of the file:\r\n%s\r\nis %lld byte.\r\nNo split operation is possible",
                  rs.pszWholeFile, (long long)rs.cbWholeFile);
        return FALSE;
    }
    return TRUE;
}

BOOL prepareJoin()
{
    if (!sumsNamePieces())
        return FALSE;
    if (rs.cPieces <= 1) {
        PCSZ pszHow = rs.cPieces == 0 ? "no file" : "only one file";
        PCSZ pszSlash = slashArgumentPassedOver();
        if (pszSlash)
            showError(SE_STOP, SE_PLAIN, "%s to be joined has been specified\r\n" SZ_READ_AS_OPTION, pszHow,
                      pszSlash);
        else
            showError(SE_STOP, SE_PLAIN, "%s to be joined has been specified", pszHow);
        return FALSE;
    }
    if (rs.flRun & RS_JOINMASK) {
        if (rs.pszJoinDir) {
            showError(SE_STOP, SE_USAGE,
                      "cannot use both /%c and /%c options.\r\nThe path of the files to be joined "
                      "must be specified with the /%c option",
                      'D', 'I', 'I');
            return FALSE;
        }
        widenPieceDigits(&rs.maskJoin, rs.cPieces);
    }
    if ((rs.flRun & RS_TOSTDOUT) && !checkJoinOutput())
        return FALSE;
    if (!joinNamesFit() || !nameSums() || !checkFileRoles(TRUE) || !prepareSums())
        return FALSE;
    if (rs.flRun & RS_NOCHECK) {
        rs.flRun &= ~RS_PROGRESS;  // no total, no bar
        return TRUE;
    }

    clearScreen(0x00);
    showMessage(1, "Calculating the size of:\r\n%s\r\nto be created from the concatenation of %d files...",
                rs.pszWholeFile, (int)rs.cPieces);
    ULONG cMeasured = rs.flRun & RS_ONEPIECE ? 1 : rs.cPieces;
    rs.acbMeasured = (LONGLONG *)memAlloc(cMeasured * (ULONG)sizeof(LONGLONG));
    if (!rs.acbMeasured)
        return FALSE;
    rs.cMeasured = cMeasured;
    char achName[CCHMAXPATH];
    LONG cchDir = -1;
    for (ULONG i = 1; i <= cMeasured; ++i) {
        cchDir = joinPieceName(achName, i, cchDir);
        showMessage(6, "Checking the size of %s...", achName);
        // The look of the check of the run's files a moment ago is the
        // size's first measure (not under /W, whose media may change); an
        // empty or missing piece is measured again, with its report.
        LONGLONG cbSize = rs.flRun & RS_CONFIRM ? -1 : pieceSizeSeen(i);
        while (cbSize <= 0) {
            cbSize = fileSizeByName(achName);
            if (cbSize > 0)
                break;
            if (!askRetry("Failed to get the file size...\r\n"
                          "   [%c] ... retry (after having inserted the media with the missing file)\r\n"
                          "   [%c] ... terminate the program."))
                return FALSE;
        }
        if (i == 1)
            rs.cbPiece = cbSize;
        rs.acbMeasured[i - 1] = cbSize;
        rs.cbWholeFile += cbSize;
    }
    forgetPieceSizesSeen();
    if (rs.flRun & RS_ONEPIECE)
        rs.cbWholeFile *= (LONGLONG)rs.cPieces;
    return TRUE;
}

LONGLONG measuredPieceSize(ULONG iPiece, LONGLONG cbNow)
{
    if (iPiece > rs.cMeasured || rs.acbMeasured[iPiece - 1] <= cbNow)
        return cbNow;
    return rs.acbMeasured[iPiece - 1];
}

BOOL startJob()
{
    VIOMODEINFO mode = {};
    mode.cb = 8;
    if (VioGetMode(&mode, 0) == NO_ERROR) {
        rs.cSavedColumns = mode.col;
        rs.cSavedRows = mode.row;
        if (mode.col != 80 || mode.row != 25) {
            mode.col = 80;
            mode.row = 25;
            if (VioSetMode(&mode, 0) == NO_ERROR)
                rs.flRun |= RS_SCREENSET;
        }
    }
    clearScreen(0x0A);
    if (!allocFileBuffer())
        return FALSE;
    if ((rs.flRun & RS_PROGRESS) && !(rs.flRun & RS_STREAM))
        VioWrtCharStr(SZ_PROGRESS_SCALE, 160, 13, 0, 0);   // a stream has no scale to fill
    rs.flRun |= RS_JOBSTARTED;
    return TRUE;
}

BOOL allocFileBuffer()
{
    if (rs.cbWholeFile != 0 && (LONGLONG)rs.cbBuffer > rs.cbWholeFile)
        rs.cbBuffer = (ULONG)rs.cbWholeFile;
    else if (rs.cbPiece != 0 && (LONGLONG)rs.cbBuffer > rs.cbPiece)
        rs.cbBuffer = (ULONG)(rs.cbBuffer / rs.cbPiece * rs.cbPiece);
    showMessage(-1, "Allocating %u bytes for the read/write file buffer", rs.cbBuffer);
    rs.pbBuffer = (PBYTE)memAlloc(rs.cbBuffer);
    return rs.pbBuffer != nullptr;
}

void releaseJob()
{
    releaseSums();
    if (rs.hfWholeFile != HFILE_NONE) {
        // The whole file of a join that went well is complete only when its
        // close (and under /W its flush) did too.
        // A pipe cannot be put on a device.
        if ((rs.flRun & RS_JOIN) && (rs.flRun & RS_JOBSTARTED) && rs.rc == NO_ERROR)
            fileCloseWritten(rs.hfWholeFile, rs.pszWholeFile, (rs.flRun & RS_CONFIRM) && !(rs.flRun & RS_TOPIPE));
        else
            fileClose(rs.hfWholeFile);
        rs.hfWholeFile = HFILE_NONE;
    }
    if (rs.pbBuffer != nullptr) {
        memFree(rs.pbBuffer);
        rs.pbBuffer = nullptr;
    }
    releasePieceDir();
    forgetPieceSizesSeen();
    if (rs.aidPieces != nullptr) {
        memFree(rs.aidPieces);
        rs.aidPieces = nullptr;
    }
    if (rs.acbMeasured != nullptr) {
        memFree(rs.acbMeasured);
        rs.acbMeasured = nullptr;
        rs.cMeasured = 0;
    }
}
