// Placeholder until this module is written.
#include "cmdline/splitSize.h"

BOOL parseSplitCommand(PSZ)
{
    return FALSE;
}

void setPieceSize(char, ULONGLONG, LONGLONG, ULONGLONG)
{
    
}

LONGLONG parseDecimal64(PCSZ, PCSZ *)
{
    return -1;
}
