// The command letter, the dispatch of the option letters, the simple options
// (/C, /D, /K, /P, /Q, /R, /V, /W) and the free parameters.
#include "cmdline/commandLine.h"

#include "cmdline/bufferSize.h"
#include "cmdline/listFile.h"
#include "cmdline/maskOptions.h"
#include "cmdline/optionReports.h"
#include "cmdline/splitSize.h"
#include "console/messages.h"
#include "sys/runState.h"
#include "sys/dosCalls.h"
#include "logged/memBlocks.h"

// Static, because rs.pszBatchFile keeps a pointer to it after parseBatchOption has returned.
static char szDefaultBatchFile[] = "join.cmd";

static const char szUnexpectedParameter[] = "unexpected parameter\r\n%s\r\n%s";
static const char szDuplicateParameter[] = "duplicate parameter (name of file to be splitted)";

BOOL parseCommand(int argc, char **argv)
{
    if (argc < 2) {
        rs.flRun |= RS_HELP;
        return TRUE;
    }
    PSZ pszCommand = argv[1];
    char chCommand = pszCommand[0];
    if (chCommand == '?' || chCommand == 'h' || chCommand == 'H') {
        rs.flRun |= RS_HELP;
        return TRUE;
    }
    // Clearing bit 0x20 folds lower case to upper: 's' (0x73) becomes 'S' (0x53). The same step
    // would turn '?' (0x3F) into 0x1F, so help is tested before it, on the character as typed. An
    // empty argument gives 0 and ends in the default branch.
    switch (chCommand & ~0x20) {
    case 'S':
        return parseSplitCommand(pszCommand);
    case 'J':
        return parseJoinCommand(pszCommand);
    default:
        return showError(SE_STOP, SE_USAGE, "invalid command:\r\n%s\r\n%s", pszCommand,
                         "The only valid commands are: ? (help), S (split) and J (join).");
    }
}

BOOL parseJoinCommand(PSZ pszCommand)
{
    rs.flRun |= RS_JOIN;
    PSZ pszName = skipColon(pszCommand + 1);
    // The name is kept as a pointer into the argument itself, so the argument strings must stay in
    // place and unchanged for the whole job.
    rs.pszWholeFile = (*pszName != '\0') ? pszName : szDefaultWholeFile;
    if (isStreamName(rs.pszWholeFile))
        rs.flRun |= RS_TOSTDOUT;   // from here on messages keep out of the data
    return TRUE;
}

BOOL notePassedOver(PSZ pszOption);

// Appends an argument to a table of them, made at its first use.
static BOOL appendArgument(PSZ **papszTable, ULONG *pcTable, PSZ pszArg)
{
    // The table gets its full size of MAX_CMDLINE_PIECES entries at once and never grows, so only
    // the count has to be checked later.
    if (*papszTable == nullptr) {
        *papszTable = (PSZ *)memAlloc(MAX_CMDLINE_PIECES * sizeof(PSZ));
        if (*papszTable == nullptr)
            return FALSE;
    }
    // Valid indexes run from 0 to 9998. With 9999 entries stored the next argument is refused, as
    // it would be written past the end of the block.
    if (*pcTable >= MAX_CMDLINE_PIECES)
        return showError(SE_STOP, SE_PLAIN, "too many command line parameters");
    (*papszTable)[(*pcTable)++] = pszArg;
    return TRUE;
}

BOOL parseOption(PSZ pszOption)
{
    // For a lone / or - this reads the terminating zero, which matches no letter and goes to the
    // default branch.
    switch (pszOption[1] & ~0x20) {
    case 'B':
        return parseBufferOption(pszOption);
    case 'C':
        return parseBatchOption(pszOption);
    case 'D':
        return parseDirOption(pszOption);
    case 'F':
        return parseListOption(pszOption);
    case 'I':
        return parseMaskOption(pszOption);
    case 'K':
        return parseSumsOption(pszOption);
    case 'O':
        return parseOutputOption(pszOption);
    case 'P':
        rs.flRun |= RS_PROGRESS;
        return TRUE;
    case 'Q':
        rs.flRun |= RS_QUIET;
        return TRUE;
    case 'R':
        return parsePriorityOption(pszOption);
    case 'V':
        rs.flRun |= RS_VERBOSE;
        return TRUE;
    case 'W':
        return parseConfirmOption(pszOption);
    default:
        return notePassedOver(pszOption);   // unknown letters, /U and /L (read before), a lone / or -
    }
}

// Keeps an argument that no option took, so that the file it may name is
// never written over (splitter/fileRoles.h). The /L that named the log is
// the log's own.
BOOL notePassedOver(PSZ pszOption)
{
    // This compares addresses, not text: it holds only if the log name lies inside this very
    // argument. Another /L with the same name spelled out again has a different address and is
    // kept in the table.
    if (rs.pszLogFile && optionValue(pszOption) == rs.pszLogFile)
        return TRUE;
    return appendArgument(&rs.apszPassedOver, &rs.cPassedOver, pszOption);
}

