// The base services as the program calls them: each forwards to the entry of
// the table that is in force, the real services unless a test swapped one.
#include "sys/posix/sysTable.h"
#include "sys/posix/vioCalls.h"

APIRET DosOpenL(PCSZ pszFileName, HFILE *phf, ULONG *pulAction, LONGLONG cbFile,
                ULONG ulAttribute, ULONG fsOpenFlags, ULONG fsOpenMode, PVOID peaop2)
{
    return sysTable.pfnOpenL(pszFileName, phf, pulAction, cbFile, ulAttribute, fsOpenFlags,
                             fsOpenMode, peaop2);
}

APIRET DosClose(HFILE hf)
{
    return sysTable.pfnClose(hf);
}

APIRET DosRead(HFILE hf, PVOID pBuffer, ULONG cbRead, ULONG *pcbActual)
{
    return sysTable.pfnRead(hf, pBuffer, cbRead, pcbActual);
}

APIRET DosWrite(HFILE hf, const void *pBuffer, ULONG cbWrite, ULONG *pcbActual)
{
    return sysTable.pfnWrite(hf, pBuffer, cbWrite, pcbActual);
}

APIRET DosQueryPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf)
{
    return sysTable.pfnQueryPathInfo(pszPathName, ulInfoLevel, pInfoBuf, cbInfoBuf);
}

APIRET DosQueryFileInfo(HFILE hf, ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf)
{
    return sysTable.pfnQueryFileInfo(hf, ulInfoLevel, pInfoBuf, cbInfoBuf);
}

APIRET DosAllocMem(PVOID *ppb, ULONG cb, ULONG flag)
{
    return sysTable.pfnAllocMem(ppb, cb, flag);
}

APIRET DosFreeMem(PVOID pb)
{
    return sysTable.pfnFreeMem(pb);
}

APIRET DosQuerySysInfo(ULONG iStart, ULONG iLast, PVOID pBuf, ULONG cbBuf)
{
    return sysTable.pfnQuerySysInfo(iStart, iLast, pBuf, cbBuf);
}

APIRET DosQueryCurrentDisk(ULONG *pdisknum, ULONG *plogical)
{
    return sysTable.pfnQueryCurrentDisk(pdisknum, plogical);
}

APIRET DosQueryFSInfo(PCSZ pszDir, ULONG ulInfoLevel, PVOID pBuf, ULONG cbBuf)
{
    return sysTable.pfnQueryFSInfo(pszDir, ulInfoLevel, pBuf, cbBuf);
}

APIRET DosSetPriority(ULONG ulScope, ULONG ulClass, LONG lDelta, ULONG pid)
{
    return sysTable.pfnSetPriority(ulScope, ulClass, lDelta, pid);
}

APIRET DosQueryFileId(PCSZ pszPathName, FILEID *pfid)
{
    return sysTable.pfnQueryFileId(pszPathName, pfid);
}

APIRET DosQueryHandleId(HFILE hf, FILEID *pfid)
{
    return sysTable.pfnQueryHandleId(hf, pfid);
}

APIRET DosResetBuffer(HFILE hf)
{
    return sysTable.pfnResetBuffer(hf);
}

APIRET DosResetDirBuffer(PCSZ pszFileName)
{
    return sysTable.pfnResetDirBuffer(pszFileName);
}

APIRET DosCopyRange(HFILE hfFrom, HFILE hfTo, ULONG cb, ULONG *pcbRead, ULONG *pcbWritten)
{
    return sysTable.pfnCopyRange(hfFrom, hfTo, cb, pcbRead, pcbWritten);
}

APIRET DosScanEnv(PCSZ pszName, PCSZ *ppszValue)
{
    return sysTable.pfnScanEnv(pszName, ppszValue);
}

APIRET DosQueryModuleName(ULONG hmod, ULONG cbName, PCH pch)
{
    return sysTable.pfnQueryModuleName(hmod, cbName, pch);
}

APIRET DosPutMessage(HFILE hf, ULONG cbMsg, const char *pchMsg)
{
    return sysTable.pfnPutMessage(hf, cbMsg, pchMsg);
}

APIRET DosBeep(ULONG ulFrequency, ULONG ulDuration)
{
    return sysTable.pfnBeep(ulFrequency, ulDuration);
}

APIRET DosDupHandle(HFILE hf, HFILE *phfNew)
{
    return sysTable.pfnDupHandle(hf, phfNew);
}

APIRET DosReadAt(HFILE hf, LONGLONG ib, PVOID pBuffer, ULONG cb, ULONG *pcbActual)
{
    return sysTable.pfnReadAt(hf, ib, pBuffer, cb, pcbActual);
}

APIRET DosQueryFullName(PCSZ pszPath, PCH pchFull, ULONG cbFull)
{
    return sysTable.pfnQueryFullName(pszPath, pchFull, cbFull);
}

APIRET DosListNames(PCSZ pszDir, BOOL (*pfnName)(PVOID pv, PCSZ pszName), PVOID pv)
{
    return sysTable.pfnListNames(pszDir, pfnName, pv);
}
