// SHA-256 through libcrypto's digest functions, which use the processor's
// SHA instructions where it has them. The release binary is linked
// statically, libcrypto's digest code with it: a run then maps no shared
// library at all, which is most of the start of a short job, and a run
// without sums touches none of that code.
#include "sys/sha256.h"

#include <cstdlib>
#include <openssl/sha.h>

// A Sha256 record is the library's digest context.
struct Sha256 {
    SHA256_CTX ctx;
};

Sha256 *sha256New()
{
    Sha256 *pSha = (Sha256 *)malloc(sizeof(Sha256));
    if (pSha && SHA256_Init(&pSha->ctx) != 1) {
        free(pSha);
        pSha = nullptr;
    }
    return pSha;
}

BOOL sha256Feed(Sha256 *pSha, const void *pb, ULONG cb)
{
    return SHA256_Update(&pSha->ctx, pb, cb) == 1 ? TRUE : FALSE;
}

BOOL sha256Take(Sha256 *pSha, BYTE abDigest[CB_SHA256])
{
    if (SHA256_Final(abDigest, &pSha->ctx) != 1)
        return FALSE;
    return SHA256_Init(&pSha->ctx) == 1 ? TRUE : FALSE;
}

void sha256Free(Sha256 *pSha)
{
    free(pSha);
}

void sha256ToHex(const BYTE abDigest[CB_SHA256], char achHex[CCH_SHA256_HEX + 1])
{
    static const char achDigits[] = "0123456789abcdef";
    for (ULONG i = 0; i < CB_SHA256; ++i) {
        achHex[2 * i] = achDigits[abDigest[i] >> 4];
        achHex[2 * i + 1] = achDigits[abDigest[i] & 0x0F];
    }
    achHex[CCH_SHA256_HEX] = '\0';
}

static int hexValue(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

BOOL sha256FromHex(PCSZ pchHex, BYTE abDigest[CB_SHA256])
{
    for (ULONG i = 0; i < CB_SHA256; ++i) {
        int iHigh = hexValue(pchHex[2 * i]);
        int iLow = iHigh < 0 ? -1 : hexValue(pchHex[2 * i + 1]);
        if (iLow < 0)
            return FALSE;
        abDigest[i] = (BYTE)(iHigh << 4 | iLow);
    }
    return TRUE;
}
