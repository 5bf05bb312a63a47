// Piece-name masks and the names of the pieces. Every name is composed in a
// path buffer of CCHMAXPATH bytes and never written past it; a job whose
// names would not fit is refused up front (splitNamesFit, joinNamesFit).
#include "splitter/pieceName.h"

#include "console/messages.h"

#include <cstdio>
#include <cstring>

// Appends pszText at *pcch within cbBuffer bytes (the NUL included); what
// does not fit is cut. *pcch grows by the full length of pszText.
static void appendPath(PCH pchBuffer, ULONG cbBuffer, ULONG *pcch, PCSZ pszText)
{
    ULONG cchText = (ULONG)std::strlen(pszText);
    if (*pcch < cbBuffer) {
        ULONG cchCopy = cbBuffer - 1 - *pcch;
        if (cchCopy > cchText)
            cchCopy = cchText;
        std::memcpy(pchBuffer + *pcch, pszText, cchCopy);
        pchBuffer[*pcch + cchCopy] = '\0';
    }
    *pcch += cchText;
}

// Formats piece n of pMask into pchBuffer[0..cbRoom-1] (prefix, n with
// zeros in front to cDigits places, suffix; a name is made for every piece,
// so without a format to read). Returns the length the name has, which is
// more than cbRoom - 1 when it had to be cut.
static ULONG formatPieceName(PCH pchBuffer, ULONG cbRoom, const PieceMask *pMask, ULONG n)
{
    char achDigits[16];
    PCH pchDigits = achDigits + sizeof achDigits - 1;
    *pchDigits = '\0';
    ULONG cchDigits = 0;
    for (ULONG u = n; cchDigits == 0 || u != 0; u /= 10, ++cchDigits)
        *--pchDigits = (char)('0' + u % 10);
    ULONG cch = 0;
    if (cbRoom > 0)
        pchBuffer[0] = '\0';
    appendPath(pchBuffer, cbRoom, &cch, pMask->pszPrefix ? pMask->pszPrefix : "");
    for (ULONG i = cchDigits; i < pMask->cDigits; ++i)
        appendPath(pchBuffer, cbRoom, &cch, "0");
    appendPath(pchBuffer, cbRoom, &cch, pchDigits);
    appendPath(pchBuffer, cbRoom, &cch, pMask->pszSuffix ? pMask->pszSuffix : "");
    return cch;
}

BOOL parsePieceMask(PSZ pszText, PieceMask *pMask)
{
    PSZ pszRun = nullptr;     // first '?' of the first run
    PSZ pszSuffix = nullptr;  // first character after it
    ULONG cRuns = 0;
    for (PSZ psz = pszText; *psz;) {
        if (*psz != '?') {
            ++psz;
            continue;
        }
        if (++cRuns > 1)
            break;
        if (findLastSlash(psz)) {
            showError(SE_STOP, SE_USAGE, SZ_WILDCARD_IN_PATH, pszText);
            return FALSE;
        }
        pszRun = psz;
        while (*psz == '?')
            ++psz;
        pszSuffix = psz;
    }
    if (cRuns != 1) {
        showError(SE_STOP, SE_USAGE,
                  "the mask specifying the file part names:\r\n%s\r\ndoes not contain a valid "
                  "file part number place holder.\r\nUse a block of '?' characters as place "
                  "holder for the file part number",
                  pszText);
        return FALSE;
    }
    pMask->cDigits = (ULONG)(pszSuffix - pszRun);
    pMask->pszSuffix = pszSuffix;
    *pszRun = '\0';
    pMask->pszPrefix = pszText;
    return TRUE;
}

PSZ findLastSlash(PSZ pszText)
{
    PSZ pszSlash = nullptr;
    for (PSZ psz = pszText; *psz; ++psz)
        if (*psz == '\\' || *psz == '/')
            pszSlash = psz;
    return pszSlash;
}

void widenPieceDigits(PieceMask *pMask, ULONG cCount)
{
    ULONG cDigits = 0;
    for (; cCount; cCount /= 10)
        ++cDigits;
    if (cDigits > pMask->cDigits)
        pMask->cDigits = cDigits;
}

