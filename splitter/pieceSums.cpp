// The sums of the pieces: the sums file named and read, every piece's sum
// kept or compared at its end, the sums file written after the last piece.
#include "splitter/pieceSums.h"

#include "console/messages.h"
#include "sys/runState.h"
#include "splitter/dirPath.h"
#include "splitter/hashWorker.h"
#include "splitter/pieceName.h"
#include "splitter/sumsFile.h"
#include "logged/fileOps.h"
#include "logged/memBlocks.h"
#include "sys/dosCalls.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A sums file holds a line of at most a few hundred bytes for each of at
// most 99999 pieces.
const LONGLONG CB_SUMS_MAX = 64 * 1048576;
const ULONG CMIB_SUMS_MAX = 64;
// The most one in-kernel copy moves under /K: the readers and digests work
// on one stretch while the next is copied (see sumsStepBytes). A stretch
// small enough to be read back while the processor's caches still hold it:
// a split of a 2 GiB pipe under /K took 1.40 s with stretches of 1 or 2 MiB,
// 1.55 to 1.66 s with 4 MiB and 1.62 to 2.1 s with 8 MiB (the two digests
// alone, from the page cache, 1.55 s); the split and join of files took the
// same time with 2 and 8 MiB.
const LONGLONG CB_HASH_STRETCH = 2 * 1048576;

char achSumsFile[CCHMAXPATH];   // the default name, composed
// Where the feed of the hashing stands, reset whole at each start and end.
struct SumsFed {
    LONGLONG cbWhole;   // bytes fed since the start
    LONGLONG cbPiece;   // bytes fed since the last piece end
};
const SumsFed SUMS_FED_FRESH = {0, 0};
SumsFed fed = SUMS_FED_FRESH;

// The start of every report about the sums file's text (format: its name).
#define SZ_SUMS_FILE "the sums file:\r\n%s\r\n"

PBYTE sumOf(ULONG iPiece)
{
    return rs.pbSums + (ULONGLONG)(iPiece - 1) * CB_SHA256;
}

// The default name in the directory of cchDir bytes at pchDir; FALSE when
// it does not fit (reported).
BOOL nameDefault(PCSZ pchDir, ULONG cchDir)
{
    BOOL fSeparator = cchDir > 0 && pchDir[cchDir - 1] != '\\' && pchDir[cchDir - 1] != '/';
    int cch = std::snprintf(achSumsFile, sizeof achSumsFile, "%.*s%s%s", (int)cchDir, pchDir,
                            fSeparator ? "/" : "", SZ_DEFAULT_SUMS_FILE);
    if (cch < 0 || (ULONG)cch >= sizeof achSumsFile) {
        showError(SE_STOP, SE_PLAIN, "the path of the sums file is too long:\r\n%.*s\r\nA file path can have at most %u characters",
                  (int)cchDir, pchDir, CCHMAXPATH - 1);
        return FALSE;
    }
    rs.pszSumsFile = achSumsFile;
    return TRUE;
}

BOOL allocSums()
{
    rs.pbSums = (PBYTE)memAlloc((rs.cPieces + 1) * CB_SHA256);
    return rs.pbSums != nullptr;
}

// The lines of the join's sums file, read once: its text, cut in place, and
// the lines in their order; the pieces' lines, then the whole file's.
PCH pchSumsText = nullptr;
SumLine *aSumLines = nullptr;
ULONG cSumLines = 0;
// The join from the sums file alone: the directory of the pieces, and the
// whole file beside the sums file.
char achSumsDir[CCHMAXPATH];
char achWholeBeside[CCHMAXPATH];
// The join's sums of what it wrote, one per piece; compared up to here.
PBYTE pbJoined = nullptr;
ULONG cCompared = 0;
// The split: the pieces' directory seen from the sums file's, once known.
char achRel[CB_RELDIR];
BOOL fRelKnown = FALSE;

BOOL piecesFromSums(PCH pchRel, BOOL fReport);

// The sums file's directory, as a prefix: "" or a path ending in a
// separator, into pchDir (CCHMAXPATH bytes).
void sumsDirectory(PCH pchDir)
{
    std::snprintf(pchDir, CCHMAXPATH, "%s", rs.pszSumsFile);
    PSZ pszSlash = findLastSlash(pchDir);
    if (pszSlash)
        pszSlash[1] = '\0';
    else
        pchDir[0] = '\0';
}

