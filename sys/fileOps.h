// Logged file operations: the program's only way to files (but for the log's
// own writes). Each stores the system's return code in rs.rc, traces itself
// under /V and reports its own failure.
#pragma once

#include "sys/os2types.h"

// Open kinds: open flags in the low word, open mode in the high word.
enum : ULONG {
    FOPEN_READ = 0x00200001,         // existing file, read-only, deny write
    FOPEN_CREATE = 0x00210012,       // create or replace, write-only, deny write
    FOPEN_CREATE_EXCL = 0x00110012,  // create or replace, write-only, deny read and write
};

HFILE fileOpen(PCSZ pszName, ULONG ulOpenKind, LONGLONG cbInitial);
BOOL fileClose(HFILE hf);
LONG fileRead(HFILE hf, PVOID pBuffer, ULONG cbRead);
ULONG fileWrite(HFILE hf, const void *pBuffer, ULONG cbWrite);
LONGLONG fileSizeByName(PCSZ pszName);
LONGLONG fileSizeByHandle(HFILE hf);
