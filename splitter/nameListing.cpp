// The names of one directory as hashes, read once (nameListing.h). A hash
// that two names share costs a look, never a wrong answer: only a name whose
// hash is missing counts as absent.
#include "splitter/nameListing.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Below this many members a look at each costs less than the read.
const ULONG C_MEMBERS_LEAST = 8;
// Names beyond those of the set that the read takes before it gives up.
const ULONG C_OTHER_NAMES_MOST = 4096;

ULONGLONG hashName(PCSZ psz)
{
    ULONGLONG ull = 1469598103934665603ull;   // FNV-1a
    for (; *psz; ++psz) {
        ull ^= (BYTE)*psz;
        ull *= 1099511628211ull;
    }
    return ull;
}

BOOL takeName(PVOID pv, PCSZ pszName)
{
    NameListing *pListing = (NameListing *)pv;
    if (pListing->cHashes == pListing->cMax)
        return FALSE;
    pListing->aullHashes[pListing->cHashes++] = hashName(pszName);
    return TRUE;
}

int compareHashes(const void *pvA, const void *pvB)
{
    ULONGLONG a = *(const ULONGLONG *)pvA, b = *(const ULONGLONG *)pvB;
    return a < b ? -1 : (a > b ? 1 : 0);
}

// The last part of a name: after its last '\' or '/'.
PCSZ leafOf(PCSZ pszName)
{
    PCSZ pszLeaf = pszName;
    for (PCSZ psz = pszName; *psz; ++psz)
        if (*psz == '\\' || *psz == '/')
            pszLeaf = psz + 1;
    return pszLeaf;
}

} // namespace

void listNamesBeside(NameListing *pListing, PCSZ pszMember, ULONG cMembers)
{
    memset(pListing, 0, sizeof *pListing);
    if (cMembers < C_MEMBERS_LEAST || cMembers > 0xFFFFFFFFu / 8 - C_OTHER_NAMES_MOST)
        return;
    PCSZ pszLeaf = leafOf(pszMember);
    ULONG cchDir = (ULONG)(pszLeaf - pszMember);
    if (cchDir >= sizeof pListing->achDir)
        return;
    memcpy(pListing->achDir, pszMember, cchDir);
    pListing->achDir[cchDir] = '\0';
    pListing->cchDir = cchDir;
    // The directory as a look at a missing name's directory names it.
    char achDir[CCHMAXPATH];
    if (cchDir == 0)
        snprintf(achDir, sizeof achDir, ".");
    else if (cchDir == 1)
        snprintf(achDir, sizeof achDir, "\\");   // the root
    else
        snprintf(achDir, sizeof achDir, "%.*s", (int)(cchDir - 1), pszMember);
    if (DosQueryFileId(achDir, &pListing->idDir) != NO_ERROR)
        return;
    pListing->cMax = cMembers + C_OTHER_NAMES_MOST;
    PVOID pv = nullptr;
    if (DosAllocMem(&pv, pListing->cMax * (ULONG)sizeof(ULONGLONG), PAG_READ | PAG_WRITE | PAG_COMMIT) != NO_ERROR)
        return;
    pListing->aullHashes = (ULONGLONG *)pv;
    if (DosListNames(achDir, takeName, pListing) != NO_ERROR) {
        releaseNameListing(pListing);
        return;
    }
    qsort(pListing->aullHashes, pListing->cHashes, sizeof(ULONGLONG), compareHashes);
    pListing->fListed = TRUE;
}

BOOL nameSurelyAbsent(const NameListing *pListing, PCSZ pszName, PCSZ *ppszLeaf)
{
    if (!pListing->fListed)
        return FALSE;
    PCSZ pszLeaf = leafOf(pszName);
    if ((ULONG)(pszLeaf - pszName) != pListing->cchDir || memcmp(pszName, pListing->achDir, pListing->cchDir) != 0
        || !*pszLeaf)
        return FALSE;
    ULONGLONG ull = hashName(pszLeaf);
    if (bsearch(&ull, pListing->aullHashes, pListing->cHashes, sizeof(ULONGLONG), compareHashes))
        return FALSE;
    *ppszLeaf = pszLeaf;
    return TRUE;
}

void releaseNameListing(NameListing *pListing)
{
    if (pListing->aullHashes)
        DosFreeMem(pListing->aullHashes);
    pListing->aullHashes = nullptr;
    pListing->cHashes = 0;
    pListing->fListed = FALSE;
}
