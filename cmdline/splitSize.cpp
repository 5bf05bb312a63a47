// The split command: a count of pieces or a piece size with its unit, and the
// decimal number reader it shares with the buffer size option.
#include "cmdline/splitSize.h"

#include "console/messages.h"
#include "frame/runState.h"

#include <cstdio>

// Most digits the decimal reader takes; it stops on the last one.
static const ULONG CDIGITS_MAX = 31;

// Counts of pieces the split command takes: 2 .. CPIECES_LIMIT - 1.
static const LONGLONG CPIECES_LIMIT = 99999;

static const char szInvalidCommand[] = "invalid command:\r\n%s\r\n%s";

LONGLONG parseDecimal64(PCSZ pszText, PCSZ *ppszStop)
{
    char achDigits[CDIGITS_MAX + 1];
    ULONG cDigits = 0;
    PCSZ pch = pszText;

    for (;;) {
        if (*pch == '_') {
            pch++;
            continue;
        }
        if (*pch < '0' || *pch > '9')
            break;
        achDigits[cDigits++] = *pch;
        if (cDigits == CDIGITS_MAX)
            break;                      // the stop stays on the last digit taken
        pch++;
    }
    if (ppszStop != nullptr)
        *ppszStop = pch;

    ULONGLONG ullValue = 0;             // wraps modulo 2^64 on purpose
    for (ULONG i = 0; i < cDigits; i++)
        ullValue = ullValue * 10 + (ULONGLONG)(achDigits[i] - '0');
    return (LONGLONG)ullValue;
}

void setPieceSize(char chNext, ULONGLONG ullDecimal, LONGLONG llNumber, ULONGLONG ullBinary)
{
    rs.flRun |= RS_BYSIZE;
    ULONGLONG ullMultiplier = ((chNext | 0x20) == 'i') ? ullBinary : ullDecimal;
    rs.cbPiece = (LONGLONG)((ULONGLONG)llNumber * ullMultiplier);
}

BOOL parseSplitCommand(PSZ pszCommand)
{
    PCSZ pszText = pszCommand + 1;
    if (*pszText == ':')
        pszText++;
    if (*pszText == '\0')
        return showError(SE_STOP, SE_USAGE, szInvalidCommand, pszCommand,
                         "The size/number of file pieces was not specified");

    PCSZ pszStop = pszText;
    LONGLONG llNumber = parseDecimal64(pszText, &pszStop);
    char chUnit = *pszStop;
    char chNext = (chUnit != '\0') ? pszStop[1] : '\0';

    switch (chUnit) {
    case '\0':
    case 'P':
    case 'p':
        if (llNumber < 2)
            return showError(SE_STOP, SE_PLAIN, szInvalidCommand, pszCommand,
                             "A file cannot be splitted in less than 2 pieces");
        if (llNumber >= CPIECES_LIMIT) {
            // The count is shown in full: a 32-bit conversion would show a
            // count above 2^32 as some other, smaller number.
            char achReason[64];
            snprintf(achReason, sizeof achReason, "The number of file pieces is too large (%llu)",
                     (unsigned long long)llNumber);
            return showError(SE_STOP, SE_USAGE, szInvalidCommand, pszCommand, achReason);
        }
        rs.cPieces = (ULONG)llNumber;
        break;
    case 'B':
    case 'b':
        rs.flRun |= RS_BYSIZE;
        rs.cbPiece = llNumber;
        break;
    case 'K':
    case 'k':
        setPieceSize(chNext, 1000ull, llNumber, 1024ull);
        break;
    case 'M':
    case 'm':
        setPieceSize(chNext, 1000000ull, llNumber, 1048576ull);
        break;
    case 'G':
    case 'g':
        setPieceSize(chNext, 1000000000ull, llNumber, 1073741824ull);
        break;
    default:
        return showError(SE_STOP, SE_USAGE, szInvalidCommand, pszCommand, "Unknown split unit of measure");
    }

    rs.flRun |= RS_SPLIT;
    return TRUE;
}
