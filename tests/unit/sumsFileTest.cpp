// The lines of a sums file: written as sha256sum writes them (escapes
// included), read back with every form sha256sum writes, and refused at the
// first line that is none.
#include "splitter/sumsFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks sums file lines in both directions around one known digest: lineOf builds a line with
// sumsLine, while parse sizes its array with sumsLineRoom, runs parseSums and returns the names or
// the number of the bad line. The lines meant to be read all carry this digest, so parse compares
// the sums itself and the cases list only names.
const std::string HEX_ABC = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

std::string lineOf(PCSZ pszDir, PCSZ pszName)
{
    BYTE ab[CB_SHA256];
    EXPECT_TRUE(sha256FromHex(HEX_ABC.c_str(), ab));
    // Without a buffer sumsLine only measures; the second call must return the same length.
    ULONG cch = sumsLine(nullptr, ab, pszDir, pszName);
    // Eight guard characters follow the line; even a terminating NUL would overwrite one and fail
    // the test.
    std::string text(cch + 8, '#');
    EXPECT_EQ(cch, sumsLine(text.data(), ab, pszDir, pszName));
    EXPECT_EQ(std::string(8, '#'), text.substr(cch)) << "written past its length";
    return text.substr(0, cch);
}

TEST(SumsFile, LinesAsSha256sumWritesThem)
{
    EXPECT_EQ(HEX_ABC + "  pie00001.vum\n", lineOf("", "pie00001.vum"));
    EXPECT_EQ(HEX_ABC + "  ../out/pie1\n", lineOf("../out/", "pie1"));
    EXPECT_EQ(HEX_ABC + "  a b\tc\n", lineOf("", "a b\tc"));
    // A line feed, carriage return or backslash in the name is escaped and marked by one backslash
    // before the sum; the tab above needs neither. The directory part is escaped likewise.
    EXPECT_EQ("\\" + HEX_ABC + "  a\\nb\\rc\\\\d\n", lineOf("", "a\nb\rc\\d"));
    EXPECT_EQ("\\" + HEX_ABC + "  x\\ny/p\n", lineOf("x\ny/", "p"));
}

struct Parsed {
    bool fOk;
    std::vector<std::string> names;
    // Counted from 1, empty lines included.
    ULONG iBadLine;
};

Parsed parse(std::string text)
{
    Parsed p{false, {}, 0};
    std::vector<SumLine> lines(sumsLineRoom(text.data(), (ULONG)text.size()));
    ULONG cLines = 99;
    // The added NUL is left out of the length passed on, so a last line without a line end still
    // has a byte behind its name.
    text.push_back('\0');
    p.fOk = parseSums(text.data(), (ULONG)text.size() - 1, lines.data(), &cLines, &p.iBadLine);
    if (!p.fOk)
        return p;
    for (ULONG i = 0; i < cLines; ++i) {
        char ach[CCH_SHA256_HEX + 1];
        sha256ToHex(lines[i].abSum, ach);
        EXPECT_EQ(HEX_ABC, ach);
        p.names.push_back(lines[i].pszName);
    }
    return p;
}

TEST(SumsFile, EveryFormOfALineIsRead)
{
    const std::string H = HEX_ABC;
    std::string upper = H;
    for (char &ch : upper)
        ch = (char)toupper(ch);
    struct Case {
        const char *pszWhat;
        std::string text;
        std::vector<std::string> names;
    };
    // Two characters separate sum and name, so a third blank belongs to the name. A CR before the
    // line feed is part of the line end, but an escaped \r stays in the name.
    const std::vector<Case> cases = {
        {"text mode", H + "  a\n" + H + "  b\n", {"a", "b"}},
        {"binary mode", H + " *a\n", {"a"}},
        {"no last line end", H + "  a\n" + H + "  b", {"a", "b"}},
        {"CR LF", H + "  a\r\n" + H + "  b\r\n", {"a", "b"}},
        {"empty lines", "\n\n" + H + "  a\n\r\n\n", {"a"}},
        {"upper case digits", upper + "  a\n", {"a"}},
        {"blanks in the name", H + "   a b \n", {" a b "}},
        {"escaped name", "\\" + H + "  x\\ny\\\\z\\r\n", {"x\ny\\z\r"}},
        {"paths", H + "  ../out/p1\n" + H + "  sub/p2\n", {"../out/p1", "sub/p2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pszWhat);
        Parsed p = parse(c.text);
        ASSERT_TRUE(p.fOk) << "line " << p.iBadLine;
        EXPECT_EQ(c.names, p.names);
    }
}

TEST(SumsFile, FirstBadLineIsNamed)
{
    const std::string H = HEX_ABC;
    struct Case {
        const char *pszWhat;
        std::string text;
        ULONG iBadLine;
    };
    // A 65th digit fails because a blank must stand there. The explicit length of 6 keeps the
    // bytes after the NUL in the text.
    const std::vector<Case> cases = {
        {"cut in the sum", H + "  a\n" + H.substr(0, 40), 2},
        {"cut after the sum", H + "  a\n" + H + " ", 2},
        {"no name", H + "  \n", 1},
        {"one blank", H + " a\n", 1},
        {"tab", H + "\ta\n", 1},
        {"not hexadecimal", "g" + H.substr(1) + "  a\n", 1},
        {"a longer sum", H + "0  a\n", 1},
        {"other text", "\n\nMD5 (a) = d41d8cd98f00b204e9800998ecf8427e\n", 3},
        {"NUL in a line", H + "  a\n" + H + std::string("  b\0c\n", 6), 2},
        {"broken escape", "\\" + H + "  a\\tb\n", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pszWhat);
        Parsed p = parse(c.text);
        EXPECT_FALSE(p.fOk);
        EXPECT_EQ(c.iBadLine, p.iBadLine);
    }
}

} // namespace
