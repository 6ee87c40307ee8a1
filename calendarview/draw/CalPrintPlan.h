// The calendar year on paper: where each month column and row falls when the
// year (in 0.01 mm, u = the font's height) is cut into pages of the printable
// size without splitting a month, and how many pages that takes.
#pragma once

#include <kvcom/types.h>

#include <vector>

namespace orvane {

struct SCalPrintPlan {
    int unit = 0;           // u
    int headerHeight = 0;   // Hd
    int firstX = 0, firstY = 0;
    int monthsAcross = 0, monthsDown = 0;
    bool vertical = false;  // groups are columns: labels above the columns
    // Per month column and row: its page and its left or top edge on that page.
    std::vector<int> columnPage, columnLeft, rowPage, rowTop;
    int pagesAcross = 1, pagesDown = 1;
};

// The paper sizes the calendar refuses (A5 either way round): one page with a message.
bool IsRefusedPaper(int width, int height) noexcept;

// The plan for a layout index (0..3), header kind (0 four lines, 1 one line,
// other none), font points and printable width and height. E_FAIL, and no
// plan, when the printable area is empty or the layout unknown.
HRESULT MakeCalPrintPlan(int layoutIndex, int headerKind, int points, int printableWidth, int printableHeight,
                         SCalPrintPlan& plan);

}  // namespace orvane
