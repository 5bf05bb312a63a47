// The batch file that joins the pieces of a split again (/C).
#pragma once

#include "sys/os2types.h"

BOOL writeJoinBatch();
