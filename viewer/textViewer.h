// The full-screen help viewer: a hint line on row 0, the text window on rows
// 1 to cRows - 2, a status line on the last row; scrolled with the cursor
// keys, left with Esc.
#pragma once

#include "sys/os2types.h"
#include "viewer/helpText.h"

// Bits of TextViewer::fbState.
enum : BYTE {
    TVS_BRIGHTBG = 0x01,  // switched to bright backgrounds: switch blinking back on
    TVS_PAINTED = 0x02,   // painted the screen: blank it when closing
};

// Scroll amounts.
enum : ULONG {
    SCROLL_LINE = 0,
    SCROLL_PAGE = 1,
    SCROLL_ALL = 2,
};

struct TextViewer {
    ULONG cColumns;
    ULONG cRows;
    HelpText text;
    BYTE fbState;
};

// The help command. On the console the viewer: TRUE when the text was shown
// and left with Esc. Elsewhere the text is written out (see writeHelpText).
BOOL showHelp();

BOOL openViewer(TextViewer *ptv);
void closeViewer(TextViewer *ptv);
BOOL queryScreenSize(TextViewer *ptv);
// Paints the screen and runs the key loop until Esc (TRUE) or until the
// keyboard can no longer be read (FALSE).
BOOL runViewer(TextViewer *ptv);
void drawHintLine(ULONG cColumns);
void drawStatusLine(const TextViewer *ptv);
// Writes cCount lines from line iLine on rows from iRow; never past the last
// line. Returns the count written.
ULONG drawLines(const TextViewer *ptv, ULONG iLine, ULONG iRow, ULONG cCount);
BOOL scrollForward(TextViewer *ptv, ULONG ulAmount);
BOOL scrollBackward(TextViewer *ptv, ULONG ulAmount);

// The arithmetic of the two moves, without the screen. Forward: FALSE when
// the view is at the end; else the lines the view moves (*pcMove), the first
// line to draw (*piFirst) and the rows to scroll and fill (*pcScroll).
BOOL planScrollForward(const TextViewer *ptv, ULONG ulAmount, ULONG *pcMove, ULONG *piFirst,
                       ULONG *pcScroll);
// Backward: FALSE at the start; else the lines the view moves back.
BOOL planScrollBackward(const TextViewer *ptv, ULONG ulAmount, ULONG *pcMove);