// A line of the whole file that would have the name of a piece's line makes
// a sums file that no check can take: refused before anything is written.
BOOL checkOneNameOneLine()
{
    fRelKnown = piecesFromSums(achRel, FALSE);
    rs.rc = NO_ERROR;
    if (!fRelKnown || achRel[0] != '\0')
        return TRUE;   // the pieces' lines name a directory; unknown: the open tells
    PSZ pszWhole = baseName(rs.pszWholeFile);
    char achName[CCHMAXPATH];
    for (ULONG i = 1; i <= rs.cPieces; ++i) {
        makePieceName(achName, &rs.maskSplit, i);
        if (std::strcmp(achName, pszWhole) != 0)
            continue;
        char achPath[CCHMAXPATH];
        splitPieceName(achPath, i);
        rs.rc = ERROR_INVALID_PARAMETER;
        return showError(SE_STOP, SE_PLAIN, "the file to be splitted:\r\n%s\r\nand the file piece %u:\r\n%s\r\n"
                         "would have one name in the sums file:\r\n%s\r\nNo split operation is possible",
                         rs.pszWholeFile, i, achPath, rs.pszSumsFile);
    }
    return TRUE;
}

BOOL prepareSplitSums()
{
    return allocSums() && checkOneNameOneLine() && hashStart(TRUE, rs.pbSums, rs.cPieces);
}

// Reads the sums file whole and cuts it into its lines, once. Reported.
BOOL readSumLines()
{
    if (aSumLines)
        return TRUE;
    HFILE hf = fileOpen(rs.pszSumsFile, FOPEN_READ, 0);
    if (hf == HFILE_NONE)
        return FALSE;
    LONGLONG cbFile = fileSizeByHandle(hf);
    LONG cbRead = -1;
    if (cbFile == 0 || cbFile > CB_SUMS_MAX) {
        rs.rc = ERROR_INVALID_DATA;
        if (cbFile == 0)
            showError(SE_STOP, SE_PLAIN, SZ_SUMS_FILE "is empty", rs.pszSumsFile);
        else
            showError(SE_STOP, SE_PLAIN, SZ_SUMS_FILE "is larger than %u MBs (%llu)", rs.pszSumsFile,
                      CMIB_SUMS_MAX, (unsigned long long)cbFile);
    } else if (cbFile > 0) {
        pchSumsText = (PCH)memAlloc((ULONG)cbFile + 1);
        if (pchSumsText)
            cbRead = fileRead(hf, pchSumsText, (ULONG)cbFile);
        if (cbRead >= 0 && cbRead != cbFile) {
            fileReportShortRead(rs.pszSumsFile);
            cbRead = -1;
        }
    }
    fileClose(hf);
    if (cbRead < 0)
        return FALSE;
    pchSumsText[cbFile] = '\0';
    ULONG cRoom = sumsLineRoom(pchSumsText, (ULONG)cbFile);
    SumLine *aLines = (SumLine *)memAlloc(cRoom * (ULONG)sizeof(SumLine));
    if (!aLines)
        return FALSE;
    ULONG cLines = 0, iBadLine = 0;
    BOOL fParsed = parseSums(pchSumsText, (ULONG)cbFile, aLines, &cLines, &iBadLine);
    if (!fParsed || cLines == 0) {
        memFree(aLines);
        rs.rc = ERROR_INVALID_DATA;
        if (!fParsed)
            return showError(SE_STOP, SE_PLAIN, SZ_SUMS_FILE "is not in the sha256sum format: line %u is no "
                             "\"<64 hex digits>  <name>\"", rs.pszSumsFile, iBadLine);
        return showError(SE_STOP, SE_PLAIN, SZ_SUMS_FILE "lists no file", rs.pszSumsFile);
    }
    aSumLines = aLines;
    cSumLines = cLines;
    return TRUE;
}

// The listed piece whose base name is pszBase, from 1; 0 for none.
ULONG findListed(PCSZ pszBase)
{
    for (ULONG i = 0; i + 1 < cSumLines; ++i)
        if (std::strcmp(baseName(aSumLines[i].pszName), pszBase) == 0)
            return i + 1;
    return 0;
}

