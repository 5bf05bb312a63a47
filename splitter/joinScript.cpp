// The shell script that joins the pieces of a split again. It changes to its
// own directory (through the links, immune to CDPATH and to line ends at the
// end of its name), refuses to replace an existing whole file, and joins the
// pieces named relative to that directory, so that the script and the pieces
// can be moved together: with vum when it is on the PATH, otherwise with cat
// into a temporary file beside the whole file, checked against the sums file
// with sha256sum where there is one, and renamed into place only then. The
// pieces' and the sums file's directories are seen from the script's as the
// system resolves them. The script of a stream split joins into standard
// output instead, with vum or, the pieces checked first, with cat. Every
// name is single-quoted; a name with a control character gets no script at
// all.
#include "splitter/joinScript.h"

#include "sys/runState.h"
#include "splitter/dirPath.h"
#include "splitter/pieceName.h"

#include <cstdio>
#include <cstring>

static const char szExtension[] = ".sh";

// A text composed in a bounded buffer; fFits falls once anything is cut.
struct ScriptText {
    PCH pch;
    ULONG cb;
    ULONG cch;
    BOOL fFits;
};

// The script's start: to its own directory. "${0%/*}" keeps every byte of
// the name, "./" keeps cd from searching CDPATH and -P resolves a ".." after
// a link as the system does. Run through a link to it, the script would
// take the link's directory for its own: it refuses.
static const char szStart[] =
    "#!/bin/sh\n"
    "# file created by vum: joins the pieces again\n"
    "set -eu\n"
    "here=${0%/*}\n"
    "case $here in\n"
    "\"$0\") here=. ;;\n"
    "\"\") here=/ ;;\n"
    "/*) ;;\n"
    "*) here=./$here ;;\n"
    "esac\n"
    "if [ -L \"$0\" ]; then\n"
    "    printf '%s\\n' \"$0 is a symbolic link: run the script by its own name.\" >&2\n"
    "    exit 1\n"
    "fi\n"
    "cd -P -- \"$here\"\n";

// After the names: the refusal of an existing whole file, and the join by
// vum where it is on the PATH (the rest of the exec line follows).
static const char szVum[] =
    "if [ -e \"$whole\" ] || [ -L \"$whole\" ]; then\n"
    "    printf '%s\\n' \"$whole exists already and is not replaced.\" >&2\n"
    "    exit 1\n"
    "fi\n"
    "if command -v vum >/dev/null 2>&1; then\n"
    "    printf '%s\\n' 'joining the pieces with vum'\n"
    "    exec vum \"J:";

// Both joins without vum: where the split wrote sums, the sums file must be
// there, and the check is made where sha256sum is (the lines that follow).
static const char szSumsAtHand[] =
    "if [ -n \"$sums\" ]; then\n"
    "    if [ ! -f \"./$sumsdir$sums\" ]; then\n"
    "        printf '%s\\n' \"the sums file $sumsdir$sums is missing: nothing is joined.\" >&2\n"
    "        exit 2\n"
    "    fi\n"
    "    how='not checked: sha256sum is not on the PATH'\n"
    "    if command -v sha256sum >/dev/null 2>&1; then\n";

// The join without vum: the whole file's sum taken from the sums file first,
// the pieces copied with cat into a new temporary file that goes whenever
// the script ends before the rename (the status kept: an exit in a signal's
// trap would otherwise end with the removal's in some shells), the sum
// checked, the rename refused where the whole file has appeared meanwhile.
static const char szCat[] =
    "printf '%s\\n' 'vum is not on the PATH: joining the pieces with cat'\n"
    "sum=\n"
    "how='not checked: the split wrote no sums'\n";

