// The files of a run in their roles, and the refusal of an output that is
// one of the other files. Another file of the run is one more entry of
// listRoles.
#include "splitter/fileRoles.h"

#include "console/messages.h"
#include "sys/runState.h"
#include "splitter/nameListing.h"
#include "splitter/pieceName.h"
#include "logged/fileOps.h"
#include "logged/memBlocks.h"
#include "sys/dosCalls.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A file, or a numbered set of files, that the run reads or writes.
struct FileRole {
    PCSZ pszRole;      // "log file"; for a set "file piece", its number follows
    PCSZ pszRoleTail;  // after a set's number: "" or " to be joined"
    PCSZ pszName;      // a single file; null for a set
    ULONG cFiles;      // a set: its count, named by pfnName
    void (*pfnName)(PCH pchName, ULONG i);
    BOOL fOutput;
    BOOL fOnlyExisting;   // a name that counts only where a file has it
};

const ULONG C_ROLES_MAX = 8;

// Where a name leads: the file it names or, while there is none, the
// directory it would be made in and its last part.
struct FileKey {
    BOOL fKnown;   // FALSE: not even its directory exists; the open will tell
    BOOL fExists;
    FILEID id;     // of the file, or of its directory
    char achLeaf[CCHMAXPATH];
};

// One file of a clash: its role and, in a set, its number and name.
struct FileAt {
    const FileRole *pRole;
    ULONG i;   // 0 for a single file
    char achName[CCHMAXPATH];
};

// Copies a name into cb bytes, cut where it does not fit (a name of every
// member is kept: without a format to read).
void copyName(PCH pch, ULONG cb, PCSZ psz)
{
    size_t cch = strlen(psz);
    if (cch >= cb)
        cch = cb - 1;
    memcpy(pch, psz, cch);
    pch[cch] = '\0';
}

void splitName(PCH pchName, ULONG i)
{
    splitPieceName(pchName, i);
}

void joinName(PCH pchName, ULONG i)
{
    joinPieceName(pchName, i, -1);
}

// An argument passed over as an option, as typed: relative to the current
// directory unless it starts with '/'. One too long for a name names nothing.
void passedOverName(PCH pchName, ULONG i)
{
    int cch = snprintf(pchName, CCHMAXPATH, "%s", rs.apszPassedOver[i - 1]);
    if (cch < 0 || cch >= (int)CCHMAXPATH)
        pchName[0] = '\0';
}

// The files that arguments passed over as options name: inputs, as the
// user may have meant them (an absolute path before its "--").
ULONG listPassedOver(FileRole *aRoles, ULONG c)
{
    if (rs.cPassedOver > 0)
        aRoles[c++] = {"file named by the unknown option", "", nullptr, rs.cPassedOver, passedOverName, FALSE, TRUE};
    return c;
}

ULONG listRoles(BOOL fJob, FileRole *aRoles)
{
    ULONG c = 0;
    // The log is role 0: the search tells its clashes from the others.
    if (rs.pszLogFile)
        aRoles[c++] = {"log file", "", rs.pszLogFile, 0, nullptr, TRUE};
    if (rs.flRun & RS_SPLIT) {
        if (rs.pszWholeFile)
            aRoles[c++] = {"file to be splitted", "", rs.pszWholeFile, 0, nullptr, FALSE};
        if (fJob && rs.pszSumsFile)
            aRoles[c++] = {"sums file", "", rs.pszSumsFile, 0, nullptr, TRUE};
        if (fJob && rs.pszBatchFile)
            aRoles[c++] = {"batch file", "", rs.pszBatchFile, 0, nullptr, TRUE};
        // A stream's pieces are checked one by one as they come (checkStreamPiece).
        if (fJob && !(rs.flRun & RS_STREAM))
            aRoles[c++] = {"file piece", "", nullptr, rs.cPieces, splitName, TRUE};
    } else if (rs.flRun & RS_JOIN) {
        if (fJob && rs.pszWholeFile)
            aRoles[c++] = {"file to be created", "", rs.pszWholeFile, 0, nullptr, TRUE};
        if (rs.pszListFile)
            aRoles[c++] = {"list file of the file pieces", "", rs.pszListFile, 0, nullptr, FALSE};
        BOOL fNamed = rs.flRun & RS_JOINMASK ? rs.maskJoin.pszPrefix != nullptr : rs.apszPieces != nullptr;
        if (rs.cPieces > 0 && fNamed)
            aRoles[c++] = {"file piece", " to be joined", nullptr, rs.cPieces, joinName, FALSE};
        // The sums file is read before anything is written; before the job
        // only one named on the command line is known.
        if (rs.pszSumsFile && *rs.pszSumsFile)
            aRoles[c++] = {"sums file", "", rs.pszSumsFile, 0, nullptr, FALSE};
    }
    return listPassedOver(aRoles, c);
}

