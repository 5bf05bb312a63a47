// The question box: three rising beeps, the box over rows 7 to 17 with the
// prompt from row 8, one key of the set, then the covered cells and the
// cursor put back. Also the single key wait and "Press any key".
#include "console/choice.h"

#include "console/textLines.h"
#include "sys/runState.h"
#include "sys/vioCalls.h"

#include <cstring>

// Bytes of the saved screen area and of the formatted prompt.
// The box covers rows 7 to 17 of the screen, the whole width of 80 columns;
// each cell is a character and its attribute.
static const USHORT CROWS_BOX = 17 - 7 + 1;
static const USHORT CCOLS_BOX = 80;
static const USHORT CB_BOXSAVE = CROWS_BOX * CCOLS_BOX * 2;

static const BYTE ATTR_BOX = 0x71;

// Fills the prompt's "%c" placeholders with the letters of the key set in
// order and turns "%%" into "%"; every other byte is copied. The result is
// cut to the buffer and always ends with a NUL. Returns its length.
static ULONG formatPrompt(char *pchOut, ULONG cbOut, PCSZ pszPrompt, PCSZ pszKeys)
{
    ULONG cch = 0;
    ULONG iKey = 0;
    ULONG cKeys = (ULONG)std::strlen(pszKeys);
    for (const char *p = pszPrompt; *p && cch + 1 < cbOut; p++) {
        if (p[0] == '%' && p[1] == 'c') {
            if (iKey < cKeys)
                pchOut[cch++] = pszKeys[iKey];
            iKey++;
            p++;
        } else if (p[0] == '%' && p[1] == '%') {
            pchOut[cch++] = '%';
            p++;
        } else
            pchOut[cch++] = *p;
    }
    pchOut[cch] = '\0';
    return cch;
}

// Writes the text to hf; the user is at the terminal (the job screen or line
// mode), so where hf goes elsewhere the text is shown on the terminal too.
static void putForTheUser(HFILE hf, ULONG cch, const char *pch)
{
    DosPutMessage(hf, cch, pch);
    HFILE hfTerminal = userTerminal();
    if (hfTerminal != HFILE_NONE && !isConsoleHandle(hf))
        DosPutMessage(hfTerminal, cch, pch);
}

// Without a drawn screen the question is written to standard error as plain
// text, its last line ended as the others.
static void printPrompt(const char *pchText, ULONG cchText)
{
    char ach[CB_PROMPT + 1];
    std::memcpy(ach, pchText, cchText);
    ach[cchText] = '\n';
    putForTheUser(2, cchText + 1, ach);
}

ULONG askChoice(PCSZ pszPrompt, PCSZ pszKeys)
{
    DosBeep(220, 50);
    DosBeep(440, 50);
    DosBeep(880, 50);
    // The answer is a key pressed once the question stands.
    KbdFlushBuffer(0);

    // The box goes to the screen in one update, and so does what it covered.
    screenUpdateBegin();
    char achSave[CB_BOXSAVE];
    USHORT cbSave = CB_BOXSAVE;
    if (VioReadCellStr(achSave, &cbSave, 7, 0, 0) != NO_ERROR)
        cbSave = 0;
    static const BYTE abBlank[2] = {0x20, ATTR_BOX};
    BOOL fDrawn = VioScrollUp(7, 0, 17, 80, 11, abBlank, 0) == NO_ERROR;

    char achText[CB_PROMPT];
    ULONG cchText = formatPrompt(achText, sizeof achText, pszPrompt, pszKeys);
    // A lone CR breaks the line as CR LF does.
    cchText = dropLineEndCRs(achText, cchText);
    for (ULONG i = 0; i < cchText; i++) {
        if (achText[i] == '\r')
            achText[i] = '\n';
    }

    USHORT usSavedRow = 0;
    USHORT usSavedCol = 0;
    BOOL fCursor = VioGetCurPos(&usSavedRow, &usSavedCol, 0) == NO_ERROR;

    if (fDrawn) {
        USHORT usRow = 8;
        ULONG iStart = 0;
        for (ULONG i = 0; i <= cchText; i++) {
            if (i < cchText && achText[i] != '\n')
                continue;
            ULONG cchLine = i - iStart;
            if (cchLine > 0)
                VioWrtCharStrAtt(achText + iStart, (USHORT)cchLine, usRow, 0, &ATTR_BOX, 0);
            usRow++;
            iStart = i + 1;
        }
        VioSetCurPos(usRow, 0, 0);
    } else
        printPrompt(achText, cchText);
    screenUpdateEnd();

    ULONG cKeys = (ULONG)std::strlen(pszKeys);
    ULONG iAnswer = 0;
    for (;;) {
        // A keyboard that is gone cannot answer: the second key ends the run.
        if (keyboardGone()) {
            iAnswer = cKeys > 1 ? 1 : 0;
            break;
        }
        char ch = (char)((waitKey() & 0xFF) & 0xDF);
        const char *pchKey = ch != '\0' ? std::strchr(pszKeys, ch) : nullptr;
        if (pchKey != nullptr) {
            iAnswer = (ULONG)(pchKey - pszKeys);
            break;
        }
        DosBeep(440, 100);
    }

    screenUpdateBegin();
    if (cbSave > 0)
        VioWrtCellStr(achSave, cbSave, 7, 0, 0);
    if (fCursor)
        VioSetCurPos(usSavedRow, usSavedCol, 0);
    screenUpdateEnd();
    return iAnswer;
}

ULONG waitKey()
{
    KBDKEYINFO kbci = {};
    if (KbdCharIn(&kbci, IO_WAIT, 0) != NO_ERROR)
        return 0;
    return (ULONG)kbci.chChar | (ULONG)kbci.chScan << 8 | (ULONG)kbci.fbStatus << 16 |
           (ULONG)(kbci.fsState & 0xFF) << 24;
}

// The line goes where messages go (and to the terminal where they go
// elsewhere). Keys typed before it are dropped: the key that lets the run go
// on is one pressed after the line, once the medium is changed.
ULONG pressAnyKey()
{
    static const char szText[] = "Press any key to continue ...\n";
    KbdFlushBuffer(0);
    putForTheUser(messageHandle(), sizeof szText - 1, szText);
    return waitKey();
}

BOOL askRetry(PCSZ pszPrompt)
{
    return (rs.flRun & RS_CONFIRM) && askChoice(pszPrompt, "SRT") != 1 ? TRUE : FALSE;
}
