// The size of the read/write buffer: option /B in MiB, or the default, never
// above what the process can still allocate less a reserve.
#include "cmdline/bufferSize.h"

#include "cmdline/optionReports.h"
#include "cmdline/splitSize.h"
#include "console/messages.h"
#include "sys/runState.h"
#include "sys/dosCalls.h"

static const ULONG CB_MIB = 1048576;
static const ULONG CB_DEFAULT_BUFFER = CB_MIB;
static const ULONG CB_SMALLEST_BUFFER = 65536;       // /B:0
static const ULONG CB_LARGEST_BUFFER = 1073741824;   // /B above 1024
static const ULONG CMIB_LARGEST_BUFFER = 1024;
static const ULONG CB_MEMORY_RESERVE = 4 * CB_MIB;   // left to the rest of the program

// One 32-bit system value; its return code is kept in rs.rc.
static APIRET querySysValue(ULONG iValue, ULONG *pulValue)
{
    rs.rc = DosQuerySysInfo(iValue, iValue, pulValue, sizeof *pulValue);
    return rs.rc;
}

BOOL parseBufferOption(PSZ pszOption)
{
    if (rs.cbBuffer != 0 && pszOption != nullptr) {
        if (!reportRepeatedOption(pszOption))
            return FALSE;
    }

    ULONG ulValue = 0;
    APIRET rcQuery;
    if (querySysValue(QSV_VIRTUALADDRESSLIMIT, &ulValue) == NO_ERROR) {
        rs.flRun |= RS_HIGHMEM;
        rcQuery = querySysValue(QSV_MAXHPRMEM, &ulValue);
    } else {
        rcQuery = querySysValue(QSV_MAXPRMEM, &ulValue);
    }
    if (rcQuery != NO_ERROR)
        return showError(SE_STOP, SE_PLAIN, "failed to get maximum allocatable memory");
    // With no more than the reserve left, the smallest buffer is tried all the
    // same: its allocation then succeeds or reports the shortage. A limit that
    // wrapped below zero, or a buffer of 0 bytes, would move nothing.
    ULONG cbLimit = (ulValue > CB_MEMORY_RESERVE + CB_SMALLEST_BUFFER)
                        ? ulValue - CB_MEMORY_RESERVE
                        : CB_SMALLEST_BUFFER;

    ULONG cbSize = CB_DEFAULT_BUFFER;
    if (pszOption != nullptr) {
        PCSZ pszValue = optionValue(pszOption);
        if (*pszValue < '0' || *pszValue > '9')
            return reportInvalidOption(SE_STOP, pszOption,
                                       "the value of the buffer size must be made of decimal digits");
        // A count of 2^63 MiB or more reads as negative; it is a count all
        // the same, and far above the largest buffer. So is one of 2^64 or
        // more, whatever it wrapped to.
        BOOL fWrapped = FALSE;
        ULONGLONG ullMiB = (ULONGLONG)parseDecimal64(pszValue, nullptr, &fWrapped);
        if (fWrapped)
            cbSize = CB_LARGEST_BUFFER;
        else if (ullMiB == 0)
            cbSize = CB_SMALLEST_BUFFER;
        else if (ullMiB <= CMIB_LARGEST_BUFFER)
            cbSize = (ULONG)ullMiB * CB_MIB;
        else
            cbSize = CB_LARGEST_BUFFER;
    }

    rs.cbBuffer = (cbSize < cbLimit) ? cbSize : cbLimit;
    return TRUE;
}