static const char szCatChecked[] =
    "        while IFS= read -r line; do\n"
    "            if [ \"${line#*  }\" = \"$whole\" ]; then\n"
    "                sum=${line%%  *}\n"
    "            fi\n"
    "        done < \"./$sumsdir$sums\"\n"
    "        if [ -z \"$sum\" ]; then\n"
    "            printf '%s\\n' \"the sums file $sumsdir$sums holds no sum of $whole: nothing is joined.\" >&2\n"
    "            exit 13\n"
    "        fi\n"
    "        how=\"checked with sha256sum against $sumsdir$sums\"\n"
    "    fi\n"
    "fi\n"
    "tmp=vum-join-$$.tmp\n"
    "set -C\n"
    "if ! printf '' > \"$tmp\"; then\n"
    "    printf '%s\\n' \"failed to create the temporary file $tmp: nothing is joined.\" >&2\n"
    "    exit 1\n"
    "fi\n"
    "set +C\n"
    "trap 'st=$?; rm -f -- \"$tmp\"; exit \"$st\"' EXIT\n"
    "trap 'exit 129' HUP\n"
    "trap 'exit 130' INT\n"
    "trap 'exit 143' TERM\n"
    "i=1\n"
    "while [ \"$i\" -le \"$count\" ]; do\n"
    "    n=$i\n"
    "    while [ \"${#n}\" -lt \"$digits\" ]; do\n"
    "        n=0$n\n"
    "    done\n"
    "    if ! cat -- \"$first$n$last\" >> \"$tmp\"; then\n"
    "        printf '%s\\n' \"failed to join $first$n$last: $whole is not written.\" >&2\n"
    "        exit 1\n"
    "    fi\n"
    "    i=$((i + 1))\n"
    "done\n"
    "if [ -n \"$sum\" ] && ! printf '%s  %s\\n' \"$sum\" \"$tmp\" | sha256sum -c - >/dev/null 2>&1; then\n"
    "    (cd -P -- \"./$sumsdir\" && while IFS= read -r line; do\n"
    "        if [ \"${line#*  }\" != \"$whole\" ]; then\n"
    "            printf '%s\\n' \"$line\"\n"
    "        fi\n"
    "    done < \"$sums\" | sha256sum -c - >&2) || :\n"
    "    printf '%s\\n' \"the joined pieces do not match their sums in $sumsdir$sums: $whole is not written.\" >&2\n"
    "    exit 23\n"
    "fi\n"
    "mv -n -- \"$tmp\" \"$whole\" || :\n"
    "if [ -e \"$tmp\" ]; then\n"
    "    if [ -e \"$whole\" ] || [ -L \"$whole\" ]; then\n"
    "        printf '%s\\n' \"$whole exists already and is not replaced.\" >&2\n"
    "    else\n"
    "        printf '%s\\n' \"failed to rename $tmp to $whole.\" >&2\n"
    "    fi\n"
    "    exit 1\n"
    "fi\n"
    "trap - EXIT\n"
    "printf '%s\\n' \"$whole: joined with cat, $how.\"\n";

// The join of a stream split's pieces into standard output, which is the
// data: every word of the script goes to standard error. Without vum each
// piece is checked against its own line of the sums file where there is one
// (the whole stream's line, named "-", would have sha256sum read standard
// input), and only then are the pieces copied out with cat.
static const char szStreamVum[] =
    "if command -v vum >/dev/null 2>&1; then\n"
    "    printf '%s\\n' 'joining the pieces with vum into standard output' >&2\n"
    "    exec vum 'J:-'";

static const char szStreamCat[] =
    "printf '%s\\n' 'vum is not on the PATH: joining the pieces with cat into standard output' >&2\n"
    "how='not checked: the split wrote no sums'\n";

