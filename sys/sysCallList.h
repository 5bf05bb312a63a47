// The one list of the base services that go through the service table, read
// more than once (no include guard): each reader defines
//   SYS_CALL(Name, TAG, (parameters), (arguments))
// includes this file and undefines it. From the list come the declaration and
// the forwarder of `DosName` (dosCalls.h, sysTable.cpp), the table field
// `pfnName` (sysTable.h), the real service `posixName` in the constant table
// (dosPosix.h, dosPosix.cpp), and in the test double the tag `SC_TAG` with its
// counting wrapper. Adding a service is one entry here and its POSIX body.
// What each service does is said at its entry; the records and constants it
// takes are in dosCalls.h and vioCalls.h.
#ifndef SYS_CALL
#error "define SYS_CALL(name, tag, params, args) before reading the list of services"
#endif

// Files. Handles are file descriptors. Every `\` of a path becomes `/`.
SYS_CALL(OpenL, OPEN,
         (PCSZ pszFileName, HFILE *phf, ULONG *pulAction, LONGLONG cbFile, ULONG ulAttribute,
          ULONG fsOpenFlags, ULONG fsOpenMode, PVOID peaop2),
         (pszFileName, phf, pulAction, cbFile, ulAttribute, fsOpenFlags, fsOpenMode, peaop2))
SYS_CALL(Close, CLOSE, (HFILE hf), (hf))
SYS_CALL(Read, READ, (HFILE hf, PVOID pBuffer, ULONG cbRead, ULONG *pcbActual),
         (hf, pBuffer, cbRead, pcbActual))
SYS_CALL(Write, WRITE, (HFILE hf, const void *pBuffer, ULONG cbWrite, ULONG *pcbActual),
         (hf, pBuffer, cbWrite, pcbActual))
SYS_CALL(QueryPathInfo, QUERYPATHINFO,
         (PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf),
         (pszPathName, ulInfoLevel, pInfoBuf, cbInfoBuf))
SYS_CALL(QueryFileInfo, QUERYFILEINFO,
         (HFILE hf, ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf),
         (hf, ulInfoLevel, pInfoBuf, cbInfoBuf))

// Memory.
SYS_CALL(AllocMem, ALLOCMEM, (PVOID *ppb, ULONG cb, ULONG flag), (ppb, cb, flag))
SYS_CALL(FreeMem, FREEMEM, (PVOID pb), (pb))
SYS_CALL(QuerySysInfo, QUERYSYSINFO, (ULONG iStart, ULONG iLast, PVOID pBuf, ULONG cbBuf),
         (iStart, iLast, pBuf, cbBuf))

// Free space. There are no drives: the query names the directory whose file
// system is meant (null: the current directory). A directory that does not
// exist yet counts for its nearest existing parent.
SYS_CALL(QueryCurrentDisk, QUERYCURRENTDISK, (ULONG *pdisknum, ULONG *plogical),
         (pdisknum, plogical))
SYS_CALL(QueryFSInfo, QUERYFSINFO, (PCSZ pszDir, ULONG ulInfoLevel, PVOID pBuf, ULONG cbBuf),
         (pszDir, ulInfoLevel, pBuf, cbBuf))

// Priority.
SYS_CALL(SetPriority, SETPRIORITY, (ULONG ulScope, ULONG ulClass, LONG lDelta, ULONG pid),
         (ulScope, ulClass, lDelta, pid))

// The identity of a file by name (FILEID in dosCalls.h). Not a service of the
// original system.
SYS_CALL(QueryFileId, QUERYFILEID, (PCSZ pszPathName, FILEID *pfid), (pszPathName, pfid))

// Moves up to cb bytes from hfFrom to hfTo inside the system, at both files'
// offsets, which advance by the bytes moved. Not a service of the original
// system. NO_ERROR with *pcbRead == *pcbWritten: moved, fewer than cb at the
// source's end (or where the system stopped early; a caller repeats). NO_ERROR
// with *pcbWritten < *pcbRead: the target filled after *pcbWritten bytes, a
// short write. ERROR_READ_FAULT: the read side failed. Any other code is the
// write side's, as DosWrite gives it (112 for a full disk), with *pcbRead the
// bytes a read would have given. ERROR_NOT_SUPPORTED: the system cannot copy
// between these files; nothing was moved, and reading and writing go on from
// the same offsets.
SYS_CALL(CopyRange, COPYRANGE,
         (HFILE hfFrom, HFILE hfTo, ULONG cb, ULONG *pcbRead, ULONG *pcbWritten),
         (hfFrom, hfTo, cb, pcbRead, pcbWritten))

// Environment and the program's own path.
SYS_CALL(ScanEnv, SCANENV, (PCSZ pszName, PCSZ *ppszValue), (pszName, ppszValue))
SYS_CALL(QueryModuleName, QUERYMODULENAME, (ULONG hmod, ULONG cbName, PCH pch),
         (hmod, cbName, pch))

// The message output and the beep of the text console (vioCalls.h).
SYS_CALL(PutMessage, PUTMESSAGE, (HFILE hf, ULONG cbMsg, const char *pchMsg),
         (hf, cbMsg, pchMsg))
