// Completing and checking the job, the job screen and the buffer.
#pragma once

#include "sys/posix/os2types.h"

BOOL prepareJob();
BOOL startJob();
BOOL prepareSplit();
BOOL prepareJoin();
BOOL openSourceFile();
BOOL allocFileBuffer();

// The size of join piece iPiece for the copy: the larger of its size now
// (cbNow) and the size the size pass found, so that a piece that shrank
// since is found short by its reads. Where there was no size pass, cbNow.
LONGLONG measuredPieceSize(ULONG iPiece, LONGLONG cbNow);
