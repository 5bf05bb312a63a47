// The characters of the screen's cells: UTF-8 taken apart into characters,
// their widths in columns (wcwidth under a UTF-8 locale of this file's own,
// so that the program's locale stays as it is), the code page byte that
// stands for a character, and the halves of wide characters kept whole.
#include "sys/posix/consoleModel.h"

#include <cstring>
#include <locale.h>
#include <wchar.h>

// Code page 437 to Unicode. The control range 0x00-0x1F and 0x7F are shown as
// the glyphs the PC display gives them.
static const uint16_t ausCp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

uint32_t cp437ToUnicode(BYTE ch)
{
    return ausCp437[ch];
}

// The replacement character, for a character of unknown width.
static const uint32_t U_REPLACEMENT = 0xFFFD;

// Length of the well-formed UTF-8 character at pb (shortest form, no
// surrogate, at most U+10FFFF) and the character in *pu; 0 when the bytes
// there do not form one.
static ULONG wellFormedLength(const BYTE *pb, ULONG cb, uint32_t *pu)
{
    if (cb == 0)
        return 0;
    BYTE b = pb[0];
    ULONG cbChar;
    uint32_t u;
    if (b >= 0xC2 && b <= 0xDF) {
        cbChar = 2;
        u = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        cbChar = 3;
        u = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        cbChar = 4;
        u = b & 0x07;
    } else
        return 0;
    if (cbChar > cb)
        return 0;
    for (ULONG i = 1; i < cbChar; i++) {
        if ((pb[i] & 0xC0) != 0x80)
            return 0;
        u = u << 6 | (pb[i] & 0x3F);
    }
    static const uint32_t aulLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (u < aulLeast[cbChar] || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF))
        return 0;
    *pu = u;
    return cbChar;
}

// TRUE when pb[0..cb) is the start of a UTF-8 character cut short (by a
// limit of the text it stood in): its lead byte and continuation bytes.
static BOOL cutShort(const BYTE *pb, ULONG cb)
{
    ULONG cbChar = pb[0] >= 0xC2 && pb[0] <= 0xDF ? 2 : pb[0] >= 0xE0 && pb[0] <= 0xEF ? 3
                 : pb[0] >= 0xF0 && pb[0] <= 0xF4 ? 4 : 0;
    if (cb >= cbChar)
        return FALSE;
    for (ULONG i = 1; i < cb; i++)
        if ((pb[i] & 0xC0) != 0x80)
            return FALSE;
    return TRUE;
}

void scanStart(CellTextScan *pscan, const BYTE *pb, ULONG cb, BOOL fUtf8)
{
    pscan->pb = pb;
    pscan->cb = cb;
    pscan->i = 0;
    pscan->fUtf8 = fUtf8;
    pscan->iRunEnd = 0;
    pscan->fRunUtf8 = FALSE;
}

// Checks the run of bytes from 0x80 up that starts at pscan->i.
static void checkRun(CellTextScan *pscan)
{
    const BYTE *pb = pscan->pb;
    ULONG iEnd = pscan->i;
    while (iEnd < pscan->cb && pb[iEnd] >= 0x80)
        iEnd++;
    BOOL fWellFormed = TRUE;
    for (ULONG i = pscan->i; i < iEnd;) {
        uint32_t u = 0;
        ULONG cbChar = wellFormedLength(pb + i, iEnd - i, &u);
        if (cbChar == 0) {
            fWellFormed = cutShort(pb + i, iEnd - i);
            break;
        }
        i += cbChar;
    }
    pscan->iRunEnd = iEnd;
    pscan->fRunUtf8 = fWellFormed;
}

ULONG scanText(CellTextScan *pscan, uint32_t *pu)
{
    if (pscan->i >= pscan->cb)
        return 0;
    const BYTE *pb = pscan->pb + pscan->i;
    *pu = SCAN_CODE_PAGE_BYTE;
    ULONG cbChar = 1;
    if (pb[0] < 0x80)
        *pu = pb[0];
    else if (pscan->fUtf8) {
        if (pscan->i >= pscan->iRunEnd)
            checkRun(pscan);
        uint32_t u = 0;
        ULONG cbWell = pscan->fRunUtf8 ? wellFormedLength(pb, pscan->iRunEnd - pscan->i, &u) : 0;
        if (cbWell > 0 && u > 0x9F) {
            *pu = u;
            cbChar = cbWell;
        }
    }
    pscan->i += cbChar;
    return cbChar;
}

// The columns of a character, as the C library counts them in a UTF-8
// locale; -1 for one it does not know as printable. Without any UTF-8
// locale on the system every character counts one column.
static int charColumns(uint32_t u)
{
    static BOOL fTried = FALSE;
    static locale_t loc = (locale_t)0;
    if (!fTried) {
        fTried = TRUE;
        loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
        if (loc == (locale_t)0)
            loc = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", (locale_t)0);
    }
    if (loc == (locale_t)0)
        return 1;
    locale_t locOld = uselocale(loc);
    int cColumns = wcwidth((wchar_t)u);
    uselocale(locOld);
    return cColumns;
}

