// The progress bar of the job screen and the screen clear.
#pragma once

#include "sys/posix/os2types.h"

void updateProgress(ULONG cb);
BOOL clearScreen(BYTE bAttr);