// The directory of the last name identified, so that the pieces of one
// directory cost one query of it.
char achDirCached[CCHMAXPATH];
FILEID idDirCached;

// The links followed before a name is taken for a loop, as the system does.
const ULONG C_LINKS_MAX = 40;

// The name that an open of pszName creates, into pchName (CCHMAXPATH bytes):
// pszName itself, or where it is a symbolic link whose target does not exist
// (a dangling link, which the open follows), the end of its chain of links,
// each relative target taken from the directory of its link. FALSE where the
// chain does not end (a loop) or does not fit: the open fails then.
BOOL nameToCreate(PCSZ pszName, PCH pchName)
{
    snprintf(pchName, CCHMAXPATH, "%s", pszName);
    for (ULONG cLinks = 0; cLinks <= C_LINKS_MAX; ++cLinks) {
        char achTarget[CCHMAXPATH];
        if (DosQueryLinkTarget(pchName, achTarget, sizeof achTarget) != NO_ERROR)
            return TRUE;   // not a link (or nothing at all): the name made
        ULONG cchDir = 0;
        if (achTarget[0] != '/' && achTarget[0] != '\\')
            for (ULONG ich = 0; pchName[ich]; ++ich)
                if (pchName[ich] == '/' || pchName[ich] == '\\')
                    cchDir = ich + 1;
        char achNext[CCHMAXPATH];
        int cch = snprintf(achNext, sizeof achNext, "%.*s%s", (int)cchDir, pchName, achTarget);
        if (cch < 0 || (ULONG)cch >= sizeof achNext)
            return FALSE;
        memcpy(pchName, achNext, (size_t)cch + 1);
    }
    return FALSE;
}

void identify(PCSZ pszName, FileKey *pKey)
{
    pKey->fKnown = TRUE;
    // "-" as the whole file is standard input or output: its handle tells.
    if (pszName == rs.pszWholeFile && isStreamName(pszName)) {
        pKey->fExists = DosQueryHandleId(rs.flRun & RS_SPLIT ? 0 : 1, &pKey->id) == NO_ERROR;
        pKey->fKnown = pKey->fExists;
        return;
    }
    APIRET rc = DosQueryFileId(pszName, &pKey->id);
    pKey->fExists = rc == NO_ERROR;
    if (pKey->fExists)
        return;
    // Only a name in a directory that exists can be a dangling link.
    char achMade[CCHMAXPATH];
    if (rc == ERROR_FILE_NOT_FOUND) {
        pKey->fKnown = nameToCreate(pszName, achMade);
        if (!pKey->fKnown)
            return;
        pszName = achMade;
    }
    PCSZ pszLeaf = pszName;
    for (PCSZ psz = pszName; *psz; ++psz)
        if (*psz == '\\' || *psz == '/')
            pszLeaf = psz + 1;
    copyName(pKey->achLeaf, sizeof pKey->achLeaf, pszLeaf);
    char achDir[CCHMAXPATH];
    if (pszLeaf == pszName)
        snprintf(achDir, sizeof achDir, ".");
    else if (pszLeaf == pszName + 1)
        snprintf(achDir, sizeof achDir, "\\");   // the root
    else
        snprintf(achDir, sizeof achDir, "%.*s", (int)(pszLeaf - 1 - pszName), pszName);
    if (strcmp(achDir, achDirCached) == 0) {
        pKey->id = idDirCached;
        return;
    }
    achDirCached[0] = '\0';
    pKey->fKnown = DosQueryFileId(achDir, &pKey->id) == NO_ERROR;
    if (pKey->fKnown) {
        snprintf(achDirCached, sizeof achDirCached, "%s", achDir);
        idDirCached = pKey->id;
    }
}

