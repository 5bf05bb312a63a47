// The help text: the file beside the program, or the installed one in the
// data directory, read whole into one block, cut into lines in place and
// indexed, so that any line is reached by its number.
#include "viewer/helpText.h"

#include "console/messages.h"
#include "sys/runState.h"
#include "sys/dosCalls.h"
#include "logged/fileOps.h"
#include "logged/memBlocks.h"

#include <cstring>

static const char SZ_HELP_EXTENSION[] = ".txt";

#ifndef VUM_DATADIR
#error "VUM_DATADIR comes from the build (the installed data directory of vum)"
#endif
static const char SZ_INSTALLED_HELP[] = VUM_DATADIR "/vum.txt";

// TRUE when pszName names a file that exists (of any kind).
static BOOL fileIsThere(PCSZ pszName)
{
    FILESTATUS3L fs;
    return DosQueryPathInfo(pszName, FIL_STANDARDL, &fs, sizeof fs) == NO_ERROR;
}

ULONG countLines(PCSZ pszText)
{
    ULONG cLines = 1;
    for (PCSZ pch = pszText; *pch; pch++) {
        if (*pch == '\r') {
            cLines++;
            if (pch[1] == '\n')
                pch++;
        } else if (*pch == '\n') {
            cLines++;
        }
    }
    return cLines;
}

PSZ *buildLineIndex(HelpText *pText)
{
    pText->cLines = countLines(pText->pchText);
    // One pointer a line; a count whose block size would not fit 32 bits
    // cannot be allocated.
    ULONGLONG cbIndex = (ULONGLONG)pText->cLines * sizeof(PSZ);
    if (cbIndex > 0xFFFFFFFFu) {
        rs.rc = ERROR_NOT_ENOUGH_MEMORY;
        showError(SE_STOP, SE_USAGE, "allocation of %llu bytes failed (DosAllocMem returned %d)",
                  (unsigned long long)cbIndex, (int)rs.rc);
        return nullptr;
    }
    pText->apszLines = (PSZ *)memAllocTiled((ULONG)cbIndex);
    if (!pText->apszLines)
        return nullptr;

    pText->iTopLine = 0;
    pText->apszLines[0] = pText->pchText;
    ULONG iNext = 1;
    for (PCH pch = pText->pchText; *pch; pch++) {
        if (*pch == '\r') {
            *pch = '\0';
            if (pch[1] == '\n')
                pch++;          // the LF stays, after the NUL, unread
        } else if (*pch == '\n') {
            *pch = '\0';
        } else {
            continue;
        }
        pText->apszLines[iNext++] = pch + 1;
    }
    return pText->apszLines;
}

void releaseHelpText(HelpText *pText)
{
    if (pText->pchText) {
        memFree(pText->pchText);
        pText->pchText = nullptr;
    }
    if (pText->apszLines) {
        memFree(pText->apszLines);
        pText->apszLines = nullptr;
    }
}

BOOL helpFileNameFromPath(PCH pchPath)
{
    PCH pchName = std::strrchr(pchPath, '/');
    pchName = pchName ? pchName : pchPath;
    PCH pchExt = std::strrchr(pchName, '.');
    ULONG cchStem = (ULONG)((pchExt ? pchExt : pchName + std::strlen(pchName)) - pchPath);
    if (cchStem + sizeof(SZ_HELP_EXTENSION) > CCHMAXPATH)
        return FALSE;
    std::memcpy(pchPath + cchStem, SZ_HELP_EXTENSION, sizeof(SZ_HELP_EXTENSION));
    return TRUE;
}

BOOL deriveHelpFileName(PCH achName)
{
    achName[0] = '\0';
    APIRET rcModule = DosQueryModuleName(0, CCHMAXPATH, achName);
    if (rcModule != NO_ERROR) {
        achName[0] = '\0';
        rs.rc = rcModule;
        showError(SE_STOP, SE_PLAIN,
                  "the path of the program is unknown (DosQueryModuleName returned %d)",
                  (int)rcModule);
        return FALSE;
    }
    achName[CCHMAXPATH - 1] = '\0';
    if (helpFileNameFromPath(achName)) {
        // Beside the program first (the build tree, a copied pair); else the
        // installed text. When neither is there, the name beside the program
        // is the one reported.
        if (!fileIsThere(achName) && sizeof SZ_INSTALLED_HELP <= CCHMAXPATH && fileIsThere(SZ_INSTALLED_HELP))
            std::memcpy(achName, SZ_INSTALLED_HELP, sizeof SZ_INSTALLED_HELP);
        return TRUE;
    }
    rs.rc = ERROR_FILENAME_EXCED_RANGE;
    showError(SE_STOP, SE_PLAIN, "the name of the help file does not fit in %u characters:\r\n%s",
              CCHMAXPATH - 1, achName);
    return FALSE;
}

BOOL loadHelpText(PCSZ pszFileName, HelpText *pText)
{
    char achName[CCHMAXPATH];
    if (!pszFileName) {
        if (!deriveHelpFileName(achName))
            return FALSE;
        pszFileName = achName;
    }

    rs.rc = NO_ERROR;
    HFILE hf = fileOpen(pszFileName, FOPEN_READ, 0);
    if (hf == HFILE_NONE)
        return FALSE;

    LONGLONG cbFile = fileSizeByHandle(hf);
    if (cbFile > (LONGLONG)CB_HELPTEXT_MAX) {
        rs.rc = ERROR_NOT_ENOUGH_MEMORY;
        showError(SE_STOP, SE_PLAIN, "the file:\r\n%s\r\nis too large to be shown (%lld bytes)",
                  pszFileName, (long long)cbFile);
    } else if (cbFile >= 0) {
        ULONG cbText = (ULONG)cbFile;
        pText->pchText = (PCH)memAllocTiled(cbText + 1);
        if (pText->pchText) {
            LONG cbRead = fileRead(hf, pText->pchText, cbText);
            if (cbRead < 0) {
                releaseHelpText(pText);
            } else {
                // A short read ends the text after the bytes it delivered.
                pText->pchText[(ULONG)cbRead <= cbText ? (ULONG)cbRead : cbText] = '\0';
                if (!buildLineIndex(pText))
                    releaseHelpText(pText);
            }
        }
    }

    fileClose(hf);
    return rs.rc == NO_ERROR;
}
