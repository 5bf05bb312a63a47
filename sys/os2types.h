// Base types and constants of the system interface the program is written
// against. Every part of vum speaks in these types; the platform layer in
// sys/ maps them onto POSIX.
#pragma once

#include <cstdint>

typedef uint32_t ULONG;
typedef int32_t LONG;
typedef uint16_t USHORT;
typedef int16_t SHORT;
typedef uint8_t BYTE;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uint32_t APIRET;
typedef int32_t BOOL;
typedef char *PSZ;
typedef const char *PCSZ;
typedef char *PCH;
typedef unsigned char *PBYTE;
typedef void *PVOID;
typedef int32_t HFILE;   // a file descriptor; -1 for none
typedef uint16_t HVIO;   // video handle, always 0
typedef uint16_t HKBD;   // keyboard handle, always 0

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

static const HFILE HFILE_NONE = -1;

// Return codes used by the layer (numbering of the original system).
enum : APIRET {
    NO_ERROR = 0,
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_PATH_NOT_FOUND = 3,
    ERROR_TOO_MANY_OPEN_FILES = 4,
    ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_HANDLE = 6,
    ERROR_NOT_ENOUGH_MEMORY = 8,
    ERROR_INVALID_DATA = 13,
    ERROR_WRITE_PROTECT = 19,
    ERROR_NOT_READY = 21,
    ERROR_CRC = 23,
    ERROR_WRITE_FAULT = 29,
    ERROR_READ_FAULT = 30,
    ERROR_GEN_FAILURE = 31,
    ERROR_SHARING_VIOLATION = 32,
    ERROR_INVALID_PARAMETER = 87,
    ERROR_BROKEN_PIPE = 109,
    ERROR_OPEN_FAILED = 110,
    ERROR_DISK_FULL = 112,
    ERROR_FILENAME_EXCED_RANGE = 206,
};

// Length of every path buffer, terminating NUL included.
static const ULONG CCHMAXPATH = 260;