// A member of a set: looked at only where the one read of its directory
// (nameListing.h) found a name like it; one it did not find does not exist.
void identifyMember(PCSZ pszName, FileKey *pKey, const NameListing *pListing)
{
    PCSZ pszLeaf = nullptr;
    if (!nameSurelyAbsent(pListing, pszName, &pszLeaf)) {
        identify(pszName, pKey);
        return;
    }
    pKey->fKnown = TRUE;
    pKey->fExists = FALSE;
    pKey->id = pListing->idDir;
    copyName(pKey->achLeaf, sizeof pKey->achLeaf, pszLeaf);
}

// The sizes the looks at a join's pieces found (-1: none), for its size
// pass; taken without a report where there is no memory for them (the size
// pass then looks again).
LONGLONG *acbSeen;
ULONG cSeen;

void noteSizesSeen(const FileRole &set)
{
    forgetPieceSizesSeen();
    PVOID pv = nullptr;
    if (set.fOutput || set.pfnName != joinName || set.cFiles == 0 ||
        DosAllocMem(&pv, set.cFiles * (ULONG)sizeof(LONGLONG), PAG_READ | PAG_WRITE | PAG_COMMIT) != NO_ERROR)
        return;
    acbSeen = (LONGLONG *)pv;
    cSeen = set.cFiles;
    for (ULONG i = 0; i < cSeen; ++i)
        acbSeen[i] = -1;
}

BOOL sameId(const FILEID &a, const FILEID &b)
{
    return a.ullDevice == b.ullDevice && a.ullInode == b.ullInode;
}

// Two names of one file, where one of them is written. Two inputs may be one
// file: reading it twice harms nothing.
BOOL clashes(const FileRole &a, const FileKey &ka, const FileRole &b, const FileKey &kb)
{
    if (!(a.fOutput || b.fOutput) || !ka.fKnown || !kb.fKnown || ka.fExists != kb.fExists)
        return FALSE;
    if (!ka.fExists && (a.fOnlyExisting || b.fOnlyExisting))
        return FALSE;
    return sameId(ka.id, kb.id) && (ka.fExists || strcmp(ka.achLeaf, kb.achLeaf) == 0);
}

void noteFile(FileAt *pAt, const FileRole *pRole, ULONG i)
{
    pAt->pRole = pRole;
    pAt->i = i;
    if (pRole->pfnName)
        pRole->pfnName(pAt->achName, i);
    else
        snprintf(pAt->achName, sizeof pAt->achName, "%s", pRole->pszName);
}

struct PieceId {
    ULONGLONG ullDevice;
    ULONGLONG ullInode;
    ULONG i;
};

int comparePieceIds(const void *pvA, const void *pvB)
{
    const PieceId *pA = (const PieceId *)pvA, *pB = (const PieceId *)pvB;
    if (pA->ullDevice != pB->ullDevice)
        return pA->ullDevice < pB->ullDevice ? -1 : 1;
    if (pA->ullInode != pB->ullInode)
        return pA->ullInode < pB->ullInode ? -1 : 1;
    return pA->i < pB->i ? -1 : (pA->i > pB->i ? 1 : 0);
}

// What the search found: the first clash, and whether the log (role 0)
// takes part in any, so that it is never opened over another file.
struct Search {
    const FileRole *aRoles;
    ULONG cRoles;
    BOOL fClash;
    BOOL fLogClash;
    BOOL fNoMemory;   // the pieces could not be compared among themselves
    FileAt *pA;
    FileAt *pB;
};

