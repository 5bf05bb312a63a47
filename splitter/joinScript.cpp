// The shell script that joins the pieces of a split again. It changes to its
// own directory, refuses to replace an existing whole file, and runs the join
// with the whole file's base name (so that it is made beside the script) and
// the piece mask relative to the script's directory, so that the script and
// the pieces can be moved together. Every name is single-quoted; a name with
// a control character gets no script at all.
#include "splitter/joinScript.h"

#include "frame/runState.h"
#include "splitter/pieceName.h"
#include "sys/posix/dosCalls.h"

#include <cstdio>
#include <cstring>

static const char szExtension[] = ".sh";

// Most directory levels a path may have here.
static const ULONG CLEVELS_MAX = 128;

// A path cut into its directory names, "." and ".." already applied.
struct PathLevels {
    char achText[2 * CCHMAXPATH + 2];
    PCSZ apszLevel[CLEVELS_MAX];
    ULONG cLevels;
};

// A text composed in a bounded buffer; fFits falls once anything is cut.
struct ScriptText {
    PCH pch;
    ULONG cb;
    ULONG cch;
    BOOL fFits;
};

BOOL isShellScriptName(PCSZ pszName)
{
    size_t cch = std::strlen(pszName);
    size_t cchExt = sizeof szExtension - 1;
    return cch > cchExt && std::strcmp(pszName + cch - cchExt, szExtension) == 0;
}

static void appendBytes(ScriptText *pst, const char *pch, ULONG cch)
{
    if (!pst->fFits || cch >= pst->cb - pst->cch) {
        pst->fFits = FALSE;
        return;
    }
    std::memcpy(pst->pch + pst->cch, pch, cch);
    pst->cch += cch;
    pst->pch[pst->cch] = '\0';
}

static void appendText(ScriptText *pst, PCSZ psz)
{
    appendBytes(pst, psz, (ULONG)std::strlen(psz));
}

// The bytes of psz inside single quotes, where only the quote itself needs
// care: it ends the quoting, stands escaped, and the quoting goes on.
static void appendQuotedPart(ScriptText *pst, PCSZ psz)
{
    for (; *psz; ++psz) {
        if (*psz == '\'')
            appendText(pst, "'\\''");
        else
            appendBytes(pst, psz, 1);
    }
}

// No byte of psz may be a control character: inside quotes a line end would
// still break the script's lines for anyone who reads it.
static BOOL quotable(PCSZ psz)
{
    for (; *psz; ++psz)
        if ((unsigned char)*psz < 0x20 || *psz == 0x7F)
            return FALSE;
    return TRUE;
}

// Cuts pszPath (relative to the directory pszCurrent, which has no leading
// slash) into its levels. Both separators count.
static BOOL cutLevels(PCSZ pszCurrent, PCSZ pszPath, PathLevels *ppl)
{
    BOOL fAbsolute = pszPath[0] == '/' || pszPath[0] == '\\';
    int cch = std::snprintf(ppl->achText, sizeof ppl->achText, "%s/%s",
                            fAbsolute ? "" : pszCurrent, pszPath);
    if (cch < 0 || (ULONG)cch >= sizeof ppl->achText)
        return FALSE;
    PCH pchEnd = ppl->achText + cch;
    for (PCH pch = ppl->achText; pch < pchEnd; ++pch)
        if (*pch == '/' || *pch == '\\')
            *pch = '\0';
    ppl->cLevels = 0;
    for (PCH pch = ppl->achText; pch < pchEnd; pch += std::strlen(pch) + 1) {
        if (*pch == '\0' || std::strcmp(pch, ".") == 0)
            continue;
        if (std::strcmp(pch, "..") == 0) {
            if (ppl->cLevels > 0)
                --ppl->cLevels;
            continue;
        }
        if (ppl->cLevels >= CLEVELS_MAX)
            return FALSE;
        ppl->apszLevel[ppl->cLevels++] = pch;
    }
    return TRUE;
}

