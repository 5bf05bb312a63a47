// The one record of a run: what the command line asked for, the sizes and
// counts of the job, the open handles, the buffer, the screen size to give
// back, the last return code and the flag word. Every part of the program
// reads and writes it directly; there is exactly one instance, `rs`.
#pragma once

#include "sys/os2types.h"

struct FILEID;

// A piece-name mask cut around its one run of '?': piece n is named
// prefix + n (zero-padded to cDigits places) + suffix.
struct PieceMask {
    PSZ pszPrefix;
    PSZ pszSuffix;
    ULONG cDigits;
};

// Bits of RunState::flRun.
enum : ULONG {
    RS_SPLIT = 1u << 0,
    RS_JOIN = 1u << 1,
    RS_HELP = 1u << 2,
    RS_JOINMASK = 1u << 4,
    RS_JOINLIST = 1u << 5,
    RS_CONFIRM = 1u << 8,
    RS_QUIET = 1u << 9,
    RS_PROGRESS = 1u << 10,
    RS_UNATTENDED = 1u << 11,
    RS_VERBOSE = 1u << 12,
    RS_STREAM = 1u << 13,     // split: the source is a stream ("-"), its size unknown until its end
    RS_TOSTDOUT = 1u << 14,   // join: the whole file is standard output ("J:-"); messages go to standard error
    RS_TOPIPE = 1u << 15,     // join: standard output is a pipe
    RS_BYSIZE = 1u << 16,
    RS_HIGHMEM = 1u << 20,
    RS_NOCHECK = 1u << 21,
    RS_ONEPIECE = 1u << 22,
    RS_LOGHELD = 1u << 24,   // the log existed: held back until the roles are checked
    RS_SCREENSET = 1u << 28,
    RS_JOBSTARTED = 1u << 29,
};

// The three mode bits that choose what the run does.
// The whole file of a join whose command names none.
extern char szDefaultWholeFile[];
// FALSE when the join command names no whole file (it is the default).
BOOL joinNameGiven();

static const ULONG RS_MODEMASK = RS_SPLIT | RS_JOIN | RS_HELP;

struct RunState {
    // Used in every mode.
    PSZ pszWholeFile;       // split: the source; join: the file to create
    ULONG cPieces;          // number of pieces
    LONGLONG cbPiece;       // size of every piece but the last (join: the first piece)
    LONGLONG cbWholeFile;   // size of the source, or sum of the pieces
    ULONG cbBuffer;         // read/write buffer size; 0 = not chosen yet
    PBYTE pbBuffer;         // the read/write buffer
    HFILE hfWholeFile;      // source of a split, target of a join
    HFILE hfLog;            // the log file
    PSZ pszLogFile;         // its name; null = no log
    ULONG flRun;            // RS_* bits
    ULONG cSavedColumns;    // screen size found when the job started
    ULONG cSavedRows;
    APIRET rc;              // last return code; becomes the exit status
    ULONG cProgressSteps;   // progress steps drawn so far
    ULONGLONG cbProgress;   // bytes reported to the progress display

    // SHA-256 sums of the pieces (/K), both modes.
    PSZ pszSumsFile;        // the sums file; null = none; "" = the default name
    PBYTE pbSums;           // split: the sums made; join: the sums listed;
                            // one per piece, then the whole file's
    BOOL fWholeSum;         // join: the sums file lists the whole file

    // Split mode.
    PSZ pszBatchFile;       // re-join batch file (/C); null = none
    PSZ pszOutDir;          // directory of the pieces (/O); null = current
    PieceMask maskSplit;    // names of the pieces written
    FILEID *aidPieces;      // identity of each piece as written (not under /W)

    // Arguments read as options that no option letter took (an absolute
    // path, say): a file one of them names counts as an input of the run.
    PSZ *apszPassedOver;
    ULONG cPassedOver;

    // Join mode.
    PSZ pszJoinDir;         // directory in front of listed names (/D)
    PSZ *apszPieces;        // names of the pieces, in joining order
    PSZ pszListFile;        // name of the list file (/F); null = none
    PCH pszListText;        // text of the list file (/F), cut in place
    PieceMask maskJoin;     // names of the pieces read (/I)
    LONGLONG *acbMeasured;  // sizes the size pass found, for pieces 1..cMeasured
    ULONG cMeasured;
};

extern RunState rs;

// The name that stands for standard input (the file to split) or standard
// output (the file a join creates).
inline BOOL isStreamName(PCSZ pszName)
{
    return pszName && pszName[0] == '-' && pszName[1] == '\0' ? TRUE : FALSE;
}

// Puts every field back to its process-start value: all zero, the handles
// none. The program itself never needs it; tests that run several jobs in
// one process do.
void resetRunState();
