// Fuzzes the decimal reader against a plain model of its rules: underscores
// skipped anywhere, at most 31 digits taken (reading stops on the 31st), the
// value modulo 2^64 read as signed, and whether it wrapped.
#include "cmdline/splitSize.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pbData, size_t cbData)
{
    std::vector<char> text(pbData, pbData + cbData);
    text.push_back('\0');
    PCSZ pszText = text.data();

    // The model.
    uint64_t ullValue = 0;
    bool fWrapped = false;
    ULONG cDigits = 0;
    PCSZ pszStop = pszText;
    for (;; ++pszStop) {
        char ch = *pszStop;
        if (ch == '_')
            continue;
        if (ch < '0' || ch > '9')
            break;
        unsigned __int128 uWide = (unsigned __int128)ullValue * 10u + (unsigned)(ch - '0');
        fWrapped = fWrapped || uWide > UINT64_MAX;
        ullValue = (uint64_t)uWide;
        if (++cDigits == 31)
            break;
    }

    PCSZ pszGot = nullptr;
    BOOL fGotWrapped = FALSE;
    LONGLONG llGot = parseDecimal64(pszText, &pszGot, &fGotWrapped);
    if (pszGot != pszStop || (uint64_t)llGot != ullValue || (fGotWrapped != 0) != fWrapped)
        __builtin_trap();
    // Without a place for the stop position the value is the same.
    if ((uint64_t)parseDecimal64(pszText, nullptr) != ullValue)
        __builtin_trap();
    return 0;
}
