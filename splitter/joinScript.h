// The re-join file as a POSIX shell script, for a /C name ending in ".sh".
#pragma once

#include "sys/os2types.h"

// TRUE when the batch file name asks for a shell script.
BOOL isShellScriptName(PCSZ pszName);

// Composes the script into pchScript (cbScript bytes, NUL kept) and sets
// *pcch to its length. FALSE when a name cannot be quoted safely, the
// directories of the script, the pieces or the sums file cannot be resolved,
// or the script does not fit.
BOOL composeJoinScript(PCH pchScript, ULONG cbScript, ULONG *pcch);
