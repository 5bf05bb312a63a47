// The execute bits of a written script.
#include "sys/fileMode.h"

#include "sys/dosCalls.h"

void fileMakeExecutable(HFILE hf)
{
    DosSetExecutable(hf);
}