static const char szStreamCatChecked[] =
    "        nl='\n"
    "'\n"
    "        list=\n"
    "        i=0\n"
    "        while IFS= read -r line; do\n"
    "            if [ \"${line#*  }\" != \"$whole\" ]; then\n"
    "                i=$((i + 1))\n"
    "                n=$i\n"
    "                while [ \"${#n}\" -lt \"$digits\" ]; do\n"
    "                    n=0$n\n"
    "                done\n"
    "                if [ \"$i\" -gt \"$count\" ]; then\n"
    "                    printf '%s\\n' \"the sums file $sumsdir$sums holds sums of more than $count pieces: nothing is joined.\" >&2\n"
    "                    exit 13\n"
    "                fi\n"
    "                if [ \"${line#*  }\" != \"$sumsfirst$n$last\" ]; then\n"
    "                    printf '%s\\n' \"the sums file $sumsdir$sums holds no sum of $first$n$last: nothing is joined.\" >&2\n"
    "                    exit 13\n"
    "                fi\n"
    "                list=$list$line$nl\n"
    "            fi\n"
    "        done < \"./$sumsdir$sums\"\n"
    "        if [ \"$i\" -lt \"$count\" ]; then\n"
    "            printf '%s\\n' \"the sums file $sumsdir$sums holds sums of $i of the $count pieces: nothing is joined.\" >&2\n"
    "            exit 13\n"
    "        fi\n"
    "        if ! out=$(printf '%s' \"$list\" | (cd -P -- \"./$sumsdir\" && sha256sum -c -) 2>&1); then\n"
    "            printf '%s\\n' \"$out\" >&2\n"
    "            printf '%s\\n' \"the pieces do not match their sums in $sumsdir$sums: nothing is joined.\" >&2\n"
    "            exit 23\n"
    "        fi\n"
    "        how=\"checked with sha256sum against $sumsdir$sums\"\n"
    "    fi\n"
    "fi\n"
    "i=1\n"
    "while [ \"$i\" -le \"$count\" ]; do\n"
    "    n=$i\n"
    "    while [ \"${#n}\" -lt \"$digits\" ]; do\n"
    "        n=0$n\n"
    "    done\n"
    "    if [ ! -f \"$first$n$last\" ] || [ ! -r \"$first$n$last\" ]; then\n"
    "        printf '%s\\n' \"the piece $first$n$last is missing or cannot be read: nothing is joined.\" >&2\n"
    "        exit 1\n"
    "    fi\n"
    "    i=$((i + 1))\n"
    "done\n"
    "i=1\n"
    "while [ \"$i\" -le \"$count\" ]; do\n"
    "    n=$i\n"
    "    while [ \"${#n}\" -lt \"$digits\" ]; do\n"
    "        n=0$n\n"
    "    done\n"
    "    if ! cat -- \"$first$n$last\"; then\n"
    "        printf '%s\\n' \"failed to join $first$n$last: the bytes on standard output are incomplete.\" >&2\n"
    "        exit 1\n"
    "    fi\n"
    "    i=$((i + 1))\n"
    "done\n"
    "printf '%s\\n' \"standard output: joined with cat, $how.\" >&2\n";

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

