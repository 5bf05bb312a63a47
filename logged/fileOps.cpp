// The program's file operations: one system call each, its return code kept
// in rs.rc, a trace line under /V, and the failure reported on the spot.
#include "logged/fileOps.h"

#include "console/messages.h"
#include "sys/runState.h"
#include "sys/dosCalls.h"

namespace {

// The first row of the trace band of the job screen (rows 17 to 22).
const LONG ROW_TRACE = 17;
// What an open kind passes on to DosOpenL: the open flags of its low word
// (what to do with an existing and with a new file), and the open mode of its
// high word but for its top bit, the direct open of a drive, which the program
// never asks for.
const ULONG OPEN_FLAGS_PASSED = OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS |
                                OPEN_ACTION_REPLACE_IF_EXISTS;
const ULONG OPEN_FLAGS_DASD = 0x8000;
const ULONG OPEN_MODE_PASSED = OPEN_FLAGS_DASD - 1;
static_assert(OPEN_FLAGS_PASSED == 0x13 && OPEN_MODE_PASSED == 0x7FFF, "the bits DosOpenL is given");

BOOL isTracing()
{
    return (rs.flRun & RS_VERBOSE) != 0;
}

// The reports of a failed read side, a failed write side and a short write,
// the same for the loop's calls and for the copy; each returns lResult.
LONG reportReadFailure(LONG lResult, APIRET rc)
{
    return showSysError(lResult, "file read operation failed%s.\r\n", "", rc);
}

LONG reportWriteFailure(LONG lResult, APIRET rc)
{
    return showSysError(lResult, "file write operation failed%s.\r\n", "", rc);
}

LONG reportShortWrite(LONG lResult, ULONG cbWant, ULONG cbDone)
{
    rs.rc = ERROR_WRITE_FAULT;
    showError(SE_STOP, SE_PLAIN, "write operation failed (had to write %u bytes, wrote %u bytes)", cbWant,
              cbDone);
    return lResult;
}

} // namespace

HFILE fileTryOpen(PCSZ pszName, ULONG ulOpenKind, LONGLONG cbInitial, APIRET *prc)
{
    HFILE hf = HFILE_NONE;
    ULONG ulAction = 0;
    APIRET rc = DosOpenL(pszName, &hf, &ulAction, cbInitial, 0, ulOpenKind & OPEN_FLAGS_PASSED,
                         (ulOpenKind >> 16) & OPEN_MODE_PASSED, nullptr);
    if (isTracing())
        showMessage(ROW_TRACE, "File open:\r\n%s\r\nhandle:%d - rc:%d", pszName, (int)hf, (int)rc);
    *prc = rc == ERROR_OPEN_FAILED ? ERROR_FILE_NOT_FOUND : rc;
    return rc == NO_ERROR ? hf : HFILE_NONE;
}

HFILE fileOpen(PCSZ pszName, ULONG ulOpenKind, LONGLONG cbInitial)
{
    HFILE hf = fileTryOpen(pszName, ulOpenKind, cbInitial, &rs.rc);
    if (hf != HFILE_NONE)
        return hf;
    return (HFILE)showSysError(-1, "failed to open the file:\r\n%s.\r\n", pszName, rs.rc);
}

BOOL fileClose(HFILE hf)
{
    if (isTracing())
        showMessage(ROW_TRACE, "File close: hf:%d", (int)hf);
    return DosClose(hf) == NO_ERROR ? TRUE : FALSE;
}

BOOL fileCloseWritten(HFILE hf, PCSZ pszName, BOOL fFlush)
{
    APIRET rc = NO_ERROR;
    if (fFlush) {
        rc = DosResetBuffer(hf);
        if (isTracing())
            showMessage(ROW_TRACE, "File flush: hf:%d - rc:%d", (int)hf, (int)rc);
    }
    if (isTracing())
        showMessage(ROW_TRACE, "File close: hf:%d", (int)hf);
    APIRET rcClose = DosClose(hf);
    if (hf == rs.hfLog)
        rs.hfLog = HFILE_NONE;   // the log's own report cannot go into it
    if (rc == NO_ERROR)
        rc = rcClose;
    if (rc == NO_ERROR && fFlush)
        rc = DosResetDirBuffer(pszName);
    if (rc == NO_ERROR)
        return TRUE;
    rs.rc = rc;
    return (BOOL)showSysError(FALSE, "failed to complete the file:\r\n%s.\r\n", pszName, rc);
}

LONG fileRead(HFILE hf, PVOID pBuffer, ULONG cbRead)
{
    ULONG cbDone = 0;
    APIRET rc = DosRead(hf, pBuffer, cbRead, &cbDone);
    rs.rc = rc;
    if (isTracing())
        showMessage(ROW_TRACE, "File read: hf:%d - cbRead:%d - cbReadDone:%d - rc:%d", (int)hf,
                    (int)cbRead, (int)cbDone, (int)rc);
    if (rc != NO_ERROR)
        return reportReadFailure(-1, rc);
    return (LONG)cbDone;
}

ULONG fileWrite(HFILE hf, const void *pBuffer, ULONG cbWrite)
{
    ULONG cbDone = 0;
    APIRET rc = DosWrite(hf, pBuffer, cbWrite, &cbDone);
    rs.rc = rc;
    if (isTracing())
        showMessage(ROW_TRACE, "File write: hf:%d - cbWrite:%d - cbWriteDone:%d - rc:%d", (int)hf,
                    (int)cbWrite, (int)cbDone, (int)rc);
    if (rc != NO_ERROR)
        return (ULONG)reportWriteFailure(0, rc);
    if (cbDone < cbWrite)
        return (ULONG)reportShortWrite(0, cbWrite, cbDone);
    return cbDone;
}

