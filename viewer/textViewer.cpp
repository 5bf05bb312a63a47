// Placeholder until this module is written.
#include "viewer/textViewer.h"

BOOL showHelp()
{
    return FALSE;
}
