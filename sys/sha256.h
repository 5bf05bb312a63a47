// SHA-256 digests, computed by the system's crypto library (libcrypto,
// loaded at the first digest), behind a few plain functions. A digest in progress is a Sha256 record;
// it belongs to one thread at a time.
#pragma once

#include "sys/os2types.h"

static const ULONG CB_SHA256 = 32;        // bytes of a digest
static const ULONG CCH_SHA256_HEX = 64;   // its hexadecimal digits

struct Sha256;

// A new digest, started; null when the library cannot give one.
Sha256 *sha256New();
// The file name of the library when it cannot be loaded (then sha256New
// gives no digest); null when it is loaded.
PCSZ sha256MissingLibrary();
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