namespace {

// The start, within a copy, of the loop's write that holds byte cbAt.
ULONG writeStart(ULONG cbAt, ULONG cbFirstWrite, ULONG cbWrite)
{
    if (cbAt < cbFirstWrite)
        return 0;
    if (cbWrite == 0)
        return cbFirstWrite;
    return cbFirstWrite + (cbAt - cbFirstWrite) / cbWrite * cbWrite;
}

} // namespace

LONG fileCopyWrites(HFILE hfFrom, HFILE hfTo, ULONG cbCopy, ULONG cbFirstWrite, ULONG cbWrite,
                    void (*pfnMoved)(void *pvContext, ULONG cbRead, ULONG cbWritten), void *pvContext)
{
    ULONG cbRead = 0;
    ULONG cbWritten = 0;
    APIRET rc = DosCopyRange(hfFrom, hfTo, cbCopy, &cbRead, &cbWritten);
    rs.rc = rc;
    if (rc == ERROR_NOT_SUPPORTED) {
        rs.rc = NO_ERROR;
        return FILECOPY_REFUSED;
    }
    if (rc == ERROR_READ_FAULT) {
        // The writes before the one whose read failed were made.
        ULONG cbWhole = writeStart(cbRead, cbFirstWrite, cbWrite);
        if (pfnMoved && cbWhole > 0)
            pfnMoved(pvContext, cbWhole, cbWhole);
        return reportReadFailure(-1, rc);
    }
    if (rc == NO_ERROR && cbWritten == cbRead) {
        if (pfnMoved)
            pfnMoved(pvContext, cbRead, cbWritten);
        return (LONG)cbWritten;
    }
    // The write side failed or stored fewer bytes than the read side gave:
    // the loop's write that holds the first byte not stored is the one that
    // failed, short where part of it was stored.
    ULONG cbStart = writeStart(cbWritten, cbFirstWrite, cbWrite);
    ULONG cbEnd = cbStart < cbFirstWrite ? cbFirstWrite : cbStart + cbWrite;
    if (cbWrite == 0 || cbEnd > cbRead)
        cbEnd = cbRead;
    if (pfnMoved)
        pfnMoved(pvContext, cbEnd, cbStart);
    if (rc != NO_ERROR)
        return reportWriteFailure(-1, rc);
    if (cbStart > 0 && cbWritten == cbStart) {
        // The medium filled up just where that write begins: it stores nothing.
        rs.rc = ERROR_DISK_FULL;
        return reportWriteFailure(-1, ERROR_DISK_FULL);
    }
    return reportShortWrite(-1, cbEnd - cbStart, cbWritten - cbStart);
}

namespace {

struct ReadDone {
    void (*pfn)(void *pvContext, ULONG cbRead);
    void *pvContext;
};

void tellReadDone(void *pvDone, ULONG cbRead, ULONG)
{
    const ReadDone *pDone = (const ReadDone *)pvDone;
    if (pDone->pfn)
        pDone->pfn(pDone->pvContext, cbRead);
}

} // namespace

LONG fileCopy(HFILE hfFrom, HFILE hfTo, ULONG cbCopy, void (*pfnReadDone)(void *pvContext, ULONG cbRead),
              void *pvContext)
{
    ReadDone done = {pfnReadDone, pvContext};
    return fileCopyWrites(hfFrom, hfTo, cbCopy, cbCopy, 0, tellReadDone, &done);
}

LONG fileSplice(HFILE hfFrom, HFILE hfTo, ULONG cbCopy, void (*pfnReadDone)(void *pvContext, ULONG cbRead),
                void *pvContext)
{
    ULONG cbRead = 0;
    ULONG cbWritten = 0;
    APIRET rc = DosSplice(hfFrom, hfTo, cbCopy, &cbRead, &cbWritten);
    rs.rc = rc;
    if (rc == ERROR_NOT_SUPPORTED) {
        rs.rc = NO_ERROR;
        return FILECOPY_REFUSED;
    }
    if (rc == ERROR_READ_FAULT)
        return reportReadFailure(-1, rc);
    if (pfnReadDone)
        pfnReadDone(pvContext, cbRead);
    if (rc != NO_ERROR)
        return reportWriteFailure(-1, rc);
    return (LONG)cbWritten;
}

void fileReportShortRead(PCSZ pszName)
{
    rs.rc = ERROR_READ_FAULT;
    showSysError(0, "file read operation failed:\r\n%s\r\nended before its expected size.\r\n",
                 pszName, rs.rc);
}

void fileReportReadFailure(APIRET rc)
{
    rs.rc = rc;
    reportReadFailure(0, rc);
}

LONGLONG fileSizeByName(PCSZ pszName)
{
    FILESTATUS3L fs;
    APIRET rc = DosQueryPathInfo(pszName, FIL_STANDARDL, &fs, sizeof fs);
    rs.rc = rc;
    if (rc == NO_ERROR)
        return fs.cbFile;
    showSysError(0, "failed to get the size of:\r\n%s.\r\n", pszName, rc);
    return -1;
}

LONGLONG fileSizeByHandle(HFILE hf)
{
    FILESTATUS3L fs;
    APIRET rc = DosQueryFileInfo(hf, FIL_STANDARDL, &fs, sizeof fs);
    rs.rc = rc;
    if (rc == NO_ERROR)
        return fs.cbFile;
    showSysError(0, "file size query failed%s.\r\n", "", rc);
    return -1;
}
