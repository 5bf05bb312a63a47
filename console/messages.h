// Messages and error reports: standard output, standard error and the log.
#pragma once

#include "console/textLines.h"
#include "sys/os2types.h"

// Size of the buffer each operation composes its text in.
static const ULONG CB_MESSAGE = 2048;

// An informational message; row > 0 blanks rows row..row+5 and writes there.
void showMessage(LONG lRow, PCSZ pszFormat, ...) __attribute__((format(printf, 2, 3)));

// The flags of showError: whether the error is continuable (the user is
// asked to ignore it or terminate), and whether its text ends with the usage
// hint or a full stop.
const BOOL SE_STOP = FALSE;
const BOOL SE_ASK = TRUE;
const BOOL SE_PLAIN = FALSE;
const BOOL SE_USAGE = TRUE;

// An error the program found. Returns 1 when the user chose to ignore a
// continuable error (rs.rc is then 0), otherwise 0.
BOOL showError(BOOL fPrompt, BOOL fUsage, PCSZ pszFormat, ...) __attribute__((format(printf, 3, 4)));

// A failed system call: the format has one %s for pszArg; the system's
// reason for rcSys follows on a line of its own, then the hint that names
// the command telling what rcSys means.
LONG showSysError(LONG lResult, PCSZ pszFormat, PCSZ pszArg, APIRET rcSys);

// Puts a finished error text out; the buffer must have 1 byte of room after
// cchText for the log's line end.
void writeErrorText(PCH pchText, ULONG cchText);

// A log that existed before the run is held back until it is known to be
// none of the run's other files (splitter/fileRoles.h): while RS_LOGHELD is
// set, the text meant for it is kept here (at most CB_LOG_HELD bytes; the
// few messages before the check fit). releaseLogText ends the hold: the text
// goes to the log when fWrite is given and the log is open, otherwise it is
// dropped.
static const ULONG CB_LOG_HELD = 65536;
void releaseLogText(BOOL fWrite);
