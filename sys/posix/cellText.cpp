// The characters of the screen's cells: UTF-8 taken apart into characters,
// their widths in columns (wcwidth under a UTF-8 locale of this file's own,
// so that the program's locale stays as it is), the code page byte that
// stands for a character, and the halves of wide characters kept whole.
#include "sys/posix/consoleModel.h"

#include <cstring>
#include <locale.h>
#include <wchar.h>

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