// The pieces to be joined are the sums file's pieces, all of them, in their
// order (by base name); the one line after them is the whole file's.
// Refused before anything is created, with the first difference named.
BOOL checkTheSet()
{
    ULONG cListed = cSumLines - 1;
    char achName[CCHMAXPATH];
    LONG cchDir = -1;
    rs.rc = ERROR_INVALID_PARAMETER;
    for (ULONG i = 1; i <= rs.cPieces; ++i) {
        cchDir = joinPieceName(achName, i, cchDir);
        PSZ pszBase = baseName(achName);
        if (i <= cListed && std::strcmp(pszBase, baseName(aSumLines[i - 1].pszName)) == 0)
            continue;
        if (i == rs.cPieces && rs.cPieces == cSumLines &&
            std::strcmp(pszBase, baseName(aSumLines[i - 1].pszName)) == 0)
            break;   // every line is a piece's: the line of the whole file is missing
        if (i > cListed)
            return showError(SE_STOP, SE_PLAIN, "the file piece %u:\r\n%s\r\nis one more than the sums file:\r\n%s\r\n"
                             "lists (%u file pieces)", i, achName, rs.pszSumsFile, cListed);
        ULONG iListed = findListed(pszBase);
        if (iListed == 0)
            return showError(SE_STOP, SE_PLAIN, "the file piece %u:\r\n%s\r\nis not listed in the sums file:\r\n%s\r\n"
                             "which lists as piece %u:\r\n%s", i, achName, rs.pszSumsFile, i,
                             aSumLines[i - 1].pszName);
        return showError(SE_STOP, SE_PLAIN, "the file piece %u:\r\n%s\r\nis piece %u in the sums file:\r\n%s\r\n"
                         "which lists as piece %u:\r\n%s", i, achName, iListed, rs.pszSumsFile, i,
                         aSumLines[i - 1].pszName);
    }
    if (rs.cPieces == cSumLines) {
        rs.rc = ERROR_INVALID_DATA;
        return showError(SE_STOP, SE_PLAIN, SZ_SUMS_FILE "has no line for the whole file after the lines of its "
                         "%u file pieces", rs.pszSumsFile, rs.cPieces);
    }
    if (rs.cPieces < cListed)
        return showError(SE_STOP, SE_PLAIN, "the sums file:\r\n%s\r\nlists %u file pieces, %u are to be joined: "
                         "missing is piece %u:\r\n%s", rs.pszSumsFile, cListed, rs.cPieces, rs.cPieces + 1,
                         aSumLines[rs.cPieces].pszName);
    rs.rc = NO_ERROR;
    return TRUE;
}

BOOL prepareJoinSums()
{
    if (!allocSums() || !readSumLines() || !checkTheSet())
        return FALSE;
    for (ULONG i = 1; i <= rs.cPieces; ++i)
        std::memcpy(sumOf(i), aSumLines[i - 1].abSum, CB_SHA256);
    std::memcpy(sumOf(rs.cPieces + 1), aSumLines[cSumLines - 1].abSum, CB_SHA256);
    rs.fWholeSum = TRUE;
    cCompared = 0;
    pbJoined = (PBYTE)memAlloc(rs.cPieces * CB_SHA256);
    return pbJoined && hashStart(TRUE, pbJoined, rs.cPieces);
}

// The pieces' directory as seen from the sums file's: "" or a path ending
// in '/', into pchRel (CB_RELDIR bytes). Reported with fReport.
BOOL piecesFromSums(PCH pchRel, BOOL fReport)
{
    char achDirOfSums[CCHMAXPATH];
    dirOfFile(rs.pszSumsFile, achDirOfSums, sizeof achDirOfSums);
    PCSZ pszFailed = nullptr;
    if (!dirFromDir(achDirOfSums, rs.pszOutDir ? rs.pszOutDir : ".", pchRel, &pszFailed)) {
        if (fReport)
            showSysError(0, "failed to get the full name of:\r\n%s.\r\n", pszFailed, rs.rc);
        return FALSE;
    }
    return TRUE;
}

// The whole text of the split's sums file, in a block of *pcb bytes.
PCH composeSums(PCSZ pszRel, ULONG *pcb)
{
    char achName[CCHMAXPATH];
    PSZ pszWhole = baseName(rs.pszWholeFile);
    ULONGLONG cb = sumsLine(nullptr, sumOf(rs.cPieces + 1), "", pszWhole);
    for (ULONG i = 1; i <= rs.cPieces; ++i) {
        makePieceName(achName, &rs.maskSplit, i);
        cb += sumsLine(nullptr, sumOf(i), pszRel, achName);
    }
    if (cb > 0xFFFFFFFFull) {
        rs.rc = ERROR_FILENAME_EXCED_RANGE;
        return nullptr;
    }
    PCH pchText = (PCH)memAlloc((ULONG)cb);
    if (!pchText)
        return nullptr;
    ULONG cch = 0;
    for (ULONG i = 1; i <= rs.cPieces; ++i) {
        makePieceName(achName, &rs.maskSplit, i);
        cch += sumsLine(pchText + cch, sumOf(i), pszRel, achName);
    }
    cch += sumsLine(pchText + cch, sumOf(rs.cPieces + 1), "", pszWhole);
    *pcb = cch;
    return pchText;
}

