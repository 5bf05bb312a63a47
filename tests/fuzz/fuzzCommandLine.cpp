// Fuzzes the reading of the command line: the input is cut at NUL bytes into
// arguments, which go through the command, option and parameter handlers as
// the main flow hands them over, stopping at the first refusal. No job is
// prepared or run. The list file option is left to its own target: it would
// open whatever file the input names.
#include "cmdline/commandLine.h"
#include "sys/runState.h"
#include "logged/memBlocks.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pbData, size_t cbData)
{
    // The first byte chooses unattended mode, which some handlers look at.
    bool fUnattended = cbData > 0 && (pbData[0] & 1);
    if (cbData > 0) {
        ++pbData;
        --cbData;
    }
    std::vector<std::vector<char>> args;
    args.push_back({'v', 'u', 'm', '\0'});
    std::vector<char> arg;
    for (size_t i = 0; i <= cbData; ++i) {
        if (i == cbData || pbData[i] == '\0') {
            arg.push_back('\0');
            args.push_back(arg);
            arg.clear();
            if (args.size() > 10050)
                break;
        } else
            arg.push_back((char)pbData[i]);
    }
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    int argc = (int)argv.size();
    argv.push_back(nullptr);

    resetRunState();
    if (fUnattended)
        rs.flRun |= RS_UNATTENDED;

    bool fAllTaken = parseCommand(argc, argv.data()) != FALSE;
    if (fAllTaken && !(rs.flRun & RS_HELP)) {
        for (int i = 2; i < argc; ++i) {
            PSZ psz = argv[i];
            BOOL fGoOn;
            if (psz[0] == '/' || psz[0] == '-') {
                if ((psz[1] & ~0x20) == 'F' || (psz[1] & ~0x20) == 'R')
                    continue; // files and the process priority stay untouched
                fGoOn = parseOption(psz);
            } else
                fGoOn = addParameter(psz);
            if (!fGoOn) {
                fAllTaken = false;
                break;
            }
        }
    }
    // Exactly one mode at most; the join mask and list never together.
    ULONG flMode = rs.flRun & RS_MODEMASK;
    if (flMode != 0 && flMode != RS_SPLIT && flMode != RS_JOIN && flMode != RS_HELP)
        __builtin_trap();
    if ((rs.flRun & RS_JOINMASK) && (rs.flRun & RS_JOINLIST))
        __builtin_trap();
    if ((rs.flRun & RS_CONFIRM) && (rs.flRun & RS_UNATTENDED))
        __builtin_trap();
    if (fAllTaken && (rs.flRun & RS_JOIN) && !(rs.flRun & RS_JOINMASK) &&
        rs.cPieces > MAX_CMDLINE_PIECES)
        __builtin_trap();

    if (rs.pszListText)
        memFree(rs.pszListText);
    if (rs.apszPieces)
        memFree(rs.apszPieces);
    return 0;
}
