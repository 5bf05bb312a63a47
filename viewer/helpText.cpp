// Placeholder until this module is written.
#include "viewer/helpText.h"

ULONG countLines(PCSZ)
{
    return 0;
}

PSZ * buildLineIndex(HelpText *)
{
    return nullptr;
}

BOOL loadHelpText(PCSZ, HelpText *)
{
    return FALSE;
}

void releaseHelpText(HelpText *)
{
    
}

void helpFileNameFromPath(PCH)
{
    
}