ULONG utf8Text(uint32_t u, char *pch)
{
    if (u < 0x80) {
        pch[0] = (char)u;
        return 1;
    }
    if (u < 0x800) {
        pch[0] = (char)(0xC0 | (u >> 6));
        pch[1] = (char)(0x80 | (u & 0x3F));
        return 2;
    }
    if (u < 0x10000) {
        pch[0] = (char)(0xE0 | (u >> 12));
        pch[1] = (char)(0x80 | ((u >> 6) & 0x3F));
        pch[2] = (char)(0x80 | (u & 0x3F));
        return 3;
    }
    pch[0] = (char)(0xF0 | (u >> 18));
    pch[1] = (char)(0x80 | ((u >> 12) & 0x3F));
    pch[2] = (char)(0x80 | ((u >> 6) & 0x3F));
    pch[3] = (char)(0x80 | (u & 0x3F));
    return 4;
}

// The code page byte of the same glyph, '?' when there is none.
static BYTE standInByte(uint32_t u)
{
    if (u >= 0x20 && u < 0x7F)
        return (BYTE)u;
    for (ULONG ch = 0x80; ch <= 0xFF; ch++)
        if (cp437ToUnicode((BYTE)ch) == u)
            return (BYTE)ch;
    return '?';
}

void setByteCell(ConsoleCell *pCell, BYTE ch, BYTE bAttr)
{
    std::memset(pCell, 0, sizeof *pCell);
    pCell->ch = ch;
    pCell->bAttr = bAttr;
    pCell->fbKind = CELL_BYTE;
}

static void setCharCell(ConsoleCell *pCell, uint32_t u, BYTE fbKind)
{
    BYTE bAttr = pCell->bAttr;
    std::memset(pCell, 0, sizeof *pCell);
    pCell->bAttr = bAttr;
    pCell->ch = standInByte(u);
    pCell->fbKind = fbKind;
    pCell->cbText = (BYTE)utf8Text(u, pCell->achText);
}

ULONG scanCellChar(CellTextScan *pscan, ConsoleCell *pCell, int *pcColumns)
{
    BYTE ch = pscan->i < pscan->cb ? pscan->pb[pscan->i] : 0;
    uint32_t u = 0;
    ULONG cbTaken = scanText(pscan, &u);
    if (cbTaken == 0)
        return 0;
    if (u == SCAN_CODE_PAGE_BYTE || u < 0x80) {
        setByteCell(pCell, ch, pCell->bAttr);
        *pcColumns = 1;
        return cbTaken;
    }
    int cColumns = charColumns(u);
    if (cColumns < 0 || cColumns > 2) {
        u = U_REPLACEMENT;
        cColumns = 1;
    }
    setCharCell(pCell, u, cColumns == 2 ? CELL_WIDE : CELL_CHAR);
    *pcColumns = cColumns;
    return cbTaken;
}

void joinMark(ConsoleCell *pBase, const ConsoleCell *pMark)
{
    if (pBase->fbKind == CELL_BYTE) {
        BYTE ch = pBase->ch;
        setCharCell(pBase, cp437ToUnicode(ch), CELL_CHAR);
        pBase->ch = ch;
    }
    if (pBase->cbText + pMark->cbText > CB_CELL_TEXT)
        return;   // no room: the mark is dropped
    std::memcpy(pBase->achText + pBase->cbText, pMark->achText, pMark->cbText);
    pBase->cbText = (BYTE)(pBase->cbText + pMark->cbText);
}

void markOnBlank(ConsoleCell *pMark)
{
    ConsoleCell cellMark = *pMark;
    setCharCell(pMark, ' ', CELL_CHAR);
    joinMark(pMark, &cellMark);
}

void repairWideCells(USHORT usFirst, USHORT usLast)
{
    for (USHORT r = usFirst; r <= usLast && r < cm.cRows; r++)
        for (USHORT c = 0; c < cm.cCols; c++) {
            ConsoleCell *pCell = &cm.aCell[r][c];
            BOOL fOrphan = FALSE;
            if (pCell->fbKind == CELL_WIDE)
                fOrphan = c + 1 >= cm.cCols || cm.aCell[r][c + 1].fbKind != CELL_RIGHT;
            else if (pCell->fbKind == CELL_RIGHT)
                fOrphan = c == 0 || cm.aCell[r][c - 1].fbKind != CELL_WIDE;
            if (fOrphan)
                setByteCell(pCell, ' ', pCell->bAttr);
        }
}
