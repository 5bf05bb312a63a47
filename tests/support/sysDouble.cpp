// The test double of the base services: counting wrappers around the real
// services, put into `sysTable` while a SysDouble lives, that fail a chosen
// call, shorten a count or report chosen free space and memory.
#include "sysDouble.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Faults are searched in the order they were armed and the first match wins; an entry whose code
// is NO_ERROR is passed over.
struct ArmedFault {
    SysCall call;
    APIRET rcFail;
    unsigned nth;
};

// Entries that match the same call combine: the smallest cbMax applies.
struct ArmedShortCount {
    SysCall call;
    ULONG cbMax;
    unsigned nth;
};

struct ArmedOpenFault {
    std::string nameEnd;
    APIRET rcFail;
};

// What the living double was told; there is at most one at a time.
struct DoubleState {
    // Leads the wrappers back to the public records and onOpen of the living object.
    SysDouble *pOwner = nullptr;
    unsigned acCalls[SC_COUNT] = {};
    std::vector<ArmedFault> faults;
    std::vector<ArmedShortCount> shortCounts;
    std::vector<ArmedOpenFault> openFaults;
    std::vector<unsigned long long> freeSpace;
    USHORT cbSector = 512;
    // Index of the next value of freeSpace to report; it moves only when a chosen value is given
    // out.
    unsigned cFreeSpaceAnswers = 0;
    bool fSysInfo = false;
    ULONG ulSysInfo = 0;
    std::vector<std::pair<SysCall, std::function<void()>>> hooks;
};

// The service table holds plain function pointers, which carry no object, so the wrappers find
// their orders here.
DoubleState g;

// The hashing threads call in beside the main thread: the counts and the
// journal are kept under one lock (recursive, for hooks that call again).
std::recursive_mutex mutexCalls;

// Counts the call and gives the code it is to fail with, 0 when it runs.
APIRET countCall(SysCall call)
{
    // Held while the hooks run too, so another thread's call waits until they return.
    std::lock_guard<std::recursive_mutex> lock(mutexCalls);
    // The number is taken before the hooks run. A hook that calls the same service gets a later
    // number, while this call is still matched by its own.
    unsigned n = ++g.acCalls[call];
    g.pOwner->journal.push_back(call);
    for (auto &hook : g.hooks)
        if (hook.first == call)
            hook.second();
    // Searched after the hooks, so a hook can arm a fault for the very call that set it off. With
    // a fault for the 2nd write, n is 1 and passes, then 2 and fails, then 3 and passes.
    for (const ArmedFault &f : g.faults)
        if (f.call == call && f.rcFail != NO_ERROR && (f.nth == 0 || f.nth == n))
            return f.rcFail;
    return NO_ERROR;
}

// The count that the current read or write may move.
ULONG allowedCount(SysCall call, ULONG cb)
{
    // Relies on countCall having just numbered this same call, so it must come after it.
    unsigned n = g.acCalls[call];
    for (const ArmedShortCount &s : g.shortCounts)
        if (s.call == call && (s.nth == 0 || s.nth == n))
            cb = std::min(cb, s.cbMax);
    return cb;
}

bool endsWith(const char *psz, const std::string &end)
{
    size_t cch = strlen(psz);
    // The length test comes first, since a shorter path would put the start of the comparison
    // before the string.
    return cch >= end.size() && memcmp(psz + cch - end.size(), end.data(), end.size()) == 0;
}

// A fault armed by call number goes before one armed by name, because the name search runs only
// while rc is NO_ERROR. onOpen is told of the open in either case.
APIRET doubleOpenL(PCSZ pszFileName, HFILE *phf, ULONG *pulAction, LONGLONG cbFile,
                   ULONG ulAttribute, ULONG fsOpenFlags, ULONG fsOpenMode, PVOID peaop2)
{
    APIRET rc = countCall(SC_OPEN);
    if (g.pOwner->onOpen)
        g.pOwner->onOpen(pszFileName ? pszFileName : "");
    for (size_t i = 0; rc == NO_ERROR && pszFileName && i < g.openFaults.size(); ++i)
        if (endsWith(pszFileName, g.openFaults[i].nameEnd))
            rc = g.openFaults[i].rcFail;
    if (rc != NO_ERROR) {
        // The outputs are overwritten on failure, so a caller cannot go on with an old handle
        // value.
        if (phf)
            *phf = HFILE_NONE;
        if (pulAction)
            *pulAction = 0;
        return rc;
    }
    return sysPosix.pfnOpenL(pszFileName, phf, pulAction, cbFile, ulAttribute, fsOpenFlags,
                             fsOpenMode, peaop2);
}

