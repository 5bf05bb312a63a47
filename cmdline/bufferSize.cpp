// Placeholder until this module is written.
#include "cmdline/bufferSize.h"

BOOL parseBufferOption(PSZ)
{
    return FALSE;
}
