// Logged file operations: the program's only way to files (but for the log's
// own writes). Each stores the system's return code in rs.rc, traces itself
// under /V and reports its own failure.
#pragma once

#include "sys/dosCalls.h"

// Open kinds: open flags in the low word, open mode in the high word.
enum : ULONG {
    // existing file, read-only, deny write (0x00200001)
    FOPEN_READ = (OPEN_SHARE_DENYWRITE | OPEN_ACCESS_READONLY) << 16 | OPEN_ACTION_OPEN_IF_EXISTS,
    // create or replace, write-only, deny write (0x00210012)
    FOPEN_CREATE = (OPEN_SHARE_DENYWRITE | OPEN_ACCESS_WRITEONLY) << 16 | OPEN_ACTION_CREATE_IF_NEW |
                   OPEN_ACTION_REPLACE_IF_EXISTS,
    // create or replace, write-only, deny read and write (0x00110012)
    FOPEN_CREATE_EXCL = (OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_WRITEONLY) << 16 | OPEN_ACTION_CREATE_IF_NEW |
                        OPEN_ACTION_REPLACE_IF_EXISTS,
};

HFILE fileOpen(PCSZ pszName, ULONG ulOpenKind, LONGLONG cbInitial);
// The same open, traced as it, but reporting nothing: HFILE_NONE with its
// code in *prc where it fails.
HFILE fileTryOpen(PCSZ pszName, ULONG ulOpenKind, LONGLONG cbInitial, APIRET *prc);
BOOL fileClose(HFILE hf);
// Closes a file that the run wrote, its handle in every case. With fFlush
// (under /W, where a medium may be changed next) its data and then its
// directory entry are first put on the device. A failed flush or close is the file's write
// failure: reported with the name, rs.rc set, FALSE.
BOOL fileCloseWritten(HFILE hf, PCSZ pszName, BOOL fFlush);
LONG fileRead(HFILE hf, PVOID pBuffer, ULONG cbRead);
ULONG fileWrite(HFILE hf, const void *pBuffer, ULONG cbWrite);

// fileCopy's answer when the system cannot copy between the two files:
// nothing was moved or reported, rs.rc is 0, and the caller reads and writes.
const LONG FILECOPY_REFUSED = -2;

// A read of up to cbCopy bytes from hfFrom and their write to hfTo in one
// call inside the system, at both files' offsets, without a buffer and
// without a trace line (a caller under /V reads and writes instead). Returns
// the bytes moved: fewer than cbCopy where the system stopped early (the
// caller repeats), 0 at the source's end. A failure is reported with the
// texts and codes of fileRead or fileWrite and gives -1. Whenever the read
// side did not fail, pfnReadDone (when not null) is told the bytes it gave,
// with pvContext, before anything of the write side is reported, just where a
// caller of fileRead and fileWrite counts its read.
LONG fileCopy(HFILE hfFrom, HFILE hfTo, ULONG cbCopy, void (*pfnReadDone)(void *pvContext, ULONG cbRead),
              void *pvContext);

// fileCopy for a caller whose loop would have stored the cbCopy bytes in
// several writes: cbFirstWrite bytes, then cbWrite bytes each (cbWrite 0:
// all in one). Each failure is reported as the loop's write that meets it:
// when the write side fails or stores fewer bytes, the write that holds the
// first byte not stored fails, with a short write where part of it was
// stored, with 112 where none of it was; a failed read comes after the
// writes before it. pfnMoved (when not null) is told, before anything is
// reported, with pvContext, the bytes the loop would have read up to the end
// of that write and the bytes of the writes stored whole before it; after a
// copy without failure, the bytes moved twice.
LONG fileCopyWrites(HFILE hfFrom, HFILE hfTo, ULONG cbCopy, ULONG cbFirstWrite, ULONG cbWrite,
                    void (*pfnMoved)(void *pvContext, ULONG cbRead, ULONG cbWritten), void *pvContext);
// fileCopy where one of the two files is a pipe (DosSplice): from a pipe it
// waits for bytes as fileRead does, and fewer than cbCopy come back only at
// the pipe's end (0: nothing more). The same answers and reports as
// fileCopy, FILECOPY_REFUSED included.
LONG fileSplice(HFILE hfFrom, HFILE hfTo, ULONG cbCopy, void (*pfnReadDone)(void *pvContext, ULONG cbRead),
                void *pvContext);
LONGLONG fileSizeByName(PCSZ pszName);
LONGLONG fileSizeByHandle(HFILE hf);

// Reports a file that gave fewer bytes than it had when measured: a read
// fault (rs.rc 30), named like the other read failures.
void fileReportShortRead(PCSZ pszName);
// Reports a read that failed with rc outside fileRead (a stretch read back
// beside the copy), with fileRead's text and code.
void fileReportReadFailure(APIRET rc);
