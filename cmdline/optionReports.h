// What the option parsers share: the value of an option, and the reports
// that several options give alike. Each report returns what showError
// returns: TRUE where the user chose to ignore a continuable error.
#pragma once

#include "sys/os2types.h"

// The value of an option: from its third character, a ':' there skipped.
PSZ optionValue(PSZ pszOption);

// The text after a ':' at its start, or the text itself.
PSZ skipColon(PSZ pszText);

// "invalid option: <option>. <reason>", with the usage hint; continuable
// when fContinuable.
BOOL reportInvalidOption(BOOL fContinuable, PCSZ pszOption, PCSZ pszReason);

// The option was given before; continuable: its earlier values are dropped.
BOOL reportRepeatedOption(PCSZ pszOption);

// The option belongs to the other mode than this run's (fJoin: a join);
// continuable, with the usage hint.
BOOL reportOptionOfOtherMode(PCSZ pszOption, BOOL fJoin);
