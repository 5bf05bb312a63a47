// The mode bits of a file the program writes for a shell.
#pragma once

#include "sys/os2types.h"

// Makes the open file executable as far as the umask allows. A file system
// without such bits (FAT) keeps the file as it is: the script still runs
// with sh, so nothing is reported and rs.rc is not touched.
void fileMakeExecutable(HFILE hf);
