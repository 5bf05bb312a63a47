// --help, --version and help SYSnnnn.
#include "cmdline/infoCommands.h"

#include "console/messages.h"
#include "console/plainOutput.h"
#include "sys/runState.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef VUM_VERSION
#error "VUM_VERSION comes from the build (the project's VERSION)"
#endif

// The text ends with the heading of the exit codes, under which writeUsage prints the lines made
// from aCodes. Anything added to the summary has to go above that heading.
static const char szUsage[] =
    "Usage: vum S:<count or size> <file> [options]        split a file into pieces\n"
    "       vum J[:<whole file>] [<piece> ...] [options]  join pieces into one file\n"
    "       vum help                                      the manual\n"
    "       vum --help (-h) | --version (-V)\n"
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
    "  /O:[path/]mask  split: directory and names of the pieces (pie?????.vum)\n"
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
    "The manual: vum help (the text vum.txt beside the program or in the data\n"
    "directory), or man vum.\n"
    "What a code means: vum help SYSnnnn (vum help SYS0002).\n"
    "\n"
    "Exit status (0 on success, otherwise the code of the failure):\n";

// A code vum reports: its number, a few words, and what it means for vum.
struct CodeMeaning {
    // The key findCode searches by, and the number printed both in the usage list and after SYS.
    APIRET rc;
    // Follows the number on one line of the usage list and heads the explanation, so it should
    // stay short and without a line break: writeUsage cuts the whole line at 95 characters.
    PCSZ pszWords;
    // Null for a code that is listed in the usage but has nothing to explain; runCodeHelp then
    // answers as for an unknown code. Each text brings its own final line break, since none is
    // added when it is printed.
    PCSZ pszMeaning;
};

// The usage list shows the entries in this order, so keep them in the order a reader should see.
// The search does not depend on it, but of two entries with the same code only the first would be
// found.
static const CodeMeaning aCodes[] = {
    {NO_ERROR, "success", nullptr},
    {ERROR_FILE_NOT_FOUND, "a file was not found",
     "A file that vum was to read does not exist: the file to split, a piece to\n"
     "join (named, listed with /F or made from the /I mask), the list file of\n"
     "/F, the sums file of /K for a join, or the help text.\n"
     "What to do: check the name and the current directory; for pieces on\n"
     "several media, put in the medium that holds the piece.\n"},
    {ERROR_PATH_NOT_FOUND, "a path was not found",
     "A directory of a path does not exist, or a part of the path is a file:\n"
     "the /O or /D directory, the directory of the whole file (J:), of the log\n"
     "(/L, LOGFILES) or of the sums file (/K). vum creates no directory.\n"
     "What to do: create the directory (mkdir -p) or correct the path.\n"},
    {ERROR_TOO_MANY_OPEN_FILES, "too many open files",
     "The process may open no more files.\n"
     "What to do: raise the limit (ulimit -n) or end other programs.\n"},
    {ERROR_ACCESS_DENIED, "access denied",
     "The system refused the access: no permission to read the file or to\n"
     "write into its directory, a directory where a file is expected, or a\n"
     "device or FIFO that nobody serves.\n"
     "What to do: check the permissions (ls -l) and the names.\n"},
    {ERROR_INVALID_HANDLE, "invalid handle",
     "A file handle was not valid: standard input, output or error was closed\n"
     "when vum started, or an internal fault.\n"
     "What to do: run vum with its standard streams open; if it persists,\n"
     "report it with the trace of /V.\n"},
    {ERROR_NOT_ENOUGH_MEMORY, "not enough memory",
     "The read/write buffer (/B) or another block could not be allocated, or\n"
     "the help text is too large to be shown.\n"
     "What to do: give a smaller buffer with /B, or free memory.\n"},
    {ERROR_INVALID_DATA, "a list or sums file was refused",
     "The list file of /F (empty, too large, too many lines, fewer than two\n"
     "names) or the sums file of /K (empty, too large, not in the sha256sum\n"
     "format) cannot be used.\n"
     "What to do: correct the file the report names.\n"},
    {ERROR_WRITE_PROTECT, "write protected",
     "The file system of a file to be written is mounted read-only.\n"
     "What to do: write elsewhere (/O, J:) or mount it read-write.\n"},
    {ERROR_NOT_READY, "not ready",
     "The terminal cannot serve as needed: the viewer of vum help cannot be\n"
     "drawn there, or the keyboard is gone.\n"
     "What to do: run the command in a terminal, or read the help with\n"
     "vum help | less.\n"},
    {ERROR_CRC, "a SHA-256 sum does not match",
     "A piece or the joined file does not match its sum in the sums file of\n"
     "/K: its bytes were damaged or changed since the split.\n"
     "What to do: copy the piece the report names again from its source, then\n"
     "join again.\n"},
    {ERROR_WRITE_FAULT, "a write stored fewer bytes than asked",
     "A write stored fewer bytes than asked, or the output failed.\n"
     "What to do: check the medium (dmesg) and its free room, then run again.\n"},
    {ERROR_READ_FAULT, "a read failed",
     "A read failed (an input/output error of the medium), or a file ended\n"
     "before the size it had when vum measured it: another program shortened\n"
     "it during the job.\n"
     "What to do: check the medium, copy the file again, and keep other\n"
     "programs away from the files while vum works.\n"},
    {ERROR_GEN_FAILURE, "system failure",
     "The system reported an error that has no code of its own; the line above\n"
     "the hint names it in the system's words.\n"
     "What to do: act on those words, then run again.\n"},
    {ERROR_SHARING_VIOLATION, "the file is in use",
     "Another process (another vum) is using the file, or a piece was\n"
     "replaced or changed by someone else before the split ended.\n"
     "What to do: wait for the other program to end, then run again.\n"},
    {ERROR_INVALID_PARAMETER, "refused",
     "The command line, an option or the job was refused (the report says\n"
     "why), also when a file to be written is one of the files read, or\n"
     "another file written, by name or through a link.\n"
     "What to do: correct the command; vum --help shows the usage.\n"},
    {ERROR_OPEN_FAILED, "a file to be read was not found",
     "A file that must exist to be opened does not exist; its directory does.\n"
     "What to do: check the name.\n"},
    {ERROR_DISK_FULL, "not enough room",
     "The file system of an output has too little room (or the quota or the\n"
     "file size limit is reached).\n"
     "What to do: free room, write elsewhere (/O, J:), or split with /W to\n"
     "change the medium before each piece.\n"},
    {ERROR_FILENAME_EXCED_RANGE, "file name too long",
     "A path is longer than 259 characters, or a name longer than the file\n"
     "system allows.\n"
     "What to do: use shorter names, or change into the directory first.\n"},
};

