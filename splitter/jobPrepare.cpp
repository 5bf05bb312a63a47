// Placeholder until this module is written.
#include "splitter/jobPrepare.h"

BOOL prepareJob()
{
    return FALSE;
}

BOOL startJob()
{
    return FALSE;
}

BOOL prepareSplit()
{
    return FALSE;
}

BOOL prepareJoin()
{
    return FALSE;
}

BOOL openSourceFile()
{
    return FALSE;
}

BOOL allocFileBuffer()
{
    return FALSE;
}
