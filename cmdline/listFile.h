// The piece list file of a join (/F).
#pragma once

#include "sys/os2types.h"

BOOL parseListOption(PSZ pszOption);
