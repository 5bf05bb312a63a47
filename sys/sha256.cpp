// SHA-256 through libcrypto's EVP interface, which uses the processor's SHA
// instructions where it has them.
#include "sys/sha256.h"

#include <openssl/evp.h>

// A Sha256 record is the library's digest context.
static EVP_MD_CTX *contextOf(Sha256 *pSha)
{
    return reinterpret_cast<EVP_MD_CTX *>(pSha);
}

Sha256 *sha256New()
{
    EVP_MD_CTX *pCtx = EVP_MD_CTX_new();
    if (pCtx && EVP_DigestInit_ex(pCtx, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(pCtx);
        pCtx = nullptr;
    }
    return reinterpret_cast<Sha256 *>(pCtx);
}

BOOL sha256Feed(Sha256 *pSha, const void *pb, ULONG cb)
{
    return EVP_DigestUpdate(contextOf(pSha), pb, cb) == 1 ? TRUE : FALSE;
}

BOOL sha256Take(Sha256 *pSha, BYTE abDigest[CB_SHA256])
{
    unsigned int cbDigest = 0;
    if (EVP_DigestFinal_ex(contextOf(pSha), abDigest, &cbDigest) != 1 || cbDigest != CB_SHA256)
        return FALSE;
    return EVP_DigestInit_ex(contextOf(pSha), EVP_sha256(), nullptr) == 1 ? TRUE : FALSE;
}

void sha256Free(Sha256 *pSha)
{
    EVP_MD_CTX_free(contextOf(pSha));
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
