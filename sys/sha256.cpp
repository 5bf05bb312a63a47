// SHA-256 through libcrypto's EVP interface, which uses the processor's SHA
// instructions where it has them. The library is loaded at the first digest,
// so that a run without sums neither maps it nor pays for its start.
#include "sys/sha256.h"

#include <dlfcn.h>
#include <openssl/evp.h>

namespace {

// The library's calls, typed from its own header.
struct Crypto {
    decltype(&EVP_MD_CTX_new) pfnNew;
    decltype(&EVP_MD_CTX_free) pfnFree;
    decltype(&EVP_sha256) pfnSha256;
    decltype(&EVP_DigestInit_ex) pfnInit;
    decltype(&EVP_DigestUpdate) pfnUpdate;
    decltype(&EVP_DigestFinal_ex) pfnFinal;
};

template <typename Fn> BOOL findCall(void *hLib, const char *pszName, Fn *ppfn)
{
    *ppfn = reinterpret_cast<Fn>(dlsym(hLib, pszName));
    return *ppfn != nullptr ? TRUE : FALSE;
}

// The library of the version vum was built with, loaded once (the first
// caller waits for it); null when it cannot be loaded or lacks a call.
const Crypto *crypto()
{
    static const Crypto *const pCrypto = [] {
        static Crypto c;
        void *hLib = dlopen(VUM_LIBCRYPTO_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (!hLib)
            return (const Crypto *)nullptr;
        BOOL fFound = findCall(hLib, "EVP_MD_CTX_new", &c.pfnNew) && findCall(hLib, "EVP_MD_CTX_free", &c.pfnFree) &&
                      findCall(hLib, "EVP_sha256", &c.pfnSha256) && findCall(hLib, "EVP_DigestInit_ex", &c.pfnInit) &&
                      findCall(hLib, "EVP_DigestUpdate", &c.pfnUpdate) &&
                      findCall(hLib, "EVP_DigestFinal_ex", &c.pfnFinal);
        return fFound ? (const Crypto *)&c : (const Crypto *)nullptr;
    }();
    return pCrypto;
}

// A Sha256 record is the library's digest context.
EVP_MD_CTX *contextOf(Sha256 *pSha)
{
    return reinterpret_cast<EVP_MD_CTX *>(pSha);
}

} // namespace

Sha256 *sha256New()
{
    const Crypto *pC = crypto();
    if (!pC)
        return nullptr;
    EVP_MD_CTX *pCtx = pC->pfnNew();
    if (pCtx && pC->pfnInit(pCtx, pC->pfnSha256(), nullptr) != 1) {
        pC->pfnFree(pCtx);
        pCtx = nullptr;
    }
    return reinterpret_cast<Sha256 *>(pCtx);
}

PCSZ sha256MissingLibrary()
{
    return crypto() ? nullptr : VUM_LIBCRYPTO_SONAME;
}

// The calls below are given records that sha256New made, so the library
// is loaded.
BOOL sha256Feed(Sha256 *pSha, const void *pb, ULONG cb)
{
    return crypto()->pfnUpdate(contextOf(pSha), pb, cb) == 1 ? TRUE : FALSE;
}

BOOL sha256Take(Sha256 *pSha, BYTE abDigest[CB_SHA256])
{
    const Crypto *pC = crypto();
    unsigned int cbDigest = 0;
    if (pC->pfnFinal(contextOf(pSha), abDigest, &cbDigest) != 1 || cbDigest != CB_SHA256)
        return FALSE;
    return pC->pfnInit(contextOf(pSha), pC->pfnSha256(), nullptr) == 1 ? TRUE : FALSE;
}

void sha256Free(Sha256 *pSha)
{
    if (pSha)
        crypto()->pfnFree(contextOf(pSha));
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
