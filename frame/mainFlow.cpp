// The run from the arguments to the verdict: the options that count before the
// command line is read (/U, /L), the order in which it is read, the dispatch to
// the job, and the clean-up with the final verdict.
#include "frame/mainFlow.h"

#include "cmdline/commandLine.h"
#include "cmdline/optionReports.h"
#include "cmdline/infoCommands.h"
#include "console/messages.h"
#include "sys/runState.h"
#include "splitter/fileRoles.h"
#include "splitter/jobPrepare.h"
#include "splitter/joinFiles.h"
#include "splitter/splitFile.h"
#include "sys/dosCalls.h"
#include "logged/fileOps.h"
#include "logged/memBlocks.h"
#include "sys/vioCalls.h"
#include "viewer/textViewer.h"

#include <cstdio>
#include <cstring>

static const char szLogFileName[] = "vum.log";

// A lone "-" is no option: it names standard input.
static BOOL isOption(PCSZ pszArg)
{
    return (pszArg[0] == '/' || pszArg[0] == '-') && !isStreamName(pszArg);
}

int findOptionsEnd(int argc, char **argv)
{
    for (int i = 2; i < argc; i++)
        if (std::strcmp(argv[i], "--") == 0)
            return i;
    return argc;
}

int vumMain(int argc, char **argv)
{
    ignoreWriteSignals();

    if (argc >= 2 && runInfoCommand(argv[1]))
        return (int)rs.rc;
    if (runCodeHelp(argc, argv))
        return (int)rs.rc;
    if (prepareRun(argc, argv)) {
        switch (rs.flRun & RS_MODEMASK) {
        case RS_SPLIT:
            splitFile();
            break;
        case RS_JOIN:
            joinFiles();
            break;
        case RS_HELP:
            showHelp();
            break;
        default:
            break;
        }
    }
    cleanUpRun();
    return (int)rs.rc;
}

BOOL prepareRun(int argc, char **argv)
{
    rs.hfLog = HFILE_NONE;
    rs.hfWholeFile = HFILE_NONE;

    // After a lone "--" every argument is a free parameter, whatever it
    // starts with; /U and /L count only before it.
    int iOptionsEnd = findOptionsEnd(argc, argv);
    BOOL fGoOn = preScanOption(iOptionsEnd, argv, 'U', setUnattended)
                 && preScanOption(iOptionsEnd, argv, 'L', openLogFile)
                 && parseCommand(argc, argv);
    if (fGoOn && (rs.flRun & RS_HELP)) {
        if (rs.flRun & RS_LOGHELD)
            checkFileRoles(FALSE);   // a held log has no job's files to wait for
        return TRUE;   // no further argument is looked at
    }

    for (int i = 2; fGoOn && i < argc; i++) {
        if (i == iOptionsEnd)
            continue;
        fGoOn = (i < iOptionsEnd && isOption(argv[i])) ? parseOption(argv[i])
                                                        : addParameter(argv[i]);
    }
    BOOL fInputsKnown = fGoOn;
    fGoOn = fGoOn && applyOptionDefaults() && prepareJob() && startJob();

    if (fGoOn) {
        rs.rc = NO_ERROR;
        return TRUE;
    }
    if (rs.rc == NO_ERROR)
        rs.rc = ERROR_INVALID_PARAMETER;
    // A held log is opened unless it is one of the inputs; while the command
    // line was not read to its end they are not known, and the log is left
    // as it was.
    if ((rs.flRun & RS_LOGHELD) && fInputsKnown) {
        APIRET rcRun = rs.rc;
        checkFileRoles(FALSE);
        rs.rc = rcRun;
    }
    releaseLogText(FALSE);
    return FALSE;
}

BOOL preScanOption(int argc, char **argv, char chLetter, BOOL (*pfnHandler)(PSZ))
{
    for (int i = argc - 1; i >= 2; i--) {
        PSZ pszArg = argv[i];
        if (isOption(pszArg) && (char)(pszArg[1] & ~0x20) == chLetter)
            return pfnHandler(pszArg);
    }
    return TRUE;
}

BOOL setUnattended(PSZ)
{
    rs.flRun |= RS_UNATTENDED;
    return TRUE;
}

