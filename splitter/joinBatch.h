// The batch file that joins the pieces of a split again (/C).
#pragma once

#include "sys/posix/os2types.h"

BOOL writeJoinBatch();