// Notes a clash of file i of role a with file j of role b (0: a single file).
void noteClash(Search *pS, const FileRole &a, ULONG i, const FileRole &b, ULONG j)
{
    if (!pS->fClash) {
        noteFile(pS->pA, &a, i);
        noteFile(pS->pB, &b, j);
        pS->fClash = TRUE;
    }
    if (rs.pszLogFile && (&a == &pS->aRoles[0] || &b == &pS->aRoles[0]))
        pS->fLogClash = TRUE;
}

// The search may stop: a clash is found, and any of the log too.
BOOL searchDone(const Search *pS)
{
    return pS->fClash && (pS->fLogClash || !rs.pszLogFile);
}

// The files of a written set that exist already, against each other (links
// among them).
void compareAmongThemselves(Search *pS, const FileRole &set, PieceId *aIds, ULONG cIds)
{
    qsort(aIds, cIds, sizeof *aIds, comparePieceIds);
    for (ULONG k = 1; k < cIds && !pS->fClash; ++k)
        if (aIds[k].ullDevice == aIds[k - 1].ullDevice && aIds[k].ullInode == aIds[k - 1].ullInode)
            noteClash(pS, set, aIds[k].i, set, aIds[k - 1].i);
}

// Every single file against the later ones; every file of a set, looked up
// once, against every single file and, in a written set, against the others.
void findClash(Search *pS)
{
    static FileKey aKeys[C_ROLES_MAX];
    static FileKey keyMember;
    const FileRole *aRoles = pS->aRoles;
    achDirCached[0] = '\0';
    for (ULONG r = 0; r < pS->cRoles; ++r)
        if (!aRoles[r].pfnName)
            identify(aRoles[r].pszName, &aKeys[r]);
    for (ULONG r = 0; r < pS->cRoles && !searchDone(pS); ++r)
        for (ULONG q = r + 1; q < pS->cRoles && !aRoles[r].pfnName; ++q)
            if (!aRoles[q].pfnName && clashes(aRoles[r], aKeys[r], aRoles[q], aKeys[q]))
                noteClash(pS, aRoles[r], 0, aRoles[q], 0);
    for (ULONG q = 0; q < pS->cRoles && !searchDone(pS); ++q) {
        const FileRole &set = aRoles[q];
        if (!set.pfnName)
            continue;
        PieceId *aIds = nullptr;
        if (set.fOutput && set.cFiles > 1) {
            aIds = (PieceId *)memAlloc(set.cFiles * (ULONG)sizeof(PieceId));
            if (!aIds) {
                pS->fNoMemory = TRUE;
                return;
            }
        }
        ULONG cIds = 0;
        char achFirst[CCHMAXPATH];
        set.pfnName(achFirst, 1);
        // The names of a set that is read exist (or the job stops at
        // them): a read of their directory would spare no look.
        static NameListing listing;
        listNamesBeside(&listing, achFirst, set.fOutput ? set.cFiles : 0);
        noteSizesSeen(set);
        for (ULONG i = 1; i <= set.cFiles && !searchDone(pS); ++i) {
            char achName[CCHMAXPATH];
            set.pfnName(achName, i);
            identifyMember(achName, &keyMember, &listing);
            if (acbSeen && i <= cSeen && keyMember.fExists)
                acbSeen[i - 1] = keyMember.id.cbFile;
            if (aIds && keyMember.fExists)
                aIds[cIds++] = {keyMember.id.ullDevice, keyMember.id.ullInode, i};
            for (ULONG r = 0; r < pS->cRoles; ++r)
                if (!aRoles[r].pfnName && clashes(aRoles[r], aKeys[r], set, keyMember))
                    noteClash(pS, aRoles[r], 0, set, i);
        }
        releaseNameListing(&listing);
        if (aIds) {
            compareAmongThemselves(pS, set, aIds, cIds);
            memFree(aIds);
        }
    }
}