ULONG makePieceName(PCH pchBuffer, const PieceMask *pMask, ULONG n)
{
    ULONG cch = formatPieceName(pchBuffer, CCHMAXPATH, pMask, n);
    return cch < CCHMAXPATH ? cch : CCHMAXPATH - 1;
}

// Composes the path of split piece n; returns its full length, which is
// CCHMAXPATH or more when it did not fit.
static ULONG composeSplitPath(PCH pchBuffer, ULONG n)
{
    ULONG cch = 0;
    pchBuffer[0] = '\0';
    if (rs.pszOutDir) {
        appendPath(pchBuffer, CCHMAXPATH, &cch, rs.pszOutDir);
        appendPath(pchBuffer, CCHMAXPATH, &cch, "/");
    }
    if (cch < CCHMAXPATH)
        return cch + formatPieceName(pchBuffer + cch, CCHMAXPATH - cch, &rs.maskSplit, n);
    return cch + formatPieceName(nullptr, 0, &rs.maskSplit, n);
}

void splitPieceName(PCH pchBuffer, ULONG n)
{
    composeSplitPath(pchBuffer, n);
}

// The directory prefix of listed join pieces, composed at the start of the
// buffer; returns its full length.
static ULONG composeJoinDir(PCH pchBuffer)
{
    ULONG cch = 0;
    pchBuffer[0] = '\0';
    if (rs.pszJoinDir) {
        appendPath(pchBuffer, CCHMAXPATH, &cch, rs.pszJoinDir);
        char chLast = cch ? rs.pszJoinDir[cch - 1] : '\0';
        if (chLast != '\\' && chLast != '/')
            appendPath(pchBuffer, CCHMAXPATH, &cch, "/");
    }
    return cch;
}

// Composes the name of join piece n after the cchDir characters of the
// directory prefix; returns the full length of the path.
static ULONG composeJoinName(PCH pchBuffer, ULONG n, ULONG cchDir)
{
    if (rs.flRun & RS_JOINMASK)
        return formatPieceName(pchBuffer, CCHMAXPATH, &rs.maskJoin, n);
    ULONG cch = cchDir;
    appendPath(pchBuffer, CCHMAXPATH, &cch, rs.apszPieces[n - 1]);
    return cch;
}

LONG joinPieceName(PCH pchBuffer, ULONG n, LONG cchDir)
{
    if (rs.flRun & RS_JOINMASK) {
        composeJoinName(pchBuffer, n, 0);
        return cchDir;
    }
    if (cchDir < 0)
        cchDir = (LONG)composeJoinDir(pchBuffer);
    composeJoinName(pchBuffer, n, (ULONG)cchDir);
    return cchDir;
}

BOOL splitNamesFit()
{
    // The digits are widened to the count, so every piece path has the
    // length of the last one.
    char achPath[CCHMAXPATH];
    ULONG cch = composeSplitPath(achPath, rs.cPieces);
    if (cch < CCHMAXPATH)
        return TRUE;
    showError(SE_STOP, SE_PLAIN,
              "the path of the file pieces is too long (%u characters):\r\n%s...\r\nA file path "
              "can have at most %u characters",
              cch, achPath, CCHMAXPATH - 1);
    return FALSE;
}

BOOL joinNamesFit()
{
    char achPath[CCHMAXPATH];
    ULONG cPieces = rs.flRun & RS_JOINMASK ? 1 : rs.cPieces;  // a mask gives one length
    ULONG cchDir = 0;
    if (!(rs.flRun & RS_JOINMASK))
        cchDir = composeJoinDir(achPath);
    for (ULONG i = 1; i <= cPieces; ++i) {
        ULONG cch = composeJoinName(achPath, i, cchDir);
        if (cch >= CCHMAXPATH) {
            showError(SE_STOP, SE_PLAIN,
                      "the path of the file piece %u to be joined is too long (%u characters):"
                      "\r\n%s...\r\nA file path can have at most %u characters",
                      i, cch, achPath, CCHMAXPATH - 1);
            return FALSE;
        }
    }
    return TRUE;
}
