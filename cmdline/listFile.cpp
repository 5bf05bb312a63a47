// Placeholder until this module is written.
#include "cmdline/listFile.h"

BOOL parseListOption(PSZ)
{
    return FALSE;
}