// "file piece 3 to be joined", "log file".
void describeRole(const FileAt &at, PCH pchText, ULONG cbText)
{
    if (at.pRole->pfnName)
        snprintf(pchText, cbText, "%s %u%s", at.pRole->pszRole, at.i, at.pRole->pszRoleTail);
    else
        snprintf(pchText, cbText, "%s", at.pRole->pszRole);
}

// Opens the log that was held back, without a trace line (as when it is
// opened before the options are read), and gives it the text held so far.
BOOL openHeldLog()
{
    ULONG flVerbose = rs.flRun & RS_VERBOSE;
    rs.flRun &= ~(RS_VERBOSE | RS_LOGHELD);
    rs.hfLog = fileOpen(rs.pszLogFile, FOPEN_CREATE, 0);
    rs.flRun |= flVerbose;
    releaseLogText(rs.hfLog != HFILE_NONE);
    return rs.hfLog != HFILE_NONE;
}

} // namespace

LONGLONG pieceSizeSeen(ULONG iPiece)
{
    return acbSeen && iPiece >= 1 && iPiece <= cSeen ? acbSeen[iPiece - 1] : -1;
}

void forgetPieceSizesSeen()
{
    if (acbSeen)
        DosFreeMem(acbSeen);
    acbSeen = nullptr;
    cSeen = 0;
}

BOOL checkFileRoles(BOOL fJob)
{
    FileRole aRoles[C_ROLES_MAX];
    ULONG cRoles = listRoles(fJob, aRoles);
    static FileAt atWritten, atOther;
    Search search = {aRoles, cRoles, FALSE, FALSE, FALSE, &atWritten, &atOther};
    findClash(&search);
    BOOL fClash = search.fClash;
    if (rs.flRun & RS_LOGHELD) {
        if (search.fLogClash || search.fNoMemory)
            releaseLogText(FALSE);   // the log is never opened over another file
        else if (!openHeldLog())
            return FALSE;
    }
    if (!fJob)
        return TRUE;
    if (!fClash)
        return !search.fNoMemory;
    // The written file's role comes first; of two outputs, the earlier one.
    if (!atWritten.pRole->fOutput) {
        FileAt atSwap = atWritten;
        atWritten = atOther;
        atOther = atSwap;
    }
    char achWritten[64], achOther[64];
    describeRole(atWritten, achWritten, sizeof achWritten);
    describeRole(atOther, achOther, sizeof achOther);
    showError(SE_STOP, SE_PLAIN, "the %s:\r\n%s\r\nis the %s:\r\n%s\r\nNo %s operation is possible", achWritten,
              atWritten.achName, achOther, atOther.achName, rs.flRun & RS_SPLIT ? "split" : "join");
    return FALSE;
}

BOOL checkStreamPiece(ULONG iPiece)
{
    FileRole aRoles[C_ROLES_MAX];
    ULONG cRoles = listRoles(TRUE, aRoles);
    static FileKey aKeys[C_ROLES_MAX];
    static FileKey keyPiece;
    static FileAt atPiece, atOther;
    achDirCached[0] = '\0';
    FileRole rolePiece = {"file piece", "", nullptr, 1, splitName, TRUE};
    char achName[CCHMAXPATH];
    splitPieceName(achName, iPiece);
    identify(achName, &keyPiece);
    for (ULONG r = 0; r < cRoles; ++r) {
        if (aRoles[r].pfnName)
            continue;
        identify(aRoles[r].pszName, &aKeys[r]);
        if (!clashes(rolePiece, keyPiece, aRoles[r], aKeys[r]))
            continue;
        noteFile(&atPiece, &rolePiece, iPiece);
        noteFile(&atOther, &aRoles[r], 0);
        char achOther[64];
        describeRole(atOther, achOther, sizeof achOther);
        showError(SE_STOP, SE_PLAIN, "the file piece %u:\r\n%s\r\nis the %s:\r\n%s\r\nNo split operation is possible",
                  iPiece, atPiece.achName, achOther, atOther.achName);
        return FALSE;
    }
    return TRUE;
}