// Writes the sums file as the batch file is written: the open, the write
// and the close (with its flush under /W) each reported where it fails, and
// then the file named.
BOOL writeSums()
{
    ULONG cb = 0;
    PCH pchText = fRelKnown ? composeSums(achRel, &cb) : nullptr;
    BOOL fWritten = FALSE;
    if (pchText || !fRelKnown) {
        HFILE hf = fileOpen(rs.pszSumsFile, FOPEN_CREATE, cb);
        if (hf != HFILE_NONE) {
            if (!pchText && piecesFromSums(achRel, TRUE))
                pchText = composeSums(achRel, &cb);
            ULONG cbWritten = pchText ? fileWrite(hf, pchText, cb) : 0;
            fWritten = fileCloseWritten(hf, rs.pszSumsFile, rs.flRun & RS_CONFIRM) && pchText && cbWritten == cb;
        }
    }
    if (pchText)
        memFree(pchText);
    if (fWritten)
        return TRUE;
    if (rs.rc == NO_ERROR)
        rs.rc = ERROR_INVALID_PARAMETER;
    return showError(SE_ASK, SE_PLAIN, "failed to create the sums file:\r\n%s\r\nwith the SHA-256 sums of the file pieces",
                     rs.pszSumsFile);
}

BOOL reportFault(const HashFault &fault)
{
    if (fault.rc == ERROR_GEN_FAILURE) {
        rs.rc = fault.rc;
        return showError(SE_STOP, SE_PLAIN, "the crypto library failed to compute a SHA-256 sum");
    }
    if (!fault.fShort) {
        fileReportReadFailure(fault.rc);
        return FALSE;
    }
    // What is read back is what was written: a piece of a split, the whole
    // file of a join.
    // A join into a stream reads each piece itself, ahead of its copy.
    char achName[CCHMAXPATH];
    BOOL fPieceRead = (rs.flRun & (RS_SPLIT | RS_TOSTDOUT)) && fault.iPiece >= 1 && fault.iPiece <= rs.cPieces;
    if (fPieceRead && (rs.flRun & RS_SPLIT))
        splitPieceName(achName, fault.iPiece);
    else if (fPieceRead)
        joinPieceName(achName, fault.iPiece, -1);
    else
        std::snprintf(achName, sizeof achName, "%s", rs.pszWholeFile);
    fileReportShortRead(achName);
    return FALSE;
}

// Compares the sum of what was joined with the listed one.
BOOL compareSum(const BYTE abSum[CB_SHA256], ULONG iSum, PCSZ pszWhat, PCSZ pszName)
{
    if (std::memcmp(abSum, sumOf(iSum), CB_SHA256) == 0)
        return TRUE;
    char achSum[CCH_SHA256_HEX + 1], achListed[CCH_SHA256_HEX + 1];
    sha256ToHex(abSum, achSum);
    sha256ToHex(sumOf(iSum), achListed);
    rs.rc = ERROR_CRC;
    return showError(SE_STOP, SE_PLAIN, "the SHA-256 sum of %s differs from the sums file:\r\n%s\r\nsum:    %s\r\nlisted: %s",
                     pszWhat, pszName, achSum, achListed);
}

// The join's pieces whose sums are ready, compared (with fWait: all of
// them); FALSE at the first that differs, or a failure of the hashing.
BOOL compareJoined(BOOL fWait)
{
    ULONG cDone = hashPiecesDone(fWait);
    HashFault fault;
    if (!hashFaultless(&fault))
        return reportFault(fault);
    for (; cCompared < cDone; ++cCompared) {
        char achName[CCHMAXPATH], achWhat[32];
        joinPieceName(achName, cCompared + 1, -1);
        std::snprintf(achWhat, sizeof achWhat, "the file piece %u", cCompared + 1);
        if (!compareSum(pbJoined + (ULONGLONG)cCompared * CB_SHA256, cCompared + 1, achWhat, achName))
            return FALSE;
    }
    return TRUE;
}

} // namespace

