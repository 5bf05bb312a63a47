// The sums of the pieces: the sums file named and read, every piece's sum
// kept or compared at its end, the sums file written after the last piece.
#include "splitter/pieceSums.h"

#include "console/messages.h"
#include "frame/runState.h"
#include "splitter/hashWorker.h"
#include "splitter/pieceName.h"
#include "splitter/sumsFile.h"
#include "sys/fileOps.h"
#include "sys/memBlocks.h"
#include "sys/posix/dosCalls.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A sums file holds a line of at most a few hundred bytes for each of at
// most 99999 pieces.
const LONGLONG CB_SUMS_MAX = 64 * 1048576;
const ULONG CMIB_SUMS_MAX = 64;
// Room for a full name, and for the pieces' directory seen from the sums
// file's (each step up is three bytes).
const ULONG CB_FULLNAME = 4096;
const ULONG CB_RELDIR = 3 * CB_FULLNAME;
// The most one in-kernel copy moves under /K: the readers and digests work
// on one stretch while the next is copied (see sumsStepBytes).
const LONGLONG CB_HASH_STRETCH = 8 * 1048576;

char achSumsFile[CCHMAXPATH];   // the default name, composed
LONGLONG cbFedWhole = 0;        // bytes fed since the start
LONGLONG cbFedPiece = 0;        // bytes fed since the last piece end

// The start of every report about the sums file's text (format: its name).
#define SZ_SUMS_FILE "the sums file:\r\n%s\r\n"

PBYTE sumOf(ULONG iPiece)
{
    return rs.pbSums + (ULONGLONG)(iPiece - 1) * CB_SHA256;
}

