// The program's file operations: one system call each, its return code kept
// in rs.rc, a trace line under /V, and the failure reported on the spot.
#include "sys/fileOps.h"

#include "console/messages.h"
#include "frame/runState.h"
#include "sys/posix/dosCalls.h"

namespace {

// ROW_TRACE is the first argument of each trace message here. The two masks below limit what
// fileOpen passes on to DosOpenL from the halves of an open kind.
const LONG ROW_TRACE = 17;
const ULONG OPEN_FLAGS_PASSED = 0x13;
const ULONG OPEN_MODE_PASSED = 0x7FFF;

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
    // A short write comes with NO_ERROR from the system, so the failure code has to be set here or
    // rs.rc would still say success.
    rs.rc = ERROR_WRITE_FAULT;
    showError(SE_STOP, SE_PLAIN, "write operation failed (had to write %u bytes, wrote %u bytes)", cbWant,
              cbDone);
    return lResult;
}

} // namespace

// The open kind is split in two: FOPEN_CREATE, 0x00210012, gives flags 0x12 (replace if it exists,
// create if new) and mode 0x21 (write-only, deny write).
HFILE fileOpen(PCSZ pszName, ULONG ulOpenKind, LONGLONG cbInitial)
{
    HFILE hf = HFILE_NONE;
    ULONG ulAction = 0;
    APIRET rc = DosOpenL(pszName, &hf, &ulAction, cbInitial, 0, ulOpenKind & OPEN_FLAGS_PASSED,
                         (ulOpenKind >> 16) & OPEN_MODE_PASSED, nullptr);
    rs.rc = rc;
    if (isTracing())
        showMessage(ROW_TRACE, "File open:\r\n%s\r\nhandle:%d - rc:%d", pszName, (int)hf, (int)rc);
    // Done after the trace, which therefore shows the system's own code, 110, while rs.rc and the
    // report carry 2.
    if (rc == ERROR_OPEN_FAILED)
        rs.rc = ERROR_FILE_NOT_FOUND;
    if (rs.rc == NO_ERROR)
        return hf;
    return (HFILE)showSysError(-1, "failed to open the file:\r\n%s.\r\n", pszName, rs.rc);
}

BOOL fileClose(HFILE hf)
{
    if (isTracing())
        showMessage(ROW_TRACE, "File close: hf:%d", (int)hf);
    // The result goes only to the caller: rs.rc is not assigned, so a code kept from an earlier
    // call survives the close.
    return DosClose(hf) == NO_ERROR ? TRUE : FALSE;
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
    // Fewer bytes than asked, or 0, is no failure here; the caller judges it, and
    // fileReportShortRead can report it.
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
    // A partial write counts as a failure: with 4096 bytes wanted and 1000 stored, the caller gets
    // 0, not 1000.
    if (cbDone < cbWrite)
        return (ULONG)reportShortWrite(0, cbWrite, cbDone);
    return cbDone;
}

LONG fileCopy(HFILE hfFrom, HFILE hfTo, ULONG cbCopy, void (*pfnReadDone)(void *pvContext, ULONG cbRead),
              void *pvContext)
{
    ULONG cbRead = 0;
    ULONG cbWritten = 0;
    APIRET rc = DosCopyRange(hfFrom, hfTo, cbCopy, &cbRead, &cbWritten);
    rs.rc = rc;
    if (rc == ERROR_NOT_SUPPORTED) {
        // A refusal is no failure: rs.rc is cleared and nothing is reported, leaving the caller
        // free to copy another way.
        rs.rc = NO_ERROR;
        return FILECOPY_REFUSED;
    }
    if (rc == ERROR_READ_FAULT)
        return reportReadFailure(-1, rc);
    // Called before the write side is judged, so the caller learns of the bytes read even when
    // storing them failed; after a read fault it is not called.
    if (pfnReadDone)
        pfnReadDone(pvContext, cbRead);
    if (rc == NO_ERROR && cbWritten == cbRead)
        return (LONG)cbWritten;
    // The write side failed or stored fewer bytes than the read side gave.
    if (rc != NO_ERROR)
        return reportWriteFailure(-1, rc);
    // Reached only with NO_ERROR and differing counts, such as 65536 read and 61440 written.
    return reportShortWrite(-1, cbRead, cbWritten);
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
    // Not 0, which is the size of an empty file.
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
