// The question box, key input and the key wait before a piece.
#pragma once

#include "sys/os2types.h"

// The formatted prompt of a question holds at most this many bytes, its
// terminating NUL included.
static const ULONG CB_PROMPT = 1760;

// Shows the prompt (its %c placeholders receive the letters of pszKeys) and
// returns the index of the letter chosen.
ULONG askChoice(PCSZ pszPrompt, PCSZ pszKeys);

// One key: character in bits 0-7, scan code 8-15, status 16-23, shift 24-31;
// 0 when the key could not be read.
ULONG waitKey();

// "Press any key to continue ..." and one key.
ULONG pressAnyKey();

// After a failure that a media change may mend: under /W asks whether to try
// again (S and R are offered; R terminates, any other answer tries again);
// without /W nothing is asked. TRUE: try again.
BOOL askRetry(PCSZ pszPrompt);
