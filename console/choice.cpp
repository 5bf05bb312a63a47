// Placeholder until this module is written.
#include "console/choice.h"

ULONG askChoice(PCSZ, PCSZ)
{
    return 0;
}

ULONG waitKey()
{
    return 0;
}

ULONG pressAnyKey()
{
    return 0;
}