BOOL defaultLogFileName(PCH pchName, ULONG cbName)
{
    PCSZ pszDir = nullptr;
    if (DosScanEnv("LOGFILES", &pszDir) != NO_ERROR || pszDir == nullptr) {
        snprintf(pchName, cbName, "%s", szLogFileName);
        return TRUE;
    }
    size_t cchDir = std::strlen(pszDir);
    BOOL fEndsInSeparator = cchDir > 0 && (pszDir[cchDir - 1] == '\\' || pszDir[cchDir - 1] == '/');
    size_t cchName = cchDir + (fEndsInSeparator ? 0 : 1) + std::strlen(szLogFileName);
    if (cchName >= cbName)
        return showError(SE_STOP, SE_PLAIN,
                         "the value of the environment variable LOGFILES is too long "
                         "(%u characters):\r\nthe name of the log file made from it may not "
                         "exceed %u characters",
                         (unsigned)cchDir, (unsigned)(cbName - 1));
    snprintf(pchName, cbName, "%s%s%s", pszDir, fEndsInSeparator ? "" : "/", szLogFileName);
    return TRUE;
}

// Open kind that tries an existing log for writing without emptying it:
// write-only, deny write, open an existing file and fail on a new one.
static const ULONG FOPEN_WRITE_EXISTING = (OPEN_SHARE_DENYWRITE | OPEN_ACCESS_WRITEONLY) << 16 |
                                          OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW;
static_assert(FOPEN_WRITE_EXISTING == 0x00210001, "the open kind of an existing log");

BOOL openLogFile(PSZ pszOption)
{
    static char achName[CCHMAXPATH];
    PSZ pszName = optionValue(pszOption);
    if (*pszName == '\0') {
        if (!defaultLogFileName(achName, sizeof achName))
            return FALSE;
        pszName = achName;
    }
    rs.pszLogFile = pszName;
    // A log that exists already may be one of the files the run reads: it
    // is only tried now (so that a log that cannot be written still ends the
    // run here) and is emptied once the run's files are known to be others.
    FILEID id;
    if (DosQueryFileId(pszName, &id) == NO_ERROR) {
        HFILE hf = fileOpen(pszName, FOPEN_WRITE_EXISTING, 0);
        if (hf == HFILE_NONE)
            return FALSE;
        fileClose(hf);
        rs.flRun |= RS_LOGHELD;
        return TRUE;
    }
    // A symbolic link that leads nowhere yet would make the file it names,
    // which may be one the run writes: held too, and made once the run's
    // files are known to be others.
    char achTarget[CCHMAXPATH];
    if (DosQueryLinkTarget(pszName, achTarget, sizeof achTarget) == NO_ERROR) {
        rs.flRun |= RS_LOGHELD;
        return TRUE;
    }
    rs.hfLog = fileOpen(pszName, FOPEN_CREATE, 0);
    return rs.hfLog != HFILE_NONE;
}

void cleanUpRun()
{
    releaseJob();
    if (rs.apszPassedOver != nullptr) {
        memFree(rs.apszPassedOver);
        rs.apszPassedOver = nullptr;
    }
    if ((rs.flRun & RS_JOIN) && !(rs.flRun & RS_JOINMASK)) {
        if (rs.pszListText != nullptr) {
            memFree(rs.pszListText);
            rs.pszListText = nullptr;
        }
        if (rs.apszPieces != nullptr) {
            memFree(rs.apszPieces);
            rs.apszPieces = nullptr;
        }
    }

    if (rs.flRun & RS_SCREENSET) {
        VIOMODEINFO mode = {};
        mode.cb = 8;
        if (VioGetMode(&mode, 0) == NO_ERROR) {
            mode.col = (USHORT)rs.cSavedColumns;
            mode.row = (USHORT)rs.cSavedRows;
            VioSetMode(&mode, 0);
        }
    }
    // Without a saved screen size the row is out of range and the cursor stays.
    VioSetCurPos((USHORT)(rs.cSavedRows - 1), 0, 0);

    if (!(rs.flRun & RS_JOBSTARTED))
        return;   // no verdict; the log stays open until the process ends
    BOOL fFailed = rs.rc != NO_ERROR;
    if (rs.flRun & RS_SPLIT)
        showMessage(-1, fFailed ? "Failed to split:\r\n %s\r\nin %d pieces"
                                : "%s\r\n has been successfully splitted in %d pieces",
                    rs.pszWholeFile, (int)rs.cPieces);
    else if (rs.flRun & RS_JOIN)
        showMessage(-1, fFailed ? "Failed to create:\r\n %s\r\nfrom %d pieces"
                                : "%s\r\n has been succesfully created from %d pieces",
                    rs.pszWholeFile, (int)rs.cPieces);
    if (rs.hfLog != HFILE_NONE) {
        // The verdict is written; a log that fails to close can still make
        // the exit status tell (its report goes to the console only).
        APIRET rcRun = rs.rc;
        if (!fileCloseWritten(rs.hfLog, rs.pszLogFile, FALSE) && rcRun != NO_ERROR)
            rs.rc = rcRun;
        rs.hfLog = HFILE_NONE;
    }
}
