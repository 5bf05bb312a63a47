// Placeholder until this module is written.
#include "splitter/joinBatch.h"

BOOL writeJoinBatch()
{
    return FALSE;
}
