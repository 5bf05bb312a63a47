// The batch file that joins the pieces of a split again (/C). Its third line
// hands the whole file's name and the piece mask to a command processor, so
// both are checked: a text of plain path characters goes as it is, one with
// blanks or other characters that double quotes protect goes quoted, and one
// that quotes cannot protect gets no batch file at all. A name ending in
// ".sh" asks for a shell script instead (splitter/joinScript.cpp).
#include "splitter/joinBatch.h"

#include "console/messages.h"
#include "sys/runState.h"
#include "splitter/joinScript.h"
#include "splitter/pieceName.h"
#include "sys/fileMode.h"
#include "logged/fileOps.h"

#include <cstdio>
#include <cstring>

// Size of the buffer the content is composed in; the shell script, which
// also joins without vum, has a larger one.
static const ULONG CB_BATCH = 2048;
static const ULONG CB_SCRIPT = 8192;

enum ArgForm { ARG_PLAIN, ARG_QUOTED, ARG_UNSAFE };

// The form one character asks of the argument that holds it.
static ArgForm charForm(unsigned char ch)
{
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'))
        return ARG_PLAIN;
    if (std::strchr("._+,=@:/\\?-", ch))
        return ARG_PLAIN;
    if (ch < 0x20 || ch == 0x7F || std::strchr("\"%$`!", ch))
        return ARG_UNSAFE;
    return ARG_QUOTED;
}

// The strictest form any character of pszText asks for.
static ArgForm textForm(PCSZ pszText, ArgForm form)
{
    for (; *pszText && form != ARG_UNSAFE; ++pszText) {
        ArgForm formChar = charForm((unsigned char)*pszText);
        if (formChar > form)
            form = formChar;
    }
    return form;
}

// Appends the bytes of pszText at *pcch; FALSE when they do not fit (the
// NUL kept).
static BOOL appendBatch(PCH pchBatch, ULONG *pcch, PCSZ pszText)
{
    ULONG cchText = (ULONG)std::strlen(pszText);
    if (cchText >= CB_BATCH - *pcch)
        return FALSE;
    std::memcpy(pchBatch + *pcch, pszText, cchText + 1);
    *pcch += cchText;
    return TRUE;
}

// The whole content; FALSE when it cannot be written safely or does not fit.
static BOOL composeBatch(PCH pchBatch, ULONG *pcch)
{
    PSZ pszBase = findLastSlash(rs.pszWholeFile);
    PCSZ pszName = pszBase ? pszBase + 1 : rs.pszWholeFile;
    ArgForm formName = textForm(pszName, ARG_PLAIN);
    ArgForm formMask = textForm(rs.maskSplit.pszPrefix, ARG_PLAIN);
    formMask = textForm(rs.maskSplit.pszSuffix, formMask);
    if (rs.pszOutDir)
        formMask = textForm(rs.pszOutDir, formMask);
    ArgForm formSums = rs.pszSumsFile ? textForm(rs.pszSumsFile, ARG_PLAIN) : ARG_PLAIN;
    if (formName == ARG_UNSAFE || formMask == ARG_UNSAFE || formSums == ARG_UNSAFE)
        return FALSE;
    PCSZ pszQuoteName = formName == ARG_QUOTED ? "\"" : "";
    PCSZ pszQuoteMask = formMask == ARG_QUOTED ? "\"" : "";

    char achCount[16];
    std::snprintf(achCount, sizeof achCount, "%d:", (int)rs.cPieces);
    // A whole file named "-" is no stream: "J:-" would write standard output.
    BOOL fDashFile = !(rs.flRun & RS_STREAM) && std::strcmp(pszName, "-") == 0;
    *pcch = 0;
    pchBatch[0] = '\0';
    BOOL fFits = appendBatch(pchBatch, pcch, "rem file created by vum.exe\n@echo off\nvum ") &&
                 appendBatch(pchBatch, pcch, pszQuoteName) && appendBatch(pchBatch, pcch, "J:") &&
                 appendBatch(pchBatch, pcch, fDashFile ? "./" : "") && appendBatch(pchBatch, pcch, pszName) && appendBatch(pchBatch, pcch, pszQuoteName) &&
                 appendBatch(pchBatch, pcch, " ") && appendBatch(pchBatch, pcch, pszQuoteMask) &&
                 appendBatch(pchBatch, pcch, "/I:") && appendBatch(pchBatch, pcch, achCount);
    if (fFits && rs.pszOutDir)
        fFits = appendBatch(pchBatch, pcch, rs.pszOutDir) && appendBatch(pchBatch, pcch, "\\");
    fFits = fFits && appendBatch(pchBatch, pcch, rs.maskSplit.pszPrefix);
    if (fFits && rs.maskSplit.cDigits >= CB_BATCH - *pcch)
        fFits = FALSE;
    if (fFits) {
        std::memset(pchBatch + *pcch, '?', rs.maskSplit.cDigits);
        *pcch += rs.maskSplit.cDigits;
        pchBatch[*pcch] = '\0';
    }
    fFits = fFits && appendBatch(pchBatch, pcch, rs.maskSplit.pszSuffix) &&
            appendBatch(pchBatch, pcch, pszQuoteMask) && appendBatch(pchBatch, pcch, " ");
    if (fFits && rs.pszSumsFile) {
        // The join checks the pieces against the sums this split writes.
        PCSZ pszQuoteSums = formSums == ARG_QUOTED ? "\"" : "";
        fFits = appendBatch(pchBatch, pcch, pszQuoteSums) && appendBatch(pchBatch, pcch, "/K:") &&
                appendBatch(pchBatch, pcch, rs.pszSumsFile) &&
                appendBatch(pchBatch, pcch, pszQuoteSums) && appendBatch(pchBatch, pcch, " ");
    }
    return fFits;
}

BOOL writeJoinBatch()
{
    if (!rs.pszBatchFile)
        return TRUE;
    char achBatch[CB_SCRIPT];
    ULONG cchBatch = 0;
    BOOL fScript = isShellScriptName(rs.pszBatchFile);
    if (fScript ? composeJoinScript(achBatch, CB_SCRIPT, &cchBatch) : composeBatch(achBatch, &cchBatch)) {
        HFILE hf = fileOpen(rs.pszBatchFile, FOPEN_CREATE, cchBatch);
        if (hf != HFILE_NONE) {
            ULONG cbWritten = fileWrite(hf, achBatch, cchBatch);
            if (fScript && cbWritten == cchBatch)
                fileMakeExecutable(hf);
            if (fileCloseWritten(hf, rs.pszBatchFile, rs.flRun & RS_CONFIRM) && cbWritten == cchBatch)
                return TRUE;
        }
    }
    return showError(SE_ASK, SE_PLAIN, "failed to create the batch file:\r\n%s\r\nto re-join the file pieces",
                     rs.pszBatchFile);
}
