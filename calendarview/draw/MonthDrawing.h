// Drawing one month block on the screen and on paper, the legend of day
// types, the one-pixel frame and the justified group labels (rotated on the
// screen and on paper, horizontal). Texts are in code page 1251; fonts are
// made from the view's LOGFONT with its point value used as the height in
// logical units unless said otherwise.
#pragma once

#include "MonthView.h"

namespace orvane {

class CCalViewDataInfo;

// The month's per-day inputs (index 0 = day 1, 31 entries); underlines and
// job marks may be null (all zero).
struct SMonthDays {
    const int* dayTypes = nullptr;
    const int* underlines = nullptr;
    const int* jobMarks = nullptr;
};

// One month block with its top-left corner at (x, y) on a screen context.
void DrawMonth(const SMonthView* view, HDC hdc, int x, int y, const SMonthDays& days) noexcept;
// The same on a printer context in MM_HIMETRIC: its top edge at top, growing
// downwards (towards smaller y).
void PrintMonth(const SMonthView* view, HDC hdc, int x, int top, const SMonthDays& days) noexcept;

// The legend of the four day types in rows 2 to 5 of unit a below top.
void DrawLegend(int unit, CCalViewDataInfo* provider, HDC hdc, const LOGFONTA& font, int left, int top, int right,
                int bottom) noexcept;
// The swatch square of legend row k (2..5), shrunk by 5 on every side.
RECT LegendSwatch(int unit, int left, int top, int row) noexcept;

void DrawFrameRect(COLORREF color, const RECT* rect, HDC hdc) noexcept;

// A label justified over the rectangle: running upwards over its height
// (screen), horizontal over its width, or turned clockwise over its height on
// paper (MM_HIMETRIC, top above bottom). False for a null context or text.
bool DrawRotatedLabel(HDC hdc, const LOGFONTA& font, const RECT& rect, const char* text) noexcept;
bool DrawJustifiedLabel(HDC hdc, const LOGFONTA& font, const RECT& rect, const char* text) noexcept;
bool DrawRotatedPrintLabel(HDC hdc, const LOGFONTA& font, const RECT& rect, const char* text) noexcept;

}  // namespace orvane
