// The mask options: /I (count and mask of the pieces a join reads) and /O
// (directory and mask of the pieces a split writes), with the default mask.
#include "cmdline/maskOptions.h"

#include "cmdline/optionReports.h"
#include "console/messages.h"
#include "sys/runState.h"
#include "splitter/pieceName.h"
#include "logged/memBlocks.h"

#include <cstring>

static char szDefaultPrefix[] = "pie";
static char szDefaultSuffix[] = ".vum";
static const ULONG CDIGITS_DEFAULT = 5;

static const ULONG CPIECES_MASK_MIN = 2;
static const ULONG CPIECES_MASK_MAX = 99999;

static const char szMissingParameters[] =
    "Some required option parameters have not been specified or are invalid";

// Reads an unsigned decimal count: leading blanks and one '+' are skipped, a
// '-' makes it invalid. Returns the position after the digits, or null when
// there is no count; a count too large for 32 bits comes out as ULONG's
// largest value, which no caller accepts.
static PSZ readCount(PSZ pszText, ULONG *pulCount)
{
    PSZ pch = pszText;
    while (*pch == ' ' || *pch == '\t' || *pch == '\n' || *pch == '\v' || *pch == '\f'
           || *pch == '\r')
        pch++;
    if (*pch == '+')
        pch++;
    if (*pch < '0' || *pch > '9')
        return nullptr;
    ULONGLONG ullCount = 0;
    for (; *pch >= '0' && *pch <= '9'; pch++) {
        ullCount = ullCount * 10 + (ULONGLONG)(*pch - '0');
        if (ullCount > 0xFFFFFFFFull)
            ullCount = 0xFFFFFFFFull;
    }
    *pulCount = (ULONG)ullCount;
    return pch;
}

BOOL parseMaskOption(PSZ pszOption)
{
    if (!(rs.flRun & RS_JOIN))
        return reportOptionOfOtherMode(pszOption, FALSE);
    if (rs.flRun & RS_JOINLIST)
        return showError(SE_ASK, SE_USAGE, "this option (%.2s) is not compatible with /%c", pszOption, 'F');
    if ((rs.flRun & RS_JOINMASK) && !reportRepeatedOption(pszOption))
        return FALSE;

    PSZ pszValue = optionValue(pszOption);
    ULONG cCount = 0;
    PSZ pszAfter = readCount(pszValue, &cCount);
    rs.cPieces = cCount;
    if (pszAfter == nullptr || cCount < CPIECES_MASK_MIN || cCount > CPIECES_MASK_MAX)
        return reportInvalidOption(SE_STOP, pszOption,
                         "unspecified or invalid count of file pieces");
    if (*pszAfter != ':')
        return reportInvalidOption(SE_STOP, pszOption, szMissingParameters);
    if (!parsePieceMask(pszAfter + 1, &rs.maskJoin))
        return FALSE;
    // The mask replaces piece names given on the command line before /I.
    if (rs.apszPieces != nullptr) {
        memFree(rs.apszPieces);
        rs.apszPieces = nullptr;
    }
    rs.flRun |= RS_JOINMASK;
    return TRUE;
}

BOOL parseOutputOption(PSZ pszOption)
{
    if (pszOption != nullptr) {
        if (!(rs.flRun & RS_SPLIT))
            return reportOptionOfOtherMode(pszOption, TRUE);
        if (rs.maskSplit.cDigits != 0) {
            if (!reportRepeatedOption(pszOption))
                return FALSE;
            rs.pszOutDir = nullptr;
            rs.maskSplit = PieceMask{};
        }

        PSZ pszValue = optionValue(pszOption);
        if (*pszValue == '\0')
            return reportInvalidOption(SE_STOP, pszOption, szMissingParameters);

        PSZ pszMask = pszValue;
        PSZ pszSlash = findLastSlash(pszValue);
        if (pszSlash != nullptr) {
            *pszSlash = '\0';
            if (std::strchr(pszValue, '?') != nullptr)
                return showError(SE_STOP, SE_USAGE, SZ_WILDCARD_IN_PATH, pszOption);
            rs.pszOutDir = pszValue;   // empty: the root directory
            pszMask = pszSlash + 1;
        }
        if (*pszMask != '\0')
            return parsePieceMask(pszMask, &rs.maskSplit);
    }

    rs.maskSplit.pszPrefix = szDefaultPrefix;
    rs.maskSplit.pszSuffix = szDefaultSuffix;
    rs.maskSplit.cDigits = CDIGITS_DEFAULT;
    return TRUE;
}