BOOL nameSums()
{
    if (!rs.pszSumsFile || *rs.pszSumsFile != '\0')
        return TRUE;
    if (rs.flRun & RS_SPLIT)
        return nameDefault(rs.pszOutDir ? rs.pszOutDir : "", rs.pszOutDir ? (ULONG)std::strlen(rs.pszOutDir) : 0);
    // Beside the pieces: in the directory of /D, or of the mask of /I.
    PCSZ pchDir = rs.pszJoinDir ? rs.pszJoinDir : "";
    ULONG cchDir = (ULONG)std::strlen(pchDir);
    if (rs.flRun & RS_JOINMASK) {
        PSZ pszSlash = findLastSlash(rs.maskJoin.pszPrefix);
        pchDir = rs.maskJoin.pszPrefix;
        cchDir = pszSlash ? (ULONG)(pszSlash - pchDir + 1) : 0;
    }
    return nameDefault(pchDir, cchDir);
}

BOOL sumsNamePieces()
{
    BOOL fNamed = rs.cPieces > 0 || (rs.flRun & (RS_JOINMASK | RS_JOINLIST)) || rs.pszListFile;
    if (!(rs.flRun & RS_JOIN) || !rs.pszSumsFile || fNamed)
        return TRUE;
    if (!nameSums() || !readSumLines())
        return FALSE;
    sumsDirectory(achSumsDir);
    if (cSumLines < 2) {
        rs.rc = ERROR_INVALID_DATA;
        return showError(SE_STOP, SE_PLAIN, SZ_SUMS_FILE "lists no file piece before the line of the whole file",
                         rs.pszSumsFile);
    }
    PSZ pszWhole = baseName(aSumLines[cSumLines - 1].pszName);
    if (!joinNameGiven()) {
        // "-" stands for a stream: no file to make beside the sums file.
        if (*pszWhole == '\0' || std::strcmp(pszWhole, ".") == 0 || std::strcmp(pszWhole, "..") == 0 ||
            std::strcmp(pszWhole, "-") == 0) {
            rs.rc = ERROR_INVALID_DATA;
            return showError(SE_STOP, SE_PLAIN, SZ_SUMS_FILE "names no file in its last line, the whole file's",
                             rs.pszSumsFile);
        }
        int cch = std::snprintf(achWholeBeside, sizeof achWholeBeside, "%s%s", achSumsDir, pszWhole);
        if (cch < 0 || (ULONG)cch >= sizeof achWholeBeside) {
            rs.rc = ERROR_FILENAME_EXCED_RANGE;
            return showError(SE_STOP, SE_PLAIN, "the path of the file to be created is too long:\r\n%s%s\r\n"
                             "A file path can have at most %u characters", achSumsDir, pszWhole, CCHMAXPATH - 1);
        }
        // A name the user did not type replaces nothing: the file beside
        // the sums file may well be the one the pieces were split from.
        FILEID id;
        if (DosQueryFileId(achWholeBeside, &id) == NO_ERROR) {
            rs.rc = ERROR_INVALID_PARAMETER;
            return showError(SE_STOP, SE_PLAIN, "the file to be created, named by the sums file:\r\n%s\r\n"
                             "exists already; J:<name> names another one, or replaces it.\r\n"
                             "No join operation is possible", achWholeBeside);
        }
        rs.pszWholeFile = achWholeBeside;
    }
    rs.apszPieces = (PSZ *)memAlloc((cSumLines - 1) * (ULONG)sizeof(PSZ));
    if (!rs.apszPieces)
        return FALSE;
    for (ULONG i = 0; i + 1 < cSumLines; ++i)
        rs.apszPieces[i] = aSumLines[i].pszName;
    rs.cPieces = cSumLines - 1;
    // The lines name the pieces from the sums file's directory; /D names
    // another directory for them.
    if (!rs.pszJoinDir && achSumsDir[0] != '\0')
        rs.pszJoinDir = achSumsDir;
    return TRUE;
}

BOOL prepareSums()
{
    if (!rs.pszSumsFile)
        return TRUE;
    fed = SUMS_FED_FRESH;
    return rs.flRun & RS_SPLIT ? prepareSplitSums() : prepareJoinSums();
}