BOOL parseBatchOption(PSZ pszOption)
{
    if (rs.flRun & RS_JOIN)
        return reportOptionOfOtherMode(pszOption, TRUE);
    // When the report of a repeated option returns TRUE, reading goes on and the later value
    // replaces the earlier one. The same holds for /K and /D.
    if (rs.pszBatchFile != nullptr && !reportRepeatedOption(pszOption))
        return FALSE;
    PSZ pszValue = optionValue(pszOption);
    rs.pszBatchFile = (*pszValue != '\0') ? pszValue : szDefaultBatchFile;
    return TRUE;
}

BOOL parseSumsOption(PSZ pszOption)
{
    if (rs.pszSumsFile != nullptr && !reportRepeatedOption(pszOption))
        return FALSE;
    // Even an empty value leaves a non-null pointer, to the end of the argument. Null therefore
    // means that no /K was given, and an empty string that it came without a name.
    rs.pszSumsFile = optionValue(pszOption);   // empty: the job names the default
    return TRUE;
}

BOOL parseDirOption(PSZ pszOption)
{
    if (rs.flRun & RS_SPLIT)
        return reportOptionOfOtherMode(pszOption, FALSE);
    if (rs.pszJoinDir != nullptr && !reportRepeatedOption(pszOption))
        return FALSE;
    PSZ pszValue = optionValue(pszOption);
    // Unlike /C and /K, this option has no default to fall back on. The %.2s prints just the first
    // two characters, so "/D:" is reported as "/D".
    if (*pszValue == '\0')
        return showError(SE_STOP, SE_USAGE, "no path specified for the %.2s option", pszOption);
    rs.pszJoinDir = pszValue;
    return TRUE;
}

BOOL parsePriorityOption(PSZ pszOption)
{
    ULONG ulClass;
    // The first character of the value decides and the rest is not looked at: "/R:+5" acts as
    // "/R:+".
    switch (*optionValue(pszOption)) {
    case '+':
        ulClass = PRTYC_FOREGROUNDSERVER;
        break;
    case '-':
        ulClass = PRTYC_IDLETIME;
        break;
    default:
        return reportInvalidOption(SE_ASK, pszOption,
                         "the process priority change parameter is not valid");
    }
    rs.rc = DosSetPriority(PRTYS_PROCESS, ulClass, 0, 0);
    if (rs.rc != NO_ERROR)
        return showError(SE_ASK, SE_PLAIN, "failed to change the progress priority. DosSetPriority() returned %d",
                         (int)rs.rc);
    return TRUE;
}

BOOL parseConfirmOption(PSZ pszOption)
{
    // This sees /U only if its flag was set before the options are dispatched; otherwise the
    // outcome would depend on which of the two comes first.
    if (rs.flRun & RS_UNATTENDED) {
        reportInvalidOption(SE_STOP, pszOption,
                  "this option is ignored since is incompatible with /U");
        return TRUE;   // passed over; the command line is read on
    }
    switch (*optionValue(pszOption)) {
    case '\0':
        rs.flRun |= RS_CONFIRM;
        break;
    case '1':
        // Flags are added and none is cleared, so "/W:1 /W:N" leaves RS_CONFIRM, RS_ONEPIECE and
        // RS_NOCHECK all set.
        rs.flRun |= RS_CONFIRM | RS_ONEPIECE;
        break;
    case 'N':
    case 'n':
        rs.flRun |= RS_CONFIRM | RS_NOCHECK;
        break;
    default:
        return reportInvalidOption(SE_ASK, pszOption,
                         "no confirmation will be asked before reading/writing a file part");
    }
    return TRUE;
}

BOOL addParameter(PSZ pszParameter)
{
    if (rs.flRun & RS_SPLIT) {
        // A split has one free parameter, the file to split; a second one is refused instead of
        // replacing the first.
        if (rs.pszWholeFile != nullptr)
            return showError(SE_STOP, SE_USAGE, szUnexpectedParameter, pszParameter, szDuplicateParameter);
        rs.pszWholeFile = pszParameter;
        return TRUE;
    }
    if (rs.flRun & (RS_JOINMASK | RS_JOINLIST))
        return showError(SE_ASK, SE_USAGE, szUnexpectedParameter, pszParameter, szDuplicateParameter);

    return appendArgument(&rs.apszPieces, &rs.cPieces, pszParameter);
}

BOOL applyOptionDefaults()
{
    // Zero can serve as the mark for "not set" because parseBufferOption never stores less than
    // 65536, not even for /B:0.
    if (rs.cbBuffer == 0 && !parseBufferOption(nullptr))
        return FALSE;
    if ((rs.flRun & RS_SPLIT) && !rs.maskSplit.pszPrefix && !parseOutputOption(nullptr))
        return FALSE;
    return TRUE;
}
