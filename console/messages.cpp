// Placeholder until this module is written.
#include "console/messages.h"

void showMessage(LONG, PCSZ, ...) {}
BOOL showError(BOOL, BOOL, PCSZ, ...) { return FALSE; }
LONG showSysError(LONG lResult, PCSZ, PCSZ, APIRET) { return lResult; }
void writeErrorText(PCH, ULONG) {}