PSZ baseName(PSZ pszPath)
{
    PSZ pszSlash = findLastSlash(pszPath);
    return pszSlash ? pszSlash + 1 : pszPath;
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

BOOL prepareSplitSums()
{
    return allocSums() && hashStart(TRUE);
}

int compareBaseNames(const void *pA, const void *pB)
{
    return std::strcmp(((const SumLine *)pA)->pszName, ((const SumLine *)pB)->pszName);
}

// The listed sum of the file whose base name is pszBase, or null.
const SumLine *findSum(const SumLine *aLines, ULONG cLines, PSZ pszBase)
{
    SumLine key = {pszBase, {}};
    return (const SumLine *)std::bsearch(&key, aLines, cLines, sizeof *aLines, compareBaseNames);
}

// The lines of the sums file, sorted by base name, with no base name twice
// with two sums; every piece's sum into rs.pbSums.
BOOL takeSums(SumLine *aLines, ULONG cLines)
{
    for (ULONG i = 0; i < cLines; ++i)
        aLines[i].pszName = baseName(aLines[i].pszName);
    std::qsort(aLines, cLines, sizeof *aLines, compareBaseNames);
    for (ULONG i = 1; i < cLines; ++i) {
        if (std::strcmp(aLines[i - 1].pszName, aLines[i].pszName) == 0 &&
            std::memcmp(aLines[i - 1].abSum, aLines[i].abSum, CB_SHA256) != 0) {
            rs.rc = ERROR_INVALID_DATA;
            return showError(SE_STOP, SE_PLAIN, SZ_SUMS_FILE "lists two different sums for %s", rs.pszSumsFile,
                             aLines[i].pszName);
        }
    }
    char achName[CCHMAXPATH];
    LONG cchDir = -1;
    for (ULONG i = 1; i <= rs.cPieces; ++i) {
        cchDir = joinPieceName(achName, i, cchDir);
        const SumLine *pLine = findSum(aLines, cLines, baseName(achName));
        if (!pLine)
            return showError(SE_STOP, SE_PLAIN, "the file piece %u:\r\n%s\r\nis not listed in the sums file:\r\n%s",
                             i, achName, rs.pszSumsFile);
        std::memcpy(sumOf(i), pLine->abSum, CB_SHA256);
    }
    const SumLine *pWhole = findSum(aLines, cLines, baseName(rs.pszWholeFile));
    rs.fWholeSum = pWhole != nullptr;
    if (pWhole)
        std::memcpy(sumOf(rs.cPieces + 1), pWhole->abSum, CB_SHA256);
    return TRUE;
}

// Reads the open sums file whole into *ppchText and takes its sums.
BOOL readSums(HFILE hf, PCH *ppchText, SumLine **paLines)
{
    LONGLONG cbFile = fileSizeByHandle(hf);
    if (cbFile < 0)
        return FALSE;
    if (cbFile == 0 || cbFile > CB_SUMS_MAX) {
        rs.rc = ERROR_INVALID_DATA;
        if (cbFile == 0)
            return showError(SE_STOP, SE_PLAIN, SZ_SUMS_FILE "is empty", rs.pszSumsFile);
        return showError(SE_STOP, SE_PLAIN, SZ_SUMS_FILE "is larger than %u MBs (%llu)", rs.pszSumsFile,
                         CMIB_SUMS_MAX, (unsigned long long)cbFile);
    }
    *ppchText = (PCH)memAlloc((ULONG)cbFile + 1);
    if (!*ppchText)
        return FALSE;
    LONG cbRead = fileRead(hf, *ppchText, (ULONG)cbFile);
    if (cbRead < 0)
        return FALSE;
    if (cbRead != cbFile) {
        fileReportShortRead(rs.pszSumsFile);
        return FALSE;
    }
    (*ppchText)[cbFile] = '\0';
    ULONG cRoom = sumsLineRoom(*ppchText, (ULONG)cbFile);
    *paLines = (SumLine *)memAlloc(cRoom * (ULONG)sizeof(SumLine));
    if (!*paLines)
        return FALSE;
    ULONG cLines = 0, iBadLine = 0;
    BOOL fParsed = parseSums(*ppchText, (ULONG)cbFile, *paLines, &cLines, &iBadLine);
    if (!fParsed || cLines == 0) {
        rs.rc = ERROR_INVALID_DATA;
        if (!fParsed)
            return showError(SE_STOP, SE_PLAIN, SZ_SUMS_FILE "is not in the sha256sum format: line %u is no "
                             "\"<64 hex digits>  <name>\"", rs.pszSumsFile, iBadLine);
        return showError(SE_STOP, SE_PLAIN, SZ_SUMS_FILE "lists no file", rs.pszSumsFile);
    }
    return takeSums(*paLines, cLines);
}

BOOL prepareJoinSums()
{
    if (!allocSums())
        return FALSE;
    HFILE hf = fileOpen(rs.pszSumsFile, FOPEN_READ, 0);
    if (hf == HFILE_NONE)
        return FALSE;
    PCH pchText = nullptr;
    SumLine *aLines = nullptr;
    BOOL fRead = readSums(hf, &pchText, &aLines);
    fileClose(hf);
    if (aLines)
        memFree(aLines);
    if (pchText)
        memFree(pchText);
    return fRead && hashStart(rs.fWholeSum);
}

// The pieces' directory as seen from the sums file's: "" or a path ending
// in '/', into pchRel (CB_RELDIR bytes). Reported.
BOOL piecesFromSums(PCH pchRel)
{
    char achSumsDir[CCHMAXPATH];
    std::snprintf(achSumsDir, sizeof achSumsDir, "%s", rs.pszSumsFile);
    PSZ pszSlash = findLastSlash(achSumsDir);
    if (!pszSlash)
        std::snprintf(achSumsDir, sizeof achSumsDir, ".");
    else
        pszSlash[pszSlash == achSumsDir ? 1 : 0] = '\0';
    PCSZ apszDir[2] = {achSumsDir, rs.pszOutDir ? rs.pszOutDir : "."};
    char aachFull[2][CB_FULLNAME + 1];
    for (int i = 0; i < 2; ++i) {
        rs.rc = DosQueryFullName(apszDir[i], aachFull[i], CB_FULLNAME);
        if (rs.rc != NO_ERROR) {
            showSysError(0, "failed to get the full name of:\r\n%s.\r\n", apszDir[i], rs.rc);
            return FALSE;
        }
        if (std::strcmp(aachFull[i], "/") != 0)
            std::strcat(aachFull[i], "/");
    }
    // The last separator up to which both are the same, then a step up for
    // every further directory of the sums file's.
    PCSZ pszSums = aachFull[0], pszPieces = aachFull[1];
    size_t iCommon = 0;
    for (size_t i = 0; pszSums[i] && pszSums[i] == pszPieces[i]; ++i)
        if (pszSums[i] == '/')
            iCommon = i + 1;
    // At most half the bytes of a full name are separators: the steps up
    // and the rest of the pieces' name always fit.
    ULONG cch = 0;
    for (PCSZ psz = pszSums + iCommon; *psz; ++psz)
        if (*psz == '/' && cch + 3 < CB_RELDIR) {
            std::memcpy(pchRel + cch, "../", 3);
            cch += 3;
        }
    std::snprintf(pchRel + cch, CB_RELDIR - cch, "%s", pszPieces + iCommon);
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

BOOL writeSums()
{
    char achRel[CB_RELDIR];
    BOOL fWritten = FALSE;
    if (piecesFromSums(achRel)) {
        ULONG cb = 0;
        PCH pchText = composeSums(achRel, &cb);
        if (pchText) {
            HFILE hf = fileOpen(rs.pszSumsFile, FOPEN_CREATE, cb);
            if (hf != HFILE_NONE) {
                fWritten = fileWrite(hf, pchText, cb) == cb;
                fileClose(hf);
            }
            memFree(pchText);
        }
    }
    if (fWritten)
        return TRUE;
    if (rs.rc == NO_ERROR)
        rs.rc = ERROR_INVALID_PARAMETER;
    return showError(SE_ASK, SE_PLAIN, "failed to create the sums file:\r\n%s\r\nwith the SHA-256 sums of the file pieces",
                     rs.pszSumsFile);
}

BOOL reportFault(const HashFault &fault, ULONG iPiece)
{
    if (fault.rc == ERROR_GEN_FAILURE) {
        rs.rc = fault.rc;
        return showError(SE_STOP, SE_PLAIN, "the crypto library failed to compute a SHA-256 sum");
    }
    if (!fault.fShort) {
        fileReportReadFailure(fault.rc);
        return FALSE;
    }
    char achName[CCHMAXPATH];
    if ((rs.flRun & RS_SPLIT) || iPiece == 0)
        std::snprintf(achName, sizeof achName, "%s", rs.pszWholeFile);
    else
        joinPieceName(achName, iPiece, -1);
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

BOOL prepareSums()
{
    if (!rs.pszSumsFile)
        return TRUE;
    cbFedWhole = 0;
    cbFedPiece = 0;
    return rs.flRun & RS_SPLIT ? prepareSplitSums() : prepareJoinSums();
}

LONGLONG sumsStepBytes(LONGLONG cbStep)
{
    if (!rs.pszSumsFile)
        return cbStep;
    return cbStep > 0 && cbStep < CB_HASH_STRETCH ? cbStep : CB_HASH_STRETCH;
}

void sumsFeedCopied(HFILE hfFrom, ULONG cb)
{
    if (!rs.pszSumsFile)
        return;
    // A split reads its source from the start, a join each piece.
    hashFeedFile(hfFrom, rs.flRun & RS_SPLIT ? cbFedWhole : cbFedPiece, cb);
    cbFedWhole += cb;
    cbFedPiece += cb;
}

void sumsFeedBuffer(const BYTE *pb, ULONG cb)
{
    if (!rs.pszSumsFile)
        return;
    hashFeedBuffer(pb, cb);
    cbFedWhole += cb;
    cbFedPiece += cb;
}

BOOL sumsPieceEnd(ULONG iPiece)
{
    if (!rs.pszSumsFile)
        return TRUE;
    cbFedPiece = 0;
    BYTE abSum[CB_SHA256];
    HashFault fault;
    if (!hashPieceEnd(abSum, &fault))
        return reportFault(fault, iPiece);
    if (rs.flRun & RS_SPLIT) {
        std::memcpy(sumOf(iPiece), abSum, CB_SHA256);
        return TRUE;
    }
    char achName[CCHMAXPATH], achWhat[32];
    joinPieceName(achName, iPiece, -1);
    std::snprintf(achWhat, sizeof achWhat, "the file piece %u", iPiece);
    return compareSum(abSum, iPiece, achWhat, achName);
}

BOOL sumsJobEnd()
{
    if (!rs.pszSumsFile)
        return TRUE;
    BYTE abSum[CB_SHA256];
    HashFault fault;
    if (!hashWholeEnd(abSum, &fault))
        return reportFault(fault, 0);
    if (rs.flRun & RS_SPLIT) {
        std::memcpy(sumOf(rs.cPieces + 1), abSum, CB_SHA256);
        return writeSums();
    }
    return !rs.fWholeSum || compareSum(abSum, rs.cPieces + 1, "the joined file", rs.pszWholeFile);
}

void releaseSums()
{
    hashStop();
    cbFedWhole = 0;
    cbFedPiece = 0;
    if (rs.pbSums) {
        memFree(rs.pbSums);
        rs.pbSums = nullptr;
    }
}
