// The split command: a count of pieces or a piece size with its unit, and the
// decimal number reader it shares with the buffer size option.
#include "cmdline/splitSize.h"

#include "console/messages.h"
#include "sys/runState.h"

#include <climits>
#include <cstdio>

// Most digits the decimal reader takes; it stops on the last one.
static const ULONG CDIGITS_MAX = 31;

// Counts of pieces the split command takes: 2 .. CPIECES_LIMIT - 1.
static const LONGLONG CPIECES_LIMIT = 99999;

static const char szInvalidCommand[] = "invalid command:\r\n%s\r\n%s";

// A piece size of 2^64 bytes or more: all bits set, larger than any file.
static const LONGLONG CB_PIECE_TOO_LARGE = -1;

LONGLONG parseDecimal64(PCSZ pszText, PCSZ *ppszStop, BOOL *pfWrapped)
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
    BOOL fWrapped = FALSE;
    for (ULONG i = 0; i < cDigits; i++) {
        ULONGLONG ullDigit = (ULONGLONG)(achDigits[i] - '0');
        if (ullValue > (ULLONG_MAX - ullDigit) / 10)
            fWrapped = TRUE;
        ullValue = ullValue * 10 + ullDigit;
    }
    if (pfWrapped != nullptr)
        *pfWrapped = fWrapped;
    return (LONGLONG)ullValue;
}

void setPieceSize(char chNext, ULONGLONG ullDecimal, LONGLONG llNumber, ULONGLONG ullBinary)
{
    rs.flRun |= RS_BYSIZE;
    ULONGLONG ullMultiplier = ((chNext | 0x20) == 'i') ? ullBinary : ullDecimal;
    // A product of 2^64 or more keeps all bits set: a size above every file,
    // which planning refuses, instead of the small size it would wrap to.
    if ((ULONGLONG)llNumber > ULLONG_MAX / ullMultiplier)
        rs.cbPiece = CB_PIECE_TOO_LARGE;
    else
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
    BOOL fWrapped = FALSE;
    LONGLONG llNumber = parseDecimal64(pszText, &pszStop, &fWrapped);
    char chUnit = *pszStop;
    char chNext = (chUnit != '\0') ? pszStop[1] : '\0';

    switch (chUnit) {
    case '\0':
    case 'P':
    case 'p':
        if (fWrapped) {
            // 2^64 or more: shown as given, since no 64-bit number holds it.
            char achReason[96];
            snprintf(achReason, sizeof achReason, "The number of file pieces is too large (%.*s)",
                     (int)(pszStop - pszText), pszText);
            return showError(SE_STOP, SE_USAGE, szInvalidCommand, pszCommand, achReason);
        }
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

    // Digits of 2^64 or more are a size above every file, as a product is.
    if (fWrapped)
        rs.cbPiece = CB_PIECE_TOO_LARGE;
    rs.flRun |= RS_SPLIT;
    return TRUE;
}
