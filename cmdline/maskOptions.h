// The join mask (/I) and the output mask and directory of a split (/O).
#pragma once

#include "sys/os2types.h"

BOOL parseMaskOption(PSZ pszOption);
// pszOption null: the default split mask.
BOOL parseOutputOption(PSZ pszOption);
