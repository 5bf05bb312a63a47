// Writing and reading the lines of a sums file.
#include "splitter/sumsFile.h"

#include <cstring>

// The escaped form of a name character, or 0 when it stands as it is.
static char escapeOf(char ch)
{
    switch (ch) {
    case '\\':
        return '\\';
    case '\n':
        return 'n';
    case '\r':
        return 'r';
    default:
        return 0;
    }
}

static BOOL needsEscape(PCSZ psz)
{
    for (; *psz; ++psz)
        if (escapeOf(*psz))
            return TRUE;
    return FALSE;
}

// Puts ch at pchOut[cch] when there is an output; returns cch + 1.
static ULONG put(PCH pchOut, ULONG cch, char ch)
{
    if (pchOut)
        pchOut[cch] = ch;
    return cch + 1;
}

static ULONG putName(PCH pchOut, ULONG cch, PCSZ pszName)
{
    for (; *pszName; ++pszName) {
        char chEscape = escapeOf(*pszName);
        if (chEscape) {
            cch = put(pchOut, cch, '\\');
            cch = put(pchOut, cch, chEscape);
        } else {
            cch = put(pchOut, cch, *pszName);
        }
    }
    return cch;
}

ULONG sumsLine(PCH pchOut, const BYTE abSum[CB_SHA256], PCSZ pszDir, PCSZ pszName)
{
    ULONG cch = 0;
    if (needsEscape(pszDir) || needsEscape(pszName))
        cch = put(pchOut, cch, '\\');
    char achHex[CCH_SHA256_HEX + 1];
    sha256ToHex(abSum, achHex);
    for (ULONG i = 0; i < CCH_SHA256_HEX; ++i)
        cch = put(pchOut, cch, achHex[i]);
    cch = put(pchOut, cch, ' ');
    cch = put(pchOut, cch, ' ');
    cch = putName(pchOut, cch, pszDir);
    cch = putName(pchOut, cch, pszName);
    return put(pchOut, cch, '\n');
}

ULONG sumsLineRoom(PCSZ pchText, ULONG cchText)
{
    ULONG cLines = 1;
    for (ULONG i = 0; i < cchText; ++i)
        if (pchText[i] == '\n')
            ++cLines;
    return cLines;
}

// Undoes the escapes of a name in place; FALSE for a backslash that starts
// none of them.
static BOOL unescapeName(PCH pchName)
{
    PCH pchTo = pchName;
    for (PCH pch = pchName; *pch; ++pch) {
        if (*pch != '\\') {
            *pchTo++ = *pch;
            continue;
        }
        ++pch;
        if (*pch == '\\')
            *pchTo++ = '\\';
        else if (*pch == 'n')
            *pchTo++ = '\n';
        else if (*pch == 'r')
            *pchTo++ = '\r';
        else
            return FALSE;
    }
    *pchTo = '\0';
    return TRUE;
}

// One line, NUL-terminated without its line end, into *pLine.
static BOOL parseLine(PCH pchLine, SumLine *pLine)
{
    BOOL fEscaped = *pchLine == '\\';
    if (fEscaped)
        ++pchLine;
    if (std::strlen(pchLine) < CCH_SHA256_HEX + 3 || !sha256FromHex(pchLine, pLine->abSum))
        return FALSE;
    PCH pchMark = pchLine + CCH_SHA256_HEX;
    if (pchMark[0] != ' ' || (pchMark[1] != ' ' && pchMark[1] != '*'))
        return FALSE;
    pLine->pszName = pchMark + 2;
    return fEscaped ? unescapeName(pLine->pszName) : TRUE;
}

BOOL parseSums(PCH pchText, ULONG cchText, SumLine *aLines, ULONG *pcLines, ULONG *piBadLine)
{
    *pcLines = 0;
    ULONG iLine = 0;
    for (ULONG ich = 0; ich < cchText;) {
        ++iLine;
        PCH pchLine = pchText + ich;
        ULONG cchLine = 0;
        while (ich + cchLine < cchText && pchLine[cchLine] != '\n')
            ++cchLine;
        ich += cchLine + 1;   // past the LF, or the text's end
        if (cchLine > 0 && pchLine[cchLine - 1] == '\r')
            --cchLine;
        pchLine[cchLine] = '\0';
        if (cchLine == 0)
            continue;
        if (std::strlen(pchLine) != cchLine || !parseLine(pchLine, &aLines[*pcLines])) {
            *piBadLine = iLine;
            return FALSE;
        }
        ++*pcLines;
    }
    return TRUE;
}
