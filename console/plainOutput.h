// Text for standard output that is a product of its own (the help text, the
// usage summary, the version), written as it stands: no log copy, no /Q.
#pragma once

#include "sys/os2types.h"

// Writes cb bytes of pch to standard output. TRUE, with rs.rc 0, when all
// were written.
// FALSE when they could not be: a reader that has gone (the end of a pipe
// closed, as by `head`) only ends the output, with rs.rc 0; any other
// failure is reported and left in rs.rc.
BOOL writePlainOutput(const char *pch, ULONG cb);