APIRET doubleRead(HFILE hf, PVOID pBuffer, ULONG cbRead, ULONG *pcbActual)
{
    APIRET rc = countCall(SC_READ);
    if (rc != NO_ERROR) {
        if (pcbActual)
            *pcbActual = 0;
        return rc;
    }
    return sysPosix.pfnRead(hf, pBuffer, allowedCount(SC_READ, cbRead), pcbActual);
}

APIRET doubleWrite(HFILE hf, const void *pBuffer, ULONG cbWrite, ULONG *pcbActual)
{
    APIRET rc = countCall(SC_WRITE);
    if (rc != NO_ERROR) {
        if (pcbActual)
            *pcbActual = 0;
        return rc;
    }
    return sysPosix.pfnWrite(hf, pBuffer, allowedCount(SC_WRITE, cbWrite), pcbActual);
}

APIRET doubleAllocMem(PVOID *ppb, ULONG cb, ULONG flag)
{
    // Recorded before the fault is looked up, so refused allocations appear in the list as well.
    g.pOwner->allocFlags.push_back(flag);
    APIRET rc = countCall(SC_ALLOCMEM);
    if (rc != NO_ERROR) {
        if (ppb)
            *ppb = nullptr;
        return rc;
    }
    return sysPosix.pfnAllocMem(ppb, cb, flag);
}

APIRET doubleQuerySysInfo(ULONG iStart, ULONG iLast, PVOID pBuf, ULONG cbBuf)
{
    APIRET rc = countCall(SC_QUERYSYSINFO);
    if (rc != NO_ERROR)
        return rc;
    if (!g.fSysInfo)
        return sysPosix.pfnQuerySysInfo(iStart, iLast, pBuf, cbBuf);
    // The count is worked out in 64 bits: indexes 0 to 0xFFFFFFFF make 2^32 entries, where 32 bits
    // would wrap to 0 and let a tiny buffer pass.
    if (!pBuf || iStart > iLast || (unsigned long long)cbBuf < ((unsigned long long)iLast - iStart + 1) * sizeof(ULONG))
        return ERROR_INVALID_PARAMETER;
    for (ULONG i = 0; i <= iLast - iStart; ++i)
        ((ULONG *)pBuf)[i] = g.ulSysInfo;
    return NO_ERROR;
}

APIRET doubleQueryFSInfo(PCSZ pszDir, ULONG ulInfoLevel, PVOID pBuf, ULONG cbBuf)
{
    g.pOwner->fsInfoPaths.push_back(pszDir ? pszDir : "");
    APIRET rc = countCall(SC_QUERYFSINFO);
    if (rc != NO_ERROR)
        return rc;
    // Without chosen values the query is still counted and recorded but answered by the real
    // service.
    if (g.freeSpace.empty())
        return sysPosix.pfnQueryFSInfo(pszDir, ulInfoLevel, pBuf, cbBuf);
    if (ulInfoLevel != FSIL_ALLOC || !pBuf || cbBuf < sizeof(FSALLOCATE))
        return ERROR_INVALID_PARAMETER;
    // For the values {1048576, 0} the index runs 0, 1, 1 and so on.
    size_t i = std::min<size_t>(g.cFreeSpaceAnswers++, g.freeSpace.size() - 1);
    // Rounds down to whole sectors: 1000 free bytes at 512 a sector are 1 unit, and 1048576 are
    // 2048.
    unsigned long long cUnits = g.freeSpace[i] / g.cbSector;
    FSALLOCATE fsa = {};
    fsa.cbSector = g.cbSector;
    fsa.cSectorUnit = 1;
    // The field has 32 bits. 2 TiB at 512 bytes a sector is 2^32 units, which would wrap to 0 and
    // look like a full disk, so the largest value is reported instead.
    fsa.cUnitAvail = cUnits > 0xFFFFFFFFull ? 0xFFFFFFFFu : (ULONG)cUnits;
    fsa.cUnit = fsa.cUnitAvail;
    memcpy(pBuf, &fsa, sizeof fsa);
    return NO_ERROR;
}

