// Messages and error reports. Every text is composed in a bounded buffer of
// its own, its lines ended with LF alone, written to standard output or
// standard error unless /Q is given, and copied byte for byte to the log file
// when one is open.
#include "console/messages.h"

#include "console/choice.h"
#include "sys/runState.h"
#include "sys/dosCalls.h"
#include "sys/vioCalls.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

static const char SZ_ERROR[] = "Error: ";
static const char SZ_USAGE_END[] = "\nType \"VUM ?\" for details on the program usage.\n";
static const char SZ_PLAIN_END[] = ".\n";
static const char SZ_CONTINUABLE[] =
    "This error is not critical...\n"
    "   [%c] ... ignore the error and go on,\n"
    "   [%c] ... terminate the program.";

// Bytes that writeErrorText appends for the log.
static const ULONG CB_LOG_END = 1;

// The text of a held log.
static char achLogHeld[CB_LOG_HELD];
static ULONG cbLogHeld = 0;

// Copies a text to the log, or keeps it while the log is held.
static void writeLog(PCSZ pchText, ULONG cchText)
{
    if (rs.flRun & RS_LOGHELD) {
        ULONG cbCopy = cchText < CB_LOG_HELD - cbLogHeld ? cchText : CB_LOG_HELD - cbLogHeld;
        std::memcpy(achLogHeld + cbLogHeld, pchText, cbCopy);
        cbLogHeld += cbCopy;
    } else if (rs.hfLog != HFILE_NONE) {
        DosPutMessage(rs.hfLog, cchText, pchText);
    }
}

void releaseLogText(BOOL fWrite)
{
    rs.flRun &= ~RS_LOGHELD;
    if (fWrite && rs.hfLog != HFILE_NONE && cbLogHeld > 0)
        DosPutMessage(rs.hfLog, cbLogHeld, achLogHeld);
    cbLogHeld = 0;
}

// Formats into pchBuffer[0..cbRoom-1]; an overlong text is cut. Returns the
// length written (without the NUL).
static ULONG formatCut(PCH pchBuffer, ULONG cbRoom, PCSZ pszFormat, va_list args)
    __attribute__((format(printf, 3, 0)));

static ULONG formatCut(PCH pchBuffer, ULONG cbRoom, PCSZ pszFormat, va_list args)
{
    if (cbRoom == 0)
        return 0;
    int cch = std::vsnprintf(pchBuffer, cbRoom, pszFormat, args);
    if (cch < 0) {
        pchBuffer[0] = '\0';
        return 0;
    }
    return (ULONG)cch < cbRoom ? (ULONG)cch : cbRoom - 1;
}

// Appends the bytes of pszText at *pcch, never past cbBuffer - 1 (room for
// the NUL is kept). Returns FALSE when the text had to be cut.
static BOOL appendText(PCH pchBuffer, ULONG cbBuffer, ULONG *pcch, PCSZ pszText)
{
    ULONG cchText = (ULONG)std::strlen(pszText);
    ULONG cchRoom = cbBuffer - 1 - *pcch;
    BOOL fWhole = cchText <= cchRoom;
    if (!fWhole)
        cchText = cchRoom;
    std::memcpy(pchBuffer + *pcch, pszText, cchText);
    *pcch += cchText;
    pchBuffer[*pcch] = '\0';
    return fWhole;
}

void showMessage(LONG lRow, PCSZ pszFormat, ...)
{
    char achText[CB_MESSAGE];
    va_list args;
    va_start(args, pszFormat);
    ULONG cch = formatCut(achText, CB_MESSAGE - 1, pszFormat, args);
    va_end(args);
    appendText(achText, CB_MESSAGE, &cch, "\n");
    cch = dropLineEndCRs(achText, cch);

    if (!(rs.flRun & RS_QUIET)) {
        screenUpdateBegin();
        if (lRow > 0) {
            static const BYTE abBlank[2] = {0x20, 0x00};
            VioScrollUp((USHORT)lRow, 0, (USHORT)(lRow + 5), 80, 6, abBlank, 0);
            VioSetCurPos((USHORT)lRow, 0, 0);
        }
        DosPutMessage(messageHandle(), cch, achText);
        screenUpdateEnd();
    }
    writeLog(achText, cch);
}

void writeErrorText(PCH pchText, ULONG cchText)
{
    cchText = dropLineEndCRs(pchText, cchText);
    if (!(rs.flRun & RS_QUIET)) {
        if (rs.flRun & RS_JOBSTARTED)
            VioSetCurPos(20, 0, 0);
        DosPutMessage(2, cchText, pchText);
    }
    pchText[cchText] = '\n';
    writeLog(pchText, cchText + 1);
}

