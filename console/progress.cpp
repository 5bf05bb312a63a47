// Placeholder until this module is written.
#include "console/progress.h"

void updateProgress(ULONG)
{
    
}

BOOL clearScreen(BYTE)
{
    return FALSE;
}
