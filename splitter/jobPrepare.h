// Completing and checking the job, the job screen and the buffer.
#pragma once

#include "sys/posix/os2types.h"

BOOL prepareJob();
BOOL startJob();
BOOL prepareSplit();
BOOL prepareJoin();
BOOL openSourceFile();
BOOL allocFileBuffer();
// Gives back what a job holds: ends the hashing (/K), closes the whole file
// and frees the buffer.
void releaseJob();
