// Fuzzes the piece list file reader: the input becomes the list file, read
// through /F:<file> in join mode. An accepted list has at least two entries,
// each a non-empty line of the file without its line end, in file order.
#include "cmdline/listFile.h"
#include "sys/runState.h"
#include "logged/memBlocks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

// These paths are made once per process and shared by all inputs: each input overwrites the same
// list file, and strOption names it.
static std::string strDir;
static std::string strListPath;
static std::string strOption;

// The file goes first, since rmdir removes only an empty directory.
static void removeListFile()
{
    unlink(strListPath.c_str());
    rmdir(strDir.c_str());
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const char *pszTmp = getenv("TMPDIR");
    std::string strTemplate = std::string(pszTmp && *pszTmp ? pszTmp : "/tmp") + "/vumfuzz.XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable buffer that ends in NUL.
    std::vector<char> dir(strTemplate.begin(), strTemplate.end());
    dir.push_back('\0');
    if (!mkdtemp(dir.data()))
        abort();
    strDir = dir.data();
    strListPath = strDir + "/list.txt";
    strOption = "/F:" + strListPath;
    atexit(removeListFile);
    return 0;
}

// The model stops at the first NUL, takes CR, LF or CR LF as one line end and drops empty lines:
// "a\r\n\nb" gives "a" and "b".
static std::vector<std::string> modelEntries(const uint8_t *pb, size_t cb)
{
    std::vector<std::string> entries;
    std::string line;
    for (size_t i = 0; i < cb && pb[i] != 0; ++i) {
        if (pb[i] == '\r' || pb[i] == '\n') {
            if (pb[i] == '\r' && i + 1 < cb && pb[i + 1] == '\n')
                ++i;
            if (!line.empty())
                entries.push_back(line);
            line.clear();
        } else
            line += (char)pb[i];
    }
    // The last line counts even without a line end.
    if (!line.empty())
        entries.push_back(line);
    return entries;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pbData, size_t cbData)
{
    FILE *f = fopen(strListPath.c_str(), "wb");
    if (!f)
        abort();
    if (cbData && fwrite(pbData, 1, cbData, f) != cbData)
        abort();
    // Closing writes out the buffered bytes before the parser opens the file by name.
    fclose(f);

    resetRunState();
    rs.flRun = RS_JOIN | RS_UNATTENDED;
    // A fresh writable copy for each input keeps strOption unchanged, whatever the parser does to
    // its argument.
    std::vector<char> option(strOption.begin(), strOption.end());
    option.push_back('\0');

    BOOL fGot = parseListOption(option.data());
    if (fGot) {
        std::vector<std::string> expect = modelEntries(pbData, cbData);
        if (!(rs.flRun & RS_JOINLIST) || rs.rc != 0 || rs.cPieces < 2 ||
            rs.cPieces != expect.size() || !rs.apszPieces || !rs.pszListText)
            __builtin_trap();
        for (ULONG i = 0; i < rs.cPieces; ++i) {
            PCH psz = rs.apszPieces[i];
            // Each entry must point into the list text itself, within the first cbData bytes. The
            // comparison runs to the entry's NUL, so a line end left in place would trap.
            if (psz < rs.pszListText || psz >= rs.pszListText + cbData || expect[i] != psz)
                __builtin_trap();
        }
    } else if (rs.rc == 0) {
        __builtin_trap(); // a refused list leaves a return code
    }
    // Both blocks are released after a refusal too, so that nothing left behind piles up over many
    // inputs.
    if (rs.pszListText)
        memFree(rs.pszListText);
    if (rs.apszPieces)
        memFree(rs.apszPieces);
    return 0;
}
