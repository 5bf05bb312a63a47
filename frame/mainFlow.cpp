// Placeholder until this module is written.
#include "frame/mainFlow.h"

int vumMain(int, char **)
{
    return 0;
}

BOOL prepareRun(int, char **)
{
    return FALSE;
}

BOOL preScanOption(int, char **, char, BOOL (*)(PSZ))
{
    return FALSE;
}

BOOL setUnattended(PSZ)
{
    return FALSE;
}

BOOL openLogFile(PSZ)
{
    return FALSE;
}

void cleanUpRun()
{
    
}