SYS_CALL(Beep, BEEP, (ULONG ulFrequency, ULONG ulDuration), (ulFrequency, ulDuration))

// The identity of an open file (FILEID in dosCalls.h). Not a service of the
// original system.
SYS_CALL(QueryHandleId, QUERYHANDLEID, (HFILE hf, FILEID *pfid), (hf, pfid))

// Puts the data written through hf on its device (fdatasync).
SYS_CALL(ResetBuffer, RESETBUFFER, (HFILE hf), (hf))
// Puts the directory entry of a file on its device: the directory that holds
// the name is synced. Not a service of the original system.
SYS_CALL(ResetDirBuffer, RESETDIRBUFFER, (PCSZ pszFileName), (pszFileName))

// A second handle of the open file hf, in *phfNew: the same file and offset,
// closed on its own with DosClose.
SYS_CALL(DupHandle, DUPHANDLE, (HFILE hf, HFILE *phfNew), (hf, phfNew))

// Reads up to cb bytes at offset ib of hf without moving its offset, so that
// a second thread can read back what another one copies. Not a service of
// the original system. Fewer bytes only at the file's end.
SYS_CALL(ReadAt, READAT, (HFILE hf, LONGLONG ib, PVOID pBuffer, ULONG cb, ULONG *pcbActual),
         (hf, ib, pBuffer, cb, pcbActual))

// The full name of an existing path, every link and "." or ".." resolved, in
// pchFull (cbFull bytes). Not a service of the original system.
SYS_CALL(QueryFullName, QUERYFULLNAME, (PCSZ pszPath, PCH pchFull, ULONG cbFull),
         (pszPath, pchFull, cbFull))

// The text of the symbolic link pszPath as it stands (a relative target is
// relative to the link's directory), in pchTarget (cbTarget bytes).
// ERROR_INVALID_PARAMETER where pszPath is not a link, ERROR_FILE_NOT_FOUND
// or ERROR_PATH_NOT_FOUND where nothing has that name. Not a service of the
// original system.
SYS_CALL(QueryLinkTarget, QUERYLINKTARGET, (PCSZ pszPath, PCH pchTarget, ULONG cbTarget),
         (pszPath, pchTarget, cbTarget))

// What the handle hf is (HANDTYPE_* in dosCalls.h) in *pulType;
// ERROR_INVALID_HANDLE where it is not open. Not the original system's
// answers past HANDTYPE_PIPE.
SYS_CALL(QueryHType, QUERYHTYPE, (HFILE hf, ULONG *pulType), (hf, pulType))

// Moves up to cb bytes between hfFrom and hfTo inside the system where one
// of them is a pipe (splice), at the offsets of both, as DosCopyRange does.
// From a pipe it waits for bytes as a read does and stops at the pipe's end:
// NO_ERROR with *pcbRead == *pcbWritten, fewer than cb only at the end (0:
// nothing more comes). ERROR_READ_FAULT: the read side failed; any other
// code the write side's (109 for a pipe whose reader is gone, 112 for a full
// disk), with the bytes moved before it. ERROR_NOT_SUPPORTED: the system
// cannot move bytes between these two; nothing was moved. Not a service of
// the original system.
SYS_CALL(Splice, SPLICE, (HFILE hfFrom, HFILE hfTo, ULONG cb, ULONG *pcbRead, ULONG *pcbWritten),
         (hfFrom, hfTo, cb, pcbRead, pcbWritten))

// Every name in the directory pszDir ("" or "." the current one), "." and
// ".." left out, given to pfnName one at a time in no set order, until it
// returns FALSE (the result is then ERROR_MORE_DATA). Not a service of the
// original system: one read of the directory in place of a look at each name.
SYS_CALL(ListNames, LISTNAMES, (PCSZ pszDir, BOOL (*pfnName)(PVOID pv, PCSZ pszName), PVOID pv),
         (pszDir, pfnName, pv))

// Waits until the reader of the pipe hf (its writing end) has taken every
// byte written into it, or is gone; at once for a handle that is no pipe.
// Bytes spliced into a pipe are the source's own cached pages until they are
// read: a caller that must know which bytes the reader got waits here. Not a
// service of the original system.
SYS_CALL(WaitPipeRead, WAITPIPEREAD, (HFILE hf), (hf))

// Holds the directory pszDir open, *pfid its identity (its size 0): from now
// on the directory that pszDir named at the hold is the one meant by every
// path whose directory part is pszDir written the same way ("out/pie1.vum"
// for "out"; not "./out/pie1.vum"), and by the queries of its room and the
// listing of its names by that name, even where the name is moved or
// replaced meanwhile. The name pszDir itself, looked at, still leads where
// it leads now, so that a caller can tell whether it still names the
// directory held. One directory is held at a time: a new hold, or a null
// pszDir, lets the last one go. Not a service of the original system.
SYS_CALL(HoldDir, HOLDDIR, (PCSZ pszDir, FILEID *pfid), (pszDir, pfid))