// The directory pszDir ("" the current one) seen from the script's
// directory, each level followed by a slash ("" when they are the same),
// appended quoted.
static BOOL appendDirFromScript(ScriptText *pst, PCSZ pszDir)
{
    char achCurrent[CCHMAXPATH];
    ULONG cbCurrent = sizeof achCurrent;
    if (DosQueryCurrentDir(0, achCurrent, &cbCurrent) != NO_ERROR)
        return FALSE;

    char achScriptDir[CCHMAXPATH];
    if (std::snprintf(achScriptDir, sizeof achScriptDir, "%s", rs.pszBatchFile)
        >= (int)sizeof achScriptDir)
        return FALSE;
    PSZ pszSlash = findLastSlash(achScriptDir);
    if (pszSlash)
        pszSlash[1] = '\0';
    else
        achScriptDir[0] = '\0';
    PathLevels plScript, plPieces;
    if (!cutLevels(achCurrent, achScriptDir, &plScript) ||
        !cutLevels(achCurrent, pszDir, &plPieces))
        return FALSE;
    ULONG cSame = 0;
    while (cSame < plScript.cLevels && cSame < plPieces.cLevels &&
           std::strcmp(plScript.apszLevel[cSame], plPieces.apszLevel[cSame]) == 0)
        ++cSame;
    for (ULONG i = cSame; i < plScript.cLevels; i++)
        appendText(pst, "../");
    for (ULONG i = cSame; i < plPieces.cLevels; i++) {
        if (!quotable(plPieces.apszLevel[i]))
            return FALSE;
        appendQuotedPart(pst, plPieces.apszLevel[i]);
        appendText(pst, "/");
    }
    return TRUE;
}

BOOL composeJoinScript(PCH pchScript, ULONG cbScript, ULONG *pcch)
{
    PSZ pszBase = findLastSlash(rs.pszWholeFile);
    PCSZ pszName = pszBase ? pszBase + 1 : rs.pszWholeFile;
    if (!quotable(pszName) || !quotable(rs.maskSplit.pszPrefix) || !quotable(rs.maskSplit.pszSuffix))
        return FALSE;

    ScriptText st = {pchScript, cbScript, 0, cbScript > 0};
    if (st.fFits)
        pchScript[0] = '\0';
    appendText(&st, "#!/bin/sh\n"
                    "# file created by vum: joins the pieces again\n"
                    "set -eu\n"
                    "cd -- \"$(dirname -- \"$0\")\"\n"
                    "if [ -e '");
    appendQuotedPart(&st, pszName);
    appendText(&st, "' ] || [ -L '");
    appendQuotedPart(&st, pszName);
    appendText(&st, "' ]; then\n    printf '%s\\n' '");
    appendQuotedPart(&st, pszName);
    appendText(&st, " exists already and is not replaced.' >&2\n    exit 1\nfi\nexec vum 'J:");
    appendQuotedPart(&st, pszName);
    char achCount[16];
    std::snprintf(achCount, sizeof achCount, "' '/I:%u:", (unsigned)rs.cPieces);
    appendText(&st, achCount);
    // An empty /O directory is the root, as in the pieces' own names.
    if (!appendDirFromScript(&st, !rs.pszOutDir ? "" : *rs.pszOutDir ? rs.pszOutDir : "/"))
        return FALSE;
    appendQuotedPart(&st, rs.maskSplit.pszPrefix);
    for (ULONG i = 0; i < rs.maskSplit.cDigits && st.fFits; i++)
        appendText(&st, "?");
    appendQuotedPart(&st, rs.maskSplit.pszSuffix);
    if (rs.pszSumsFile) {
        // The join checks the pieces against the sums this split writes.
        char achSumsDir[CCHMAXPATH];
        std::snprintf(achSumsDir, sizeof achSumsDir, "%s", rs.pszSumsFile);
        PSZ pszSlash = findLastSlash(achSumsDir);
        PCSZ pszSumsName = pszSlash ? rs.pszSumsFile + (pszSlash - achSumsDir) + 1 : rs.pszSumsFile;
        if (pszSlash)
            pszSlash[pszSlash == achSumsDir ? 1 : 0] = '\0';
        else
            achSumsDir[0] = '\0';
        if (!quotable(pszSumsName))
            return FALSE;
        appendText(&st, "' '/K:");
        if (!appendDirFromScript(&st, achSumsDir))
            return FALSE;
        appendQuotedPart(&st, pszSumsName);
    }
    appendText(&st, "'\n");
    *pcch = st.cch;
    return st.fFits;
}