// The bytes hf holds from its offset on, at most cb.
ULONG bytesAhead(HFILE hf, ULONG cb)
{
    struct stat st;
    // A seek by 0 from the current position only asks for the offset and leaves it where it is.
    off_t off = lseek(hf, 0, SEEK_CUR);
    // A source that cannot seek, such as a pipe, does not tell what it holds; the full cb is
    // assumed.
    if (off < 0 || fstat(hf, &st) != 0)
        return cb;
    long long cbLeft = (long long)st.st_size - off;
    if (cbLeft <= 0)
        return 0;
    // A file of 100 bytes at offset 90 gives 10 for a cb of 64.
    return cbLeft < (long long)cb ? (ULONG)cbLeft : cb;
}

APIRET doubleCopyRange(HFILE hfFrom, HFILE hfTo, ULONG cb, ULONG *pcbRead, ULONG *pcbWritten)
{
    // Keeps the size asked for, before a fault or a short count changes the outcome.
    g.pOwner->copyAsks.push_back(cb);
    APIRET rc = countCall(SC_COPYRANGE);
    if (rc != NO_ERROR) {
        if (pcbRead)
            *pcbRead = rc == ERROR_DISK_FULL ? bytesAhead(hfFrom, cb) : 0;
        if (pcbWritten)
            *pcbWritten = 0;
        return rc;
    }
    ULONG cbAllowed = allowedCount(SC_COPYRANGE, cb);
    // With no short count in force the real service's own counts are passed on untouched.
    if (cbAllowed == cb)
        return sysPosix.pfnCopyRange(hfFrom, hfTo, cb, pcbRead, pcbWritten);
    // Taken before the copy, which may move the source offset.
    ULONG cbAhead = bytesAhead(hfFrom, cb);
    rc = sysPosix.pfnCopyRange(hfFrom, hfTo, cbAllowed, pcbRead, pcbWritten);
    // Asked for 100 with a limit of 30 and 80 bytes ahead, the copy moves 30 and *pcbRead is
    // raised to 80, with *pcbWritten left at 30. With 20 bytes ahead the limit does not bite and
    // the counts stay as they are.
    if (rc == NO_ERROR && pcbRead && *pcbRead == cbAllowed && cbAhead > cbAllowed)
        *pcbRead = cbAhead;   // the target took fewer bytes than the source had
    return rc;
}

APIRET doubleDupHandle(HFILE hf, HFILE *phfNew)
{
    APIRET rc = countCall(SC_DUPHANDLE);
    if (rc != NO_ERROR) {
        if (phfNew)
            *phfNew = HFILE_NONE;
        return rc;
    }
    return sysPosix.pfnDupHandle(hf, phfNew);
}


APIRET doubleReadAt(HFILE hf, LONGLONG ib, PVOID pBuffer, ULONG cb, ULONG *pcbActual)
{
    // Otherwise a read on another thread could raise the call number between countCall and
    // allowedCount, and the short count would hit the wrong read. countCall takes the lock again,
    // which the recursive mutex permits.
    std::lock_guard<std::recursive_mutex> lock(mutexCalls);   // the count and its short count together
    APIRET rc = countCall(SC_READAT);
    if (rc != NO_ERROR) {
        if (pcbActual)
            *pcbActual = 0;
        return rc;
    }
    return sysPosix.pfnReadAt(hf, ib, pBuffer, allowedCount(SC_READAT, cb), pcbActual);
}

