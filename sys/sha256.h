// SHA-256 digests, computed by OpenSSL's crypto library (libcrypto),
// behind a few plain functions. A digest in progress is a Sha256 record;
// it belongs to one thread at a time.
#pragma once

#include "sys/os2types.h"

static const ULONG CB_SHA256 = 32;        // bytes of a digest
static const ULONG CCH_SHA256_HEX = 64;   // its hexadecimal digits

struct Sha256;

// A new digest, started; null when there is no memory for it.
Sha256 *sha256New();
// Adds cb bytes; FALSE when the library failed.
BOOL sha256Feed(Sha256 *pSha, const void *pb, ULONG cb);
// The digest of everything fed since the start, in abDigest; the record is
// started anew for the next. FALSE when the library failed.
BOOL sha256Take(Sha256 *pSha, BYTE abDigest[CB_SHA256]);
void sha256Free(Sha256 *pSha);

// The digest as 64 lower-case hexadecimal digits and a NUL.
void sha256ToHex(const BYTE abDigest[CB_SHA256], char achHex[CCH_SHA256_HEX + 1]);
// 64 hexadecimal digits (either case) at pchHex into abDigest; FALSE when
// one of them is none.
BOOL sha256FromHex(PCSZ pchHex, BYTE abDigest[CB_SHA256]);
