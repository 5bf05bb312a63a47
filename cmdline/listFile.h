// The piece list file of a join (/F).
#pragma once

#include "sys/posix/os2types.h"

BOOL parseListOption(PSZ pszOption);
