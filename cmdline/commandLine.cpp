// Placeholder until this module is written.
#include "cmdline/commandLine.h"

BOOL parseCommand(int, char **)
{
    return FALSE;
}

BOOL parseJoinCommand(PSZ)
{
    return FALSE;
}

BOOL parseOption(PSZ)
{
    return FALSE;
}

BOOL parseBatchOption(PSZ)
{
    return FALSE;
}

BOOL parseDirOption(PSZ)
{
    return FALSE;
}

BOOL parsePriorityOption(PSZ)
{
    return FALSE;
}

BOOL parseConfirmOption(PSZ)
{
    return FALSE;
}

BOOL addParameter(PSZ)
{
    return FALSE;
}

PSZ optionValue(PSZ)
{
    return nullptr;
}
