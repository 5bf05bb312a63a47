// Where the console's text goes and how its lines end.
#include "console/textLines.h"

#include "sys/runState.h"

HFILE messageHandle()
{
    return rs.flRun & RS_TOSTDOUT ? 2 : 1;
}

ULONG dropLineEndCRs(PCH pchText, ULONG cchText)
{
    ULONG cch = 0;
    for (ULONG i = 0; i < cchText; i++) {
        if (pchText[i] == '\r' && i + 1 < cchText && pchText[i + 1] == '\n')
            continue;
        pchText[cch++] = pchText[i];
    }
    if (cch < cchText)
        pchText[cch] = '\0';
    return cch;
}
