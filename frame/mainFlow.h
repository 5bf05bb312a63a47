// The run from the arguments to the verdict and the return code.
#pragma once

#include "sys/os2types.h"

// The whole run; returns the process return code.
int vumMain(int argc, char **argv);

BOOL prepareRun(int argc, char **argv);
// Index of the first lone "--" after the command, or argc without one.
int findOptionsEnd(int argc, char **argv);
BOOL preScanOption(int argc, char **argv, char chLetter, BOOL (*pfnHandler)(PSZ));
BOOL setUnattended(PSZ pszOption);
BOOL openLogFile(PSZ pszOption);
void cleanUpRun();

// The name of the log file when /L has no value, into pchName (cbName bytes):
// "vum.log" in the directory named by LOGFILES, or in the current directory
// without it. FALSE after a report when the name would not fit.
BOOL defaultLogFileName(PCH pchName, ULONG cbName);
