// Text written to standard output as it stands.
#include "console/plainOutput.h"

#include "console/messages.h"
#include "sys/runState.h"
#include "sys/vioCalls.h"

BOOL writePlainOutput(const char *pch, ULONG cb)
{
    APIRET rcPut = DosPutMessage(1, cb, pch);
    if (rcPut == NO_ERROR)
        rcPut = DosPutMessage(1, 0, nullptr);   // written, not held
    if (rcPut == ERROR_BROKEN_PIPE) {
        rs.rc = NO_ERROR;   // whoever reads has read enough
        return FALSE;
    }
    rs.rc = rcPut;
    if (rcPut == NO_ERROR)
        return TRUE;
    showError(SE_STOP, SE_PLAIN, "the text could not be written to standard output "
              "(DosPutMessage returned %d)", (int)rcPut);
    return FALSE;
}