static const CodeMeaning *findCode(ULONG ulCode)
{
    // The table is static, so the returned pointer stays valid for as long as the program runs. A
    // code without an entry gives null, which the caller has to test.
    for (const CodeMeaning &code : aCodes)
        if (code.rc == ulCode)
            return &code;
    return nullptr;
}

// The usage summary, then the exit codes one a line.
static void writeUsage()
{
    // When the summary cannot be written, the list of codes is not tried: its lines would make no
    // sense without the heading above them.
    if (!writePlainOutput(szUsage, sizeof szUsage - 1))
        return;
    for (const CodeMeaning &code : aCodes) {
        char achLine[96];
        // The number is set flush left in four columns so that the words line up: code 2 gives "
        // 2    a file was not found".
        int cch = std::snprintf(achLine, sizeof achLine, "  %-4u %s\n", (unsigned)code.rc, code.pszWords);
        // snprintf returns the length the full text would need, which may exceed the buffer. The
        // length passed on is therefore capped at 95, the characters really stored in 96 bytes
        // without the terminating zero. A negative result, or a line that cannot be written, ends
        // the list.
        if (cch <= 0 || !writePlainOutput(achLine, (ULONG)cch < sizeof achLine ? (ULONG)cch : sizeof achLine - 1))
            return;
    }
}

// TRUE means that the argument was one of these words and has been dealt with, not that the output
// succeeded. On FALSE nothing was printed and rs.rc is as it was, so the caller can go on to read
// the argument as a command.
BOOL runInfoCommand(PCSZ pszCommand)
{
    // The comparison is exact, so case matters here, unlike for the command and option letters:
    // "-V" asks for the version, while "-v" is not taken.
    if (std::strcmp(pszCommand, "--help") == 0 || std::strcmp(pszCommand, "-h") == 0) {
        // Set ahead of the output and not after it, so that a code stored in rs.rc during the
        // write would not be overwritten here.
        rs.rc = NO_ERROR;
        writeUsage();
        return TRUE;
    }
    if (std::strcmp(pszCommand, "--version") == 0 || std::strcmp(pszCommand, "-V") == 0) {
        char achText[64];
        // VUM_VERSION is passed to %s, so the build has to define it as a quoted string and not as
        // a bare number.
        int cch = std::snprintf(achText, sizeof achText, "vum %s\n", VUM_VERSION);
        rs.rc = NO_ERROR;
        if (cch > 0)
            writePlainOutput(achText, (ULONG)cch < sizeof achText ? (ULONG)cch : sizeof achText - 1);
        return TRUE;
    }
    return FALSE;
}