LONGLONG sumsStepBytes(LONGLONG cbStep)
{
    if (!rs.pszSumsFile)
        return cbStep;
    return cbStep > 0 && cbStep < CB_HASH_STRETCH ? cbStep : CB_HASH_STRETCH;
}

ULONG sumsOpenKind(ULONG ulOpenKind)
{
    if (!rs.pszSumsFile)
        return ulOpenKind;
    return (ulOpenKind & ~((ULONG)OPEN_ACCESS_MASK << 16)) | (ULONG)OPEN_ACCESS_READWRITE << 16;
}

void sumsFeedCopied(HFILE hfTo, ULONG cb)
{
    if (!rs.pszSumsFile)
        return;
    // A split writes each piece from its start, a join the whole file.
    hashFeedFile(hfTo, rs.flRun & RS_SPLIT ? fed.cbPiece : fed.cbWhole, cb);
    fed.cbWhole += cb;
    fed.cbPiece += cb;
}

void sumsFeedBuffer(const BYTE *pb, ULONG cb)
{
    if (!rs.pszSumsFile)
        return;
    hashFeedBuffer(pb, cb);
    fed.cbWhole += cb;
    fed.cbPiece += cb;
}

BOOL sumsPieceEnd(ULONG iPiece)
{
    if (!rs.pszSumsFile)
        return TRUE;
    fed.cbPiece = 0;
    if (rs.flRun & RS_JOIN) {
        hashPieceEnd(iPiece, FALSE);
        return compareJoined(FALSE);
    }
    // A piece of a split is a file of its own; under /W the medium may be
    // changed next, so nothing of the piece stays open.
    hashPieceEnd(iPiece, TRUE);
    if (rs.flRun & RS_CONFIRM)
        hashPiecesDone(TRUE);
    HashFault fault;
    return hashFaultless(&fault) || reportFault(fault);
}

void sumsStartPieceCheck(ULONG iPiece, HFILE hf, LONGLONG cbPiece)
{
    // In stretches of a few chunks, so that the ring holds little; a large
    // piece in fewer, longer ones, so that its whole check is queued
    // without waiting for room in the ring.
    const LONGLONG CB_STRETCH_MIN = 8 * 1048576, CB_STRETCH_MAX = 1024 * 1048576;
    const LONGLONG C_STRETCHES_MAX = 32;
    LONGLONG cbStretch = (cbPiece + C_STRETCHES_MAX - 1) / C_STRETCHES_MAX;
    cbStretch = cbStretch < CB_STRETCH_MIN ? CB_STRETCH_MIN : cbStretch > CB_STRETCH_MAX ? CB_STRETCH_MAX : cbStretch;
    for (LONGLONG ib = 0; ib < cbPiece;) {
        ULONG cb = (ULONG)(cbPiece - ib < cbStretch ? cbPiece - ib : cbStretch);
        hashFeedFile(hf, ib, cb);
        ib += cb;
    }
    fed.cbWhole += cbPiece;
    fed.cbPiece = 0;
    hashPieceEnd(iPiece, TRUE);
}

BOOL sumsAwaitPieceCheck()
{
    return compareJoined(TRUE);
}

BOOL sumsJobEnd()
{
    if (!rs.pszSumsFile)
        return TRUE;
    if ((rs.flRun & RS_JOIN) && !compareJoined(TRUE))
        return FALSE;
    BYTE abSum[CB_SHA256];
    HashFault fault;
    if (!hashWholeEnd(abSum, &fault))
        return reportFault(fault);
    if (rs.flRun & RS_SPLIT) {
        std::memcpy(sumOf(rs.cPieces + 1), abSum, CB_SHA256);
        return writeSums();
    }
    return compareSum(abSum, rs.cPieces + 1, "the joined file", rs.pszWholeFile);
}

void releaseSums()
{
    // Without a sums file nothing was set up (nor need its pages be touched).
    if (!rs.pszSumsFile)
        return;
    hashStop();
    fed = SUMS_FED_FRESH;
    if (rs.pbSums) {
        memFree(rs.pbSums);
        rs.pbSums = nullptr;
    }
    PVOID apv[] = {pbJoined, aSumLines, pchSumsText};
    for (PVOID pv : apv)
        if (pv)
            memFree(pv);
    pbJoined = nullptr;
    aSumLines = nullptr;
    pchSumsText = nullptr;
    cSumLines = 0;
    cCompared = 0;
    fRelKnown = FALSE;
}
