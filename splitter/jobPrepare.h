// Completing and checking the job, the job screen and the buffer.
#pragma once

#include "sys/os2types.h"

BOOL prepareJob();
BOOL startJob();
BOOL prepareSplit();
BOOL prepareJoin();
BOOL openSourceFile();
// The source, open, measured; a size of 0 refused.
BOOL measureSourceFile();
BOOL openSourceStream();
BOOL checkJoinOutput();
BOOL allocFileBuffer();
// Gives back what a job holds: ends the hashing (/K), closes the whole file
// (checked for a join that went well), frees the buffer and the pieces'
// sizes and identities.
void releaseJob();

// The size of join piece iPiece for the copy: the larger of its size now
// (cbNow) and the size the size pass found, so that a piece that shrank
// since is found short by its reads. Where there was no size pass, cbNow.
LONGLONG measuredPieceSize(ULONG iPiece, LONGLONG cbNow);
