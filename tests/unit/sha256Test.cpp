// The SHA-256 of the crypto library behind the program's plain functions:
// known digests, fed whole or in uneven parts, and the hexadecimal forms.
#include "sys/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string hexOf(const BYTE *pb)
{
    char ach[CCH_SHA256_HEX + 1];
    sha256ToHex(pb, ach);
    return ach;
}

// Digests from the standard's examples.
TEST(Sha256, KnownDigestsInAnyFeeding)
{
    struct Case {
        std::string text;
        const char *pszHex;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    Sha256 *pSha = sha256New();
    ASSERT_NE(nullptr, pSha);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 10));
        BYTE ab[CB_SHA256];
        ASSERT_TRUE(sha256Feed(pSha, c.text.data(), (ULONG)c.text.size()));
        ASSERT_TRUE(sha256Take(pSha, ab));
        EXPECT_EQ(c.pszHex, hexOf(ab));
        // Taking started it anew: the same text in parts of 1, 7, 63, ... bytes.
        for (size_t i = 0, cb = 1; i < c.text.size(); i += cb, cb = cb * 9 % 4093 + 1)
            ASSERT_TRUE(sha256Feed(pSha, c.text.data() + i, (ULONG)std::min(cb, c.text.size() - i)));
        ASSERT_TRUE(sha256Take(pSha, ab));
        EXPECT_EQ(c.pszHex, hexOf(ab));
    }
    sha256Free(pSha);
}

TEST(Sha256, HexadecimalDigitsBothWays)
{
    BYTE ab[CB_SHA256];
    const std::string upper = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
    ASSERT_TRUE(sha256FromHex(upper.c_str(), ab));
    EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", hexOf(ab));
    for (size_t i : {0u, 1u, 31u, 63u}) {
        for (char ch : {'g', ' ', '\0', 'x'}) {
            std::string bad = upper;
            bad[i] = ch;
            EXPECT_FALSE(sha256FromHex(bad.c_str(), ab)) << i << " " << (int)ch;
        }
    }
}

} // namespace
