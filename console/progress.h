// The progress bar of the job screen and the screen clear.
#pragma once

#include "sys/os2types.h"

void updateProgress(ULONG cb);

// A stream has no size to fill a bar: under /P the bytes read so far and
// the rate since the first stand in its place (row 14), redrawn at most
// every quarter of a second, or at once with fNow (a piece begins).
void showStreamProgress(ULONGLONG cbRead, BOOL fNow);

// The most bytes a copy may move in one go so that the bar, where one is
// drawn (/P and a screen to draw it on), advances by at most one of its 320
// steps (every byte counts twice, read and written): at least 1. 0 where no
// bar is drawn, so nothing limits a stretch.
LONGLONG progressStepBytes();
BOOL clearScreen(BYTE bAttr);
