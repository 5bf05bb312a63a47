// The read/write buffer size (/B) and its default.
#pragma once

#include "sys/os2types.h"

// pszOption null: the default size.
BOOL parseBufferOption(PSZ pszOption);