// The code of "SYSnnnn" (any case, one to five digits); FALSE when the text
// is not of that form.
static BOOL parseSysCode(PCSZ pszText, ULONG *pulCode)
{
    // The tests stop at the first mismatch, which keeps them inside a short text: for "SY" the
    // third one meets the terminating zero and fails, and nothing beyond it is read.
    if ((pszText[0] & ~0x20) != 'S' || (pszText[1] & ~0x20) != 'Y' || (pszText[2] & ~0x20) != 'S')
        return FALSE;
    PCSZ pszDigits = pszText + 3;
    ULONG cDigits = (ULONG)std::strspn(pszDigits, "0123456789");
    // The digits must reach the end of the text: "SYS2" and "SYS00002" both give 2, while "SYS",
    // "SYS2x" and the six digits of "SYS000002" are refused. This also keeps out the signs and
    // blanks that strtoul would accept, and with at most 99999 the conversion cannot overflow. The
    // result is written only when the form is right.
    if (cDigits == 0 || cDigits > 5 || pszDigits[cDigits] != '\0')
        return FALSE;
    *pulCode = (ULONG)std::strtoul(pszDigits, nullptr, 10);
    return TRUE;
}

// Looks at the three letters alone and is thus looser than parseSysCode. "SYSTEM" passes here and
// fails there, which lets runCodeHelp report a badly written code instead of passing it by.
static BOOL isSysWord(PCSZ pszText)
{
    return (pszText[0] & ~0x20) == 'S' && (pszText[1] & ~0x20) == 'Y' && (pszText[2] & ~0x20) == 'S';
}

// TRUE means that the command line had the form of a question about a code, even when it was
// refused; rs.rc tells the two apart. parseCommand takes the same first letters as a plain request
// for help and ignores what follows, so this has to be asked before that request is acted on.
BOOL runCodeHelp(int argc, char **argv)
{
    // The count is tested first because argv[2] is read at the end of the condition. Only the
    // first character of the command is compared, so "?", "h" and "help" all pass, but "--help"
    // does not.
    if (argc < 3 || (argv[1][0] != '?' && argv[1][0] != 'h' && argv[1][0] != 'H') || !isSysWord(argv[2]))
        return FALSE;
    // Every refusal below returns with this code; it is replaced by success only once the text to
    // print is ready.
    rs.rc = ERROR_INVALID_PARAMETER;
    ULONG ulCode = 0;
    if (!parseSysCode(argv[2], &ulCode)) {
        showError(SE_STOP, SE_USAGE, "invalid parameter:\r\n%s\r\n%s", argv[2],
                  "a code is SYS and its number (SYS0002)");
        return TRUE;
    }
    if (argc > 3) {
        showError(SE_STOP, SE_USAGE, "unexpected parameter\r\n%s\r\n%s", argv[3],
                  "nothing follows the code of vum help SYSnnnn");
        return TRUE;
    }
    const CodeMeaning *pCode = findCode(ulCode);
    // Two cases end here: a number with no entry, such as SYS99999, and the entry for success,
    // which is found but has no meaning to show.
    if (pCode == nullptr || pCode->pszMeaning == nullptr) {
        showError(SE_STOP, SE_USAGE, "SYS%04u is not a code that vum reports", (unsigned)ulCode);
        return TRUE;
    }
    char achText[1024];
    // The number comes from the table and is padded to four digits, so "sys2" is answered under
    // the heading "SYS0002: a file was not found". Heading and meaning together have to fit in
    // 1023 characters; a longer text would be cut by the cap below, without a message.
    int cch = std::snprintf(achText, sizeof achText, "SYS%04u: %s\n\n%s", (unsigned)pCode->rc,
                            pCode->pszWords, pCode->pszMeaning);
    rs.rc = NO_ERROR;
    if (cch > 0)
        writePlainOutput(achText, (ULONG)cch < sizeof achText ? (ULONG)cch : sizeof achText - 1);
    return TRUE;
}