// No byte of psz may be a control character: inside quotes a line end would
// still break the script's lines for anyone who reads it. A backslash, which
// vum takes for a separator, cannot be in a resolved directory's name either.
static BOOL quotable(PCSZ psz)
{
    for (; *psz; ++psz)
        if ((unsigned char)*psz < 0x20 || *psz == 0x7F || *psz == '\\')
            return FALSE;
    return TRUE;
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

// One line "name='value'", pszValue2 appended to pszValue; FALSE for a value
// that cannot be quoted.
static BOOL appendAssign(ScriptText *pst, PCSZ pszName, PCSZ pszValue, PCSZ pszValue2 = "")
{
    if (!quotable(pszValue) || !quotable(pszValue2))
        return FALSE;
    appendText(pst, pszName);
    appendText(pst, "='");
    appendQuotedPart(pst, pszValue);
    appendQuotedPart(pst, pszValue2);
    appendText(pst, "'\n");
    return TRUE;
}

// The directory pszDir seen from the script's, into pchRel (CB_RELDIR bytes).
static BOOL dirFromScript(PCSZ pszDir, PCH pchRel)
{
    char achScriptDir[CCHMAXPATH];
    PCSZ pszFailed = nullptr;
    return dirOfFile(rs.pszBatchFile, achScriptDir, sizeof achScriptDir) &&
           dirFromDir(achScriptDir, pszDir, pchRel, &pszFailed);
}

// The rest of a stream split's script, after its names (every one of them
// quotable by then): the pieces' directory seen from the sums file's, which
// names each piece's line there, and the exec line with its words spelt out.
static BOOL composeStreamJoin(ScriptText *pst, PCSZ pszPieces, PCSZ pszSumsDir, PCSZ pszSumsName)
{
    static char achSumsFirst[CB_RELDIR];
    achSumsFirst[0] = '\0';
    if (rs.pszSumsFile) {
        char achDirOfSums[CCHMAXPATH];
        PCSZ pszFailed = nullptr;
        if (!dirOfFile(rs.pszSumsFile, achDirOfSums, sizeof achDirOfSums) ||
            !dirFromDir(achDirOfSums, !rs.pszOutDir ? "." : *rs.pszOutDir ? rs.pszOutDir : "/", achSumsFirst,
                        &pszFailed))
            return FALSE;
    }
    if (!appendAssign(pst, "sumsfirst", achSumsFirst, rs.maskSplit.pszPrefix))
        return FALSE;
    appendText(pst, szStreamVum);
    char achCount[24];
    std::snprintf(achCount, sizeof achCount, " '/I:%u:", (unsigned)rs.cPieces);
    appendText(pst, achCount);
    appendQuotedPart(pst, pszPieces);
    appendQuotedPart(pst, rs.maskSplit.pszPrefix);
    for (ULONG i = 0; i < rs.maskSplit.cDigits && pst->fFits; i++)
        appendText(pst, "?");
    appendQuotedPart(pst, rs.maskSplit.pszSuffix);
    appendText(pst, "'");
    if (rs.pszSumsFile) {
        appendText(pst, " '/K:");
        appendQuotedPart(pst, pszSumsDir);
        appendQuotedPart(pst, pszSumsName);
        appendText(pst, "'");
    }
    appendText(pst, "\nfi\n");
    appendText(pst, szStreamCat);
    appendText(pst, szSumsAtHand);
    appendText(pst, szStreamCatChecked);
    return pst->fFits;
}

BOOL composeJoinScript(PCH pchScript, ULONG cbScript, ULONG *pcch)
{
    ScriptText st = {pchScript, cbScript, 0, cbScript > 0};
    if (st.fFits)
        pchScript[0] = '\0';
    appendText(&st, szStart);

    static char achPieces[CB_RELDIR];
    // An empty /O directory is the root, as in the pieces' own names.
    if (!dirFromScript(!rs.pszOutDir ? "." : *rs.pszOutDir ? rs.pszOutDir : "/", achPieces))
        return FALSE;
    char achCount[16];
    std::snprintf(achCount, sizeof achCount, "%u", (unsigned)rs.cPieces);
    char achDigits[16];
    std::snprintf(achDigits, sizeof achDigits, "%u", (unsigned)rs.maskSplit.cDigits);
    if (!appendAssign(&st, "whole", baseName(rs.pszWholeFile)) || !appendAssign(&st, "count", achCount) ||
        !appendAssign(&st, "digits", achDigits) ||
        !appendAssign(&st, "first", achPieces, rs.maskSplit.pszPrefix) ||
        !appendAssign(&st, "last", rs.maskSplit.pszSuffix))
        return FALSE;
    // The join checks the pieces against the sums this split writes.
    static char achSums[CB_RELDIR];
    achSums[0] = '\0';
    PCSZ pszSumsName = "";
    if (rs.pszSumsFile) {
        char achSumsDir[CCHMAXPATH];
        if (!dirOfFile(rs.pszSumsFile, achSumsDir, sizeof achSumsDir) || !dirFromScript(achSumsDir, achSums))
            return FALSE;
        pszSumsName = baseName(rs.pszSumsFile);
    }
    if (!appendAssign(&st, "sumsdir", achSums) || !appendAssign(&st, "sums", pszSumsName))
        return FALSE;
    if (rs.flRun & RS_STREAM) {
        BOOL fComposed = composeStreamJoin(&st, achPieces, achSums, pszSumsName);
        *pcch = st.cch;
        return fComposed;
    }

    appendText(&st, szVum);
    // A whole file named "-" is no stream: "J:-" would write standard output.
    if (std::strcmp(baseName(rs.pszWholeFile), "-") == 0)
        appendText(&st, "./");
    appendText(&st, "$whole\" \"/I:$count:$first");
    for (ULONG i = 0; i < rs.maskSplit.cDigits && st.fFits; i++)
        appendText(&st, "?");
    appendText(&st, rs.pszSumsFile ? "$last\" \"/K:$sumsdir$sums\"\nfi\n" : "$last\"\nfi\n");
    appendText(&st, szCat);
    appendText(&st, szSumsAtHand);
    appendText(&st, szCatChecked);
    *pcch = st.cch;
    return st.fFits;
}
