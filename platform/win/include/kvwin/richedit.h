// Rich edit boxes (classes "RICHEDIT", "RichEdit20W", "RICHEDIT50W"): edit
// boxes that also give text ranges, take and give their selection as
// character ranges and set the alignment of their paragraphs (one alignment
// per box). Everything else is the edit box's.
#pragma once

#include <kvwin/windows.h>

struct CHARRANGE {
    LONG cpMin;
    LONG cpMax;  // -1: to the end
};

struct TEXTRANGEW {
    CHARRANGE chrg;
    LPWSTR lpstrText;  // room for the range and a terminating zero
};

#define EM_EXGETSEL (WM_USER + 52)
#define EM_EXSETSEL (WM_USER + 55)
#define EM_SETPARAFORMAT (WM_USER + 71)
#define EM_GETPARAFORMAT (WM_USER + 61)
#define EM_GETTEXTRANGE (WM_USER + 75)

#define PFM_ALIGNMENT 0x00000008
#define PFA_LEFT 1
#define PFA_RIGHT 2
#define PFA_CENTER 3

// The part of the paragraph format these boxes keep.
struct PARAFORMAT {
    UINT cbSize;
    DWORD dwMask;
    WORD wNumbering;
    WORD wReserved;
    LONG dxStartIndent;
    LONG dxRightIndent;
    LONG dxOffset;
    WORD wAlignment;
    short cTabCount;
    LONG rgxTabs[32];
};
