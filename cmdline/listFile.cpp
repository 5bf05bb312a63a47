// The piece list file of a join (/F): one piece name per line, read whole
// into one block and cut into strings in place.
#include "cmdline/listFile.h"

#include "cmdline/optionReports.h"
#include "console/messages.h"
#include "sys/runState.h"
#include "logged/fileOps.h"
#include "logged/memBlocks.h"
#include "viewer/helpText.h"

static const LONGLONG CB_LIST_MAX = 3 * 1048576;
static const ULONG CMIB_LIST_MAX = 3;
static const ULONG CLINES_LIST_MAX = 99999;
static const ULONG CENTRIES_LIST_MIN = 2;

static const char szTooFewEntries[] = "the list of the file pieces contains just one or no entry";

// Cuts the text into its lines: every line end becomes NUL (a CR LF pair both
// bytes), and each non-empty line is stored in apszEntries, at most cSlots of
// them. Returns the number of entries.
static ULONG cutListText(PCH pchText, PSZ *apszEntries, ULONG cSlots)
{
    ULONG cEntries = 0;
    PCH pchLine = pchText;
    PCH pch = pchText;
    for (;;) {
        char ch = *pch;
        if (ch != '\0' && ch != '\r' && ch != '\n') {
            pch++;
            continue;
        }
        *pch = '\0';
        if (pch != pchLine && cEntries < cSlots)
            apszEntries[cEntries++] = pchLine;
        if (ch == '\0')
            break;
        if (ch == '\r' && pch[1] == '\n')
            *++pch = '\0';
        pchLine = ++pch;
    }
    return cEntries;
}

// Reads the open list file into rs.pszListText and rs.apszPieces. rs.rc is
// not 0 when it returns on a failure (the failure is reported).
static void readListFile(HFILE hf)
{
    LONGLONG cbFile = fileSizeByHandle(hf);
    if (cbFile < 0)
        return;
    if (cbFile == 0) {
        rs.rc = ERROR_INVALID_DATA;
        showError(SE_STOP, SE_PLAIN, szTooFewEntries);
        return;
    }
    if (cbFile > CB_LIST_MAX) {
        rs.rc = ERROR_INVALID_DATA;
        showError(SE_STOP, SE_PLAIN, "the file size of the list of file pieces exceeds %u MBs (%llu)",
                  CMIB_LIST_MAX, (unsigned long long)cbFile);
        return;
    }

    rs.pszListText = (PCH)memAlloc((ULONG)cbFile + 1);
    if (rs.pszListText == nullptr)
        return;
    LONG cbRead = fileRead(hf, rs.pszListText, (ULONG)cbFile);
    if (cbRead < 0)
        return;
    if (cbRead == 0) {
        // The file was emptied since it was measured: no list, even though
        // the read itself did not fail.
        rs.rc = ERROR_INVALID_DATA;
        showError(SE_STOP, SE_PLAIN, szTooFewEntries);
        return;
    }
    // The text ends after the bytes read; a file cut short since it was
    // measured leaves no unread bytes in the text.
    rs.pszListText[cbRead] = '\0';

    ULONG cLines = countLines(rs.pszListText);
    rs.cPieces = cLines;
    if (cLines > CLINES_LIST_MAX) {
        rs.rc = ERROR_INVALID_DATA;
        showError(SE_STOP, SE_PLAIN, "the list of file pieces contains too many entries (%u)", cLines);
        return;
    }

    // The list replaces piece names given on the command line before /F.
    if (rs.apszPieces != nullptr) {
        memFree(rs.apszPieces);
        rs.apszPieces = nullptr;
    }
    rs.apszPieces = (PSZ *)memAlloc(cLines * (ULONG)sizeof(PSZ));
    if (rs.apszPieces == nullptr)
        return;
    rs.cPieces = cutListText(rs.pszListText, rs.apszPieces, cLines);
    if (rs.cPieces < CENTRIES_LIST_MIN) {
        rs.rc = ERROR_INVALID_DATA;
        showError(SE_STOP, SE_PLAIN, szTooFewEntries);
    }
    rs.flRun |= RS_JOINLIST;
}

BOOL parseListOption(PSZ pszOption)
{
    if (rs.flRun & RS_SPLIT)
        return reportOptionOfOtherMode(pszOption, FALSE);
    if (rs.flRun & RS_JOINMASK)
        return showError(SE_ASK, SE_USAGE, "this option (%.2s) is not compatible with /%c", pszOption, 'I');
    if (rs.flRun & RS_JOINLIST)
        return showError(SE_STOP, SE_PLAIN, "the option %.2s has already been specified", pszOption);

    PSZ pszName = optionValue(pszOption);
    if (*pszName == '\0')
        return showError(SE_STOP, SE_USAGE, "the name of the file containing the list of the file pieces has not"
                               "\r\nbeen specified");

    showMessage(-1, "Getting the list of the file pieces from:\r\n%s.", pszName);
    HFILE hf = fileOpen(pszName, FOPEN_READ, 0);
    if (hf == HFILE_NONE)
        return FALSE;
    rs.pszListFile = pszName;
    readListFile(hf);
    fileClose(hf);
    return rs.rc == NO_ERROR;
}