// Callers must pass both count pointers, since a fault writes 0 through each.
APIRET doubleSplice(HFILE hfFrom, HFILE hfTo, ULONG cb, ULONG *pcbRead, ULONG *pcbWritten)
{
    APIRET rc = countCall(SC_SPLICE);
    if (rc != NO_ERROR) {
        *pcbRead = 0;
        *pcbWritten = 0;
        return rc;
    }
    return sysPosix.pfnSplice(hfFrom, hfTo, cb, pcbRead, pcbWritten);
}

// The counting wrapper of every service: the call is counted and fails
// with an armed code, or goes on to the real service.
#define SYS_CALL(name, tag, params, args)                            \
    [[maybe_unused]] APIRET counted##name params                     \
    {                                                                \
        APIRET rc = countCall(SC_##tag);                             \
        return rc != NO_ERROR ? rc : sysPosix.pfn##name args;        \
    }
#include "sys/sysCallList.h"
#undef SYS_CALL

// The double's table: the counting wrappers, and the written-out ones where
// a service has more to do.
SysTable doubledTable()
{
    // The list fills every entry first; the assignments after it then override some, so their
    // order matters.
    SysTable t = {};
#define SYS_CALL(name, tag, params, args) t.pfn##name = counted##name;
#include "sys/sysCallList.h"
#undef SYS_CALL
    t.pfnOpenL = doubleOpenL;
    t.pfnRead = doubleRead;
    t.pfnWrite = doubleWrite;
    t.pfnAllocMem = doubleAllocMem;
    t.pfnQuerySysInfo = doubleQuerySysInfo;
    t.pfnQueryFSInfo = doubleQueryFSInfo;
    t.pfnCopyRange = doubleCopyRange;
    t.pfnDupHandle = doubleDupHandle;
    t.pfnReadAt = doubleReadAt;
    t.pfnSplice = doubleSplice;
    return t;
}

const SysTable sysDoubled = doubledTable();

} // namespace

SysDouble::SysDouble()
{
    // A second double would wipe the orders of the first and, when destroyed, put the real
    // services back under it.
    if (g.pOwner) {
        fprintf(stderr, "SysDouble: only one may live at a time\n");
        abort();
    }
    // State and owner are set before the table is switched, because the wrappers use g.pOwner
    // without a test.
    g = DoubleState();
    g.pOwner = this;
    sysTable = sysDoubled;
}

SysDouble::~SysDouble()
{
    // The table goes back first, so that no call reaches a wrapper once the owner is cleared.
    // Copying the whole table also undoes SYS_REPLACE.
    sysTable = sysPosix;
    g = DoubleState();
}

// nth counts from the double's construction, not from this call: after three writes, a fault armed
// for the 2nd never fires.
void SysDouble::failCall(SysCall call, APIRET rcFail, unsigned nth)
{
    g.faults.push_back({call, rcFail, nth});
}

void SysDouble::failOpenOf(const std::string &nameEnd, APIRET rcFail)
{
    g.openFaults.push_back({nameEnd, rcFail});
}

void SysDouble::shortCount(SysCall call, ULONG cbMax, unsigned nth)
{
    g.shortCounts.push_back({call, cbMax, nth});
}

void SysDouble::setFreeSpace(const std::vector<unsigned long long> &cbFree, USHORT cbSector)
{
    g.freeSpace = cbFree;
    // cbSector is a divisor in doubleQueryFSInfo, so 0 falls back to 512.
    g.cbSector = cbSector ? cbSector : 512;
    // New values start from their first one, even after earlier queries.
    g.cFreeSpaceAnswers = 0;
}

void SysDouble::setSysInfo(ULONG ulValue)
{
    g.fSysInfo = true;
    g.ulSysInfo = ulValue;
}

// Several hooks for one service run in the order they were added.
void SysDouble::onCall(SysCall call, std::function<void()> fn)
{
    g.hooks.push_back({call, std::move(fn)});
}

unsigned SysDouble::calls(SysCall call) const
{
    // SC_COUNT is the array's length, not a service.
    return call < SC_COUNT ? g.acCalls[call] : 0;
}