// Copies pszText into pchPrompt with every '%' doubled, so that the question
// formatter shows it as it is.
static void appendEscaped(PCH pchPrompt, ULONG cbPrompt, ULONG *pcch, PCSZ pszText)
{
    for (; *pszText && *pcch + 2 < cbPrompt; ++pszText) {
        if (*pszText == '%')
            pchPrompt[(*pcch)++] = '%';
        pchPrompt[(*pcch)++] = *pszText;
    }
    pchPrompt[*pcch] = '\0';
}

BOOL showError(BOOL fPrompt, BOOL fUsage, PCSZ pszFormat, ...)
{
    // The message is cut, never its ending, and the log's line end always fits.
    char achText[CB_MESSAGE];
    PCSZ pszEnd = fUsage ? SZ_USAGE_END : SZ_PLAIN_END;
    ULONG cbEnd = (ULONG)std::strlen(pszEnd);
    ULONG cch = 0;
    appendText(achText, CB_MESSAGE, &cch, SZ_ERROR);
    va_list args;
    va_start(args, pszFormat);
    cch += formatCut(achText + cch, CB_MESSAGE - CB_LOG_END - cbEnd - cch, pszFormat, args);
    va_end(args);
    appendText(achText, CB_MESSAGE, &cch, pszEnd);
    cch = dropLineEndCRs(achText, cch);

    if (!fPrompt) {
        writeErrorText(achText, cch);
        return FALSE;
    }

    writeLog(achText, cch);
    if (rs.flRun & RS_UNATTENDED)
        return FALSE;

    // The question and its keys must show whole in the formatted prompt: a
    // text too long for it is cut before its ending, and the ending kept.
    ULONG cchQuestion = 1 + (ULONG)std::strlen(SZ_CONTINUABLE) - 2;   // "\n", %c -> letter
    ULONG cchShown = CB_PROMPT - 1 - cchQuestion;
    if (cch > cchShown) {
        cch = cchShown - cbEnd;
        achText[cch] = '\0';
        appendText(achText, CB_MESSAGE, &cch, pszEnd);
    }
    char achPrompt[2 * CB_MESSAGE + sizeof SZ_CONTINUABLE];
    ULONG cchPrompt = 0;
    achPrompt[0] = '\0';
    appendEscaped(achPrompt, sizeof achPrompt, &cchPrompt, achText);
    appendText(achPrompt, sizeof achPrompt, &cchPrompt, "\n");
    appendText(achPrompt, sizeof achPrompt, &cchPrompt, SZ_CONTINUABLE);

    if (askChoice(achPrompt, "IT") == 0) {
        rs.rc = NO_ERROR;
        return TRUE;
    }
    return FALSE;
}

LONG showSysError(LONG lResult, PCSZ pszFormat, PCSZ pszArg, APIRET rcSys)
{
    // The format holds one %s; it is filled by hand so that no other '%' of
    // the format or of the argument can be taken as a conversion.
    // The system's reason on a line of its own, then the hint.
    char achReason[160];
    DosQueryErrorReason(rcSys, achReason, sizeof achReason);
    char achHint[sizeof achReason + 96];
    std::snprintf(achHint, sizeof achHint,
                  "%s\nType 'vum help SYS%04u' to get more details on the cause of the problem.\n",
                  achReason, (unsigned)rcSys);
    ULONG cbHint = (ULONG)std::strlen(achHint);

    char achText[CB_MESSAGE];
    ULONG cbBody = CB_MESSAGE - CB_LOG_END - cbHint;
    ULONG cch = 0;
    appendText(achText, cbBody, &cch, SZ_ERROR);
    PCSZ pszConv = std::strstr(pszFormat, "%s");
    if (pszConv) {
        char achHead[CB_MESSAGE];
        ULONG cchHead = (ULONG)(pszConv - pszFormat);
        if (cchHead >= sizeof achHead)
            cchHead = sizeof achHead - 1;
        std::memcpy(achHead, pszFormat, cchHead);
        achHead[cchHead] = '\0';
        appendText(achText, cbBody, &cch, achHead);
        // Keep the format's own ending whole: cut the argument, not the tail.
        PCSZ pszTail = pszConv + 2;
        ULONG cchTail = (ULONG)std::strlen(pszTail);
        ULONG cbArgRoom = cbBody - cch > cchTail ? cbBody - cchTail : cch + 1;
        appendText(achText, cbArgRoom, &cch, pszArg ? pszArg : "");
        appendText(achText, cbBody, &cch, pszTail);
    } else {
        appendText(achText, cbBody, &cch, pszFormat);
    }
    appendText(achText, CB_MESSAGE - CB_LOG_END, &cch, achHint);
    writeErrorText(achText, cch);
    return lResult;
}
