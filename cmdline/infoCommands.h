// The commands that only tell about the program: --help (a short usage
// summary and the exit codes), --version, and help SYSnnnn (what a code
// means for vum). They write plain text to standard output.
#pragma once

#include "sys/os2types.h"

// TRUE when pszCommand is --help (-h) or --version (-V): its text has been written and
// rs.rc says whether that worked. FALSE, with nothing done, for any other.
BOOL runInfoCommand(PCSZ pszCommand);

// TRUE when the command is help (?, h, H...) followed by a word that starts
// with SYS: what the code means has been written (rs.rc 0), or the word was
// refused (an unknown code, another form, a parameter after it; rs.rc 87).
// FALSE, with nothing done, for any other command line.
BOOL runCodeHelp(int argc, char **argv);
