// Shared pieces of the end-to-end tests: running vum in a scratch directory,
// the exact texts it prints, and small file helpers.
#pragma once

#include "runVum.h"
#include "testFiles.h"

#include <string>
#include <sys/types.h>
#include <vector>

// printf into a std::string.
std::string strf(const char *pszFormat, ...) __attribute__((format(printf, 1, 2)));

// Runs vum with the scratch directory as its working directory, without
// LOGFILES unless env sets it, standard input closed (or given these bytes).
VumResult vum(const ScratchDir &dir, const std::vector<std::string> &args,
              const std::vector<std::string> &env = {}, const std::string &stdinBytes = "");

// ---- Error texts ----------------------------------------------------------

extern const char *const USAGE_HINT;     // "\nType \"VUM ?\" ..." ending
// "Error: " + message + (usage hint, or ".\n").
std::string errorText(const std::string &message, bool fUsage);
// "Error: " + message (ends with ".\n") + the system's reason and the
// vum help SYS hint with rc (tests/support/sysHint.h).
std::string sysErrorText(const std::string &message, unsigned rc);
std::string openFailed(const std::string &name, unsigned rc);     // failed to open the file
std::string sizeFailed(const std::string &name, unsigned rc);     // failed to get the size of

// What standard error receives for a question that no console can show.
std::string ignoreQuestion(const std::string &errText);  // IT: error text, empty line, choices
extern const char *const QUESTION_SIZE_SRT;   // a piece cannot be measured
extern const char *const QUESTION_OPEN_SRT;   // a piece cannot be opened
extern const char *const QUESTION_SPACE_RT;   // not enough disk space
// True when standard error holds exactly `expected`, which ends with a
// question; the prompt without a console ends with one more line end.
bool questionIs(const std::string &actual, const std::string &expected);

// ---- Messages (each ends with the "\n" that showMessage adds) -------------

std::string msgOpening(const std::string &name);
std::string msgAllocating(unsigned long cb);
std::string msgSplitting(const std::string &name, unsigned long cPieces, long long cbPiece);
std::string msgWriting(unsigned long i, const std::string &path);
std::string msgCalculating(const std::string &name, unsigned long cPieces);
std::string msgChecking(const std::string &name);
std::string msgJoining(unsigned long cPieces, long long cbPiece, const std::string &name);
std::string msgReading(unsigned long i, const std::string &path);
std::string msgList(const std::string &name);
std::string splitSucceeded(const std::string &name, unsigned long cPieces);
std::string splitFailed(const std::string &name, unsigned long cPieces);
std::string joinSucceeded(const std::string &name, unsigned long cPieces);
std::string joinFailed(const std::string &name, unsigned long cPieces);
extern const char *const PRESS_ANY_KEY;

// The whole standard output of a split that writes every piece: opening,
// allocation, job line, one piece line per name, the success verdict.
std::string splitStream(const std::string &name, unsigned long cbBuffer, long long cbPiece,
                        const std::vector<std::string> &pieces, bool fConfirm = false);
// The same for a join of listed or masked pieces that are all measured.
std::string joinStream(const std::string &name, unsigned long cbBuffer, long long cbPiece,
                       const std::vector<std::string> &pieces);

// ---- The /V trace ----------------------------------------------------------

// Replaces every handle number in trace lines ("handle:N", "hf:N") by '#'.
// Checks on the way that every handle read, written or closed was opened
// successfully and not closed yet; a broken flow is described in *pProblem.
std::string maskHandles(const std::string &text, std::string *pProblem);

// ---- Files -----------------------------------------------------------------

std::vector<std::string> listDir(const std::string &path);   // sorted names
long long fileSize(const std::string &path);                 // -1 when missing
// A file of cb bytes that holds no data blocks, with the bytes of `marks`
// written at the given offsets. False when the file system cannot hold it.
bool makeSparse(const std::string &path, long long cb,
                const std::vector<std::pair<long long, std::string>> &marks = {});
// Bytes free for an unprivileged user on the file system of path.
long long freeBytes(const std::string &path);
// Names name1.. of a mask: prefix, n zero-padded to cDigits places, suffix.
std::vector<std::string> maskNames(const std::string &prefix, int cDigits,
                                   const std::string &suffix, int count);
// Concatenation of the files, in order; "" for a missing one.
std::string readAll(const ScratchDir &dir, const std::vector<std::string> &names);

// A second process that rewrites one block of a file, over and over,
// between two contents, each left for a while of 0.1 to 1.6 ms, until it is
// stopped: a copy and a read of the block a moment later see different bytes.
struct Rewriter {
    pid_t pid = -1;
    Rewriter(const std::string &path, long long ib, const std::string &a, const std::string &b);
    ~Rewriter();
};

// Quotes a text for sh.
std::string shq(const std::string &s);

// TRUE where a tmpfs can be mounted in a private mount namespace (root and
// unshare(1)), for the tests of a full disk.
bool canMountTmpfs();
