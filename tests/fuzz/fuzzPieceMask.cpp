// Fuzzes the piece-name mask parser against a model of its rules (exactly one
// run of '?', no separator after its first '?'), checks the cut it makes, and
// builds names from an accepted mask into a buffer of exactly CCHMAXPATH
// bytes, so that a name written past it is caught.
#include "splitter/pieceName.h"
#include "sys/runState.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pbData, size_t cbData)
{
    resetRunState();
    rs.flRun |= RS_UNATTENDED;

    std::vector<char> text(pbData, pbData + cbData);
    text.push_back('\0');
    const std::vector<char> original = text;
    size_t cchText = strlen(text.data());

    // The model.
    size_t iFirst = 0, cRun = 0;
    int cRuns = 0;
    bool fSlashAfter = false;
    for (size_t i = 0; i < cchText; ++i) {
        if (text[i] != '?' || (i > 0 && text[i - 1] == '?'))
            continue;
        if (++cRuns == 1) {
            iFirst = i;
            while (i + cRun < cchText && text[i + cRun] == '?')
                ++cRun;
            for (size_t k = i; k < cchText; ++k)
                if (text[k] == '/' || text[k] == '\\')
                    fSlashAfter = true;
            if (fSlashAfter)
                break;
        } else
            break;
    }
    bool fAccept = cRuns == 1 && !fSlashAfter;

    PieceMask mask = {};
    BOOL fGot = parsePieceMask(text.data(), &mask);
    if ((fGot != 0) != fAccept)
        __builtin_trap();
    if (!fGot) {
        if (text != original) // a refused mask stays as it was
            __builtin_trap();
        return 0;
    }
    if (mask.pszPrefix != text.data() || text[iFirst] != '\0' ||
        mask.pszSuffix != text.data() + iFirst + cRun || mask.cDigits != cRun)
        __builtin_trap();

    // Names from the mask, also widened for the largest count.
    std::unique_ptr<char[]> pchName(new char[CCHMAXPATH]);
    static const ULONG aN[] = {1, 7, 12345, 99999};
    for (ULONG n : aN) {
        ULONG cch = makePieceName(pchName.get(), &mask, n);
        if (cch >= CCHMAXPATH || strlen(pchName.get()) != cch)
            __builtin_trap();
    }
    widenPieceDigits(&mask, 99999);
    if (mask.cDigits < 5)
        __builtin_trap();
    makePieceName(pchName.get(), &mask, 99999);
    return 0;
}
