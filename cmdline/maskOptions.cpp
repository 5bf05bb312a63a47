// Placeholder until this module is written.
#include "cmdline/maskOptions.h"

BOOL parseMaskOption(PSZ)
{
    return FALSE;
}

BOOL parseOutputOption(PSZ)
{
    return FALSE;
}
