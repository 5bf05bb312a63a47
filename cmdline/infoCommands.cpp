// --help and --version.
#include "cmdline/infoCommands.h"

#include "console/plainOutput.h"
#include "frame/runState.h"

#include <cstdio>
#include <cstring>

#ifndef VUM_VERSION
#error "VUM_VERSION comes from the build (the project's VERSION)"
#endif

static const char szUsage[] =
    "Usage: vum S:<count or size> <file> [options]        split a file into pieces\n"
    "       vum J[:<whole file>] [<piece> ...] [options]  join pieces into one file\n"
    "       vum help                                      the manual\n"
    "       vum --help | --version\n"
    "\n"
    "S: takes a count of pieces (2 to 99998: S:5 or S:5P) or a piece size with a\n"
    "unit: B bytes, K M G decimal, Ki Mi Gi binary (S:700M, S:1_000_000B).\n"
    "J: names the whole file to create (default wholefil.vum).\n"
    "A lone - is standard input (S:4Gi -, by size only) or output (J:-).\n"
    "\n"
    "Options start with / or -, the letter in either case, the : optional:\n"
    "  /B:n            read/write buffer of n MiB (0: 64 KiB; default 1 MiB)\n"
    "  /C[:name]       split: write a file that joins the pieces again (join.cmd;\n"
    "                  a name ending in .sh gives a shell script)\n"
    "  /D:path         join: directory in front of every listed piece name\n"
    "  /F:listfile     join: the pieces are listed in a file, one name per line\n"
    "  /I:count:mask   join: the pieces are named by a mask ('/I:3:pie?????.vum')\n"
    "  /K[:sumsfile]   SHA-256 sums: a split writes them (vum.sha256 beside the\n"
    "                  pieces), a join checks every piece against them\n"
    "  /L[:logfile]    log file (default vum.log, in $LOGFILES when set)\n"
    "  /O:[path\\]mask  split: directory and names of the pieces (pie?????.vum)\n"
    "  /P              progress bar\n"
    "  /Q              quiet: no messages on the console (the log still has them)\n"
    "  /R:+  /R:-      raise or lower the process priority\n"
    "  /U              unattended: never ask; a question ends the run\n"
    "  /V              trace every file operation on the screen and in the log\n"
    "  /W  /W:1  /W:N  wait for a key before each piece (1: one piece per medium;\n"
    "                  N: no size or space checks)\n"
    "  --              every later argument is a file name, even one that starts\n"
    "                  with / or - (vum S:3 -- /data/big.iso)\n"
    "\n"
    "Exit status: 0 on success, otherwise the code of the failure (23: a piece\n"
    "does not match its SHA-256 sum).\n"
    "The manual: vum help (the text vum.txt beside the program), or man vum.\n";

BOOL runInfoCommand(PCSZ pszCommand)
{
    if (std::strcmp(pszCommand, "--help") == 0) {
        rs.rc = NO_ERROR;
        writePlainOutput(szUsage, sizeof szUsage - 1);
        return TRUE;
    }
    if (std::strcmp(pszCommand, "--version") == 0) {
        char achText[64];
        int cch = std::snprintf(achText, sizeof achText, "vum %s\n", VUM_VERSION);
        rs.rc = NO_ERROR;
        if (cch > 0)
            writePlainOutput(achText, (ULONG)cch < sizeof achText ? (ULONG)cch : sizeof achText - 1);
        return TRUE;
    }
    return FALSE;
}
