// The full-screen help viewer.
#pragma once

#include "sys/os2types.h"

BOOL showHelp();
