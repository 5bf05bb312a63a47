/*
 * Builds the text that tests expect at the end of a failed call's report. A return code is turned
 * into a reason, and the hint line with the same code is put after it; callers with a reason of
 * their own skip the lookup.
 */
#include "sysHint.h"

#include <cstdio>

std::string sysReason(unsigned rc)
{
    switch (rc) {
    // Codes 2 and 3 share one text, as do 29 and 31.
    case 2:
    case 3:
        return "No such file or directory";
    case 4:
        return "Too many open files";
    case 5:
        return "Permission denied";
    case 6:
        return "Bad file descriptor";
    case 8:
        return "Cannot allocate memory";
    case 21:
        return "Device not ready";
    case 29:
    case 31:
        return "Input/output error";
    case 30:
        return "The file gave fewer bytes than expected";
    case 32:
        return "Resource temporarily unavailable";
    case 87:
        return "Invalid argument";
    case 109:
        return "Broken pipe";
    case 112:
        return "No space left on device";
    case 206:
        return "File name too long";
    default:
        return "Unknown error " + std::to_string(rc);
    }
}

std::string sysHint(unsigned rc, const std::string &reason)
{
    char ach[128];
    // The code is padded to four digits, so 5 becomes SYS0005; longer codes keep all their digits,
    // and even ten fit the buffer.
    std::snprintf(ach, sizeof ach, "Type 'vum help SYS%04u' to get more details on the cause of the problem.\n", rc);
    return reason + "\n" + ach;
}

std::string sysHint(unsigned rc)
{
    return sysHint(rc, sysReason(rc));
}
