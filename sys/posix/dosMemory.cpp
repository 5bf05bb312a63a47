// Memory on POSIX: blocks are anonymous mappings, and the system values
// tell how much the process can still map.
//
// Every block is preceded by one header page of its own mapping that holds
// the length of the whole mapping, so that DosFreeMem can unmap it from the
// block's address alone. Blocks are therefore page aligned.
#include "sys/posix/dosPosix.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const ULONG ALLOC_FLAGS_KNOWN = PAG_READ | PAG_WRITE | PAG_COMMIT | OBJ_TILE | OBJ_ANY;
const ULONGLONG BLOCK_MAGIC = 0x6B636F6C426D7576ull;

struct BlockHeader {
    ULONGLONG ulMagic;
    size_t cbMapped;
};

size_t pageSize()
{
    long cb = sysconf(_SC_PAGESIZE);
    return cb > 0 ? (size_t)cb : 4096;
}

// Reads the start of a /proc file into a NUL-terminated buffer, without
// taking memory (a process near its address limit can still ask).
BOOL readProcText(const char *pszPath, char *pchText, size_t cbText)
{
    int fd = open(pszPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return FALSE;
    size_t cbDone = 0;
    while (cbDone + 1 < cbText) {
        ssize_t cb = read(fd, pchText + cbDone, cbText - 1 - cbDone);
        if (cb > 0)
            cbDone += (size_t)cb;
        else if (cb == 0 || errno != EINTR)
            break;
    }
    close(fd);
    pchText[cbDone] = '\0';
    return cbDone > 0;
}

// MemAvailable of /proc/meminfo in bytes; the free pages where the kernel
// does not tell it.
ULONGLONG systemAvailableMemory()
{
    char szText[4096];
    if (readProcText("/proc/meminfo", szText, sizeof szText)) {
        const char *pszField = strstr(szText, "MemAvailable:");
        unsigned long long cKiB = 0;
        if (pszField && sscanf(pszField, "MemAvailable: %llu kB", &cKiB) == 1)
            return (ULONGLONG)cKiB * 1024;
    }
    long cPages = sysconf(_SC_AVPHYS_PAGES);
    return cPages > 0 ? (ULONGLONG)cPages * pageSize() : 0;
}

// The virtual size of the process in bytes (first field of
// /proc/self/statm). When it cannot be read, the whole limit counts as used.
BOOL currentVirtualSize(ULONGLONG *pcb)
{
    char szText[256];
    unsigned long long cPages = 0;
    if (!readProcText("/proc/self/statm", szText, sizeof szText) || sscanf(szText, "%llu", &cPages) != 1)
        return FALSE;
    *pcb = (ULONGLONG)cPages * pageSize();
    return TRUE;
}

} // namespace

ULONG availableMemory()
{
    ULONGLONG cbAvail = systemAvailableMemory();
    struct rlimit rl;
    if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) {
        ULONGLONG cbLimit = (ULONGLONG)rl.rlim_cur;
        ULONGLONG cbUsed = cbLimit;
        currentVirtualSize(&cbUsed);
        ULONGLONG cbLeft = cbLimit > cbUsed ? cbLimit - cbUsed : 0;
        if (cbLeft < cbAvail)
            cbAvail = cbLeft;
    }
    return cbAvail > 0xFFFFFFFFull ? 0xFFFFFFFFu : (ULONG)cbAvail;
}

APIRET posixAllocMem(PVOID *ppb, ULONG cb, ULONG flag)
{
    if (!ppb)
        return ERROR_INVALID_PARAMETER;
    *ppb = nullptr;
    if (cb == 0 || (flag & ~ALLOC_FLAGS_KNOWN) || !(flag & (PAG_READ | PAG_WRITE)))
        return ERROR_INVALID_PARAMETER;
    size_t cbPage = pageSize();
    size_t cbMapped = ((size_t)cb + cbPage - 1) / cbPage * cbPage + cbPage;
    void *pvMap = mmap(nullptr, cbMapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pvMap == MAP_FAILED)
        return ERROR_NOT_ENOUGH_MEMORY;
    BlockHeader *pHeader = (BlockHeader *)pvMap;
    pHeader->ulMagic = BLOCK_MAGIC;
    pHeader->cbMapped = cbMapped;
    *ppb = (char *)pvMap + cbPage;
    return NO_ERROR;
}

APIRET posixFreeMem(PVOID pb)
{
    size_t cbPage = pageSize();
    if (!pb || (uintptr_t)pb % cbPage != 0)
        return ERROR_INVALID_PARAMETER;
    BlockHeader *pHeader = (BlockHeader *)((char *)pb - cbPage);
    if (pHeader->ulMagic != BLOCK_MAGIC)
        return ERROR_INVALID_PARAMETER;
    size_t cbMapped = pHeader->cbMapped;
    pHeader->ulMagic = 0;
    if (munmap(pHeader, cbMapped) != 0) {
        pHeader->ulMagic = BLOCK_MAGIC;
        return ERROR_INVALID_PARAMETER;
    }
    return NO_ERROR;
}

APIRET posixQuerySysInfo(ULONG iStart, ULONG iLast, PVOID pBuf, ULONG cbBuf)
{
    if (!pBuf || iStart == 0 || iStart > iLast)
        return ERROR_INVALID_PARAMETER;
    ULONGLONG cValues = (ULONGLONG)iLast - iStart + 1;
    if ((ULONGLONG)cbBuf < cValues * sizeof(ULONG))
        return ERROR_INVALID_PARAMETER;
    ULONG *pul = (ULONG *)pBuf;
    for (ULONG i = iStart; i <= iLast; ++i) {
        switch (i) {
        case QSV_MAXPRMEM:
        case QSV_MAXHPRMEM:
            pul[i - iStart] = availableMemory();
            break;
        case QSV_VIRTUALADDRESSLIMIT:
            // A 64-bit address space: the arena has no limit worth telling.
            pul[i - iStart] = 0xFFFFFFFFu;
            break;
        default:
            return ERROR_INVALID_PARAMETER;
        }
        if (i == iLast)
            break;
    }
    return NO_ERROR;
}
