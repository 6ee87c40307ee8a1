// The page plan of the printed calendar.
#include "CalPrintPlan.h"

#include "MonthView.h"

#include <cstdlib>

namespace orvane {

namespace {

constexpr int kColumnGap = 1000;
constexpr int kRowGap = 500;

// Places `count` blocks of `size` from `start` with `gap` between them on
// pages of `page`: a block that would cross the page's end starts the next
// page. A block larger than a page gets a page of its own (clipped there).
int Place(int start, int count, int size, int gap, int page, std::vector<int>& pages, std::vector<int>& edges)
{
    int at = start;
    int current = 0;
    for (int i = 0; i < count; ++i) {
        if (at + size > page && at > 0) {
            ++current;
            at = 0;
        }
        pages.push_back(current);
        edges.push_back(at);
        at += size + gap;
    }
    return current + 1;
}

}  // namespace

bool IsRefusedPaper(int width, int height) noexcept
{
    return (width == 14800 && height == 21000) || (width == 21000 && height == 14800);
}

HRESULT MakeCalPrintPlan(int layoutIndex, int headerKind, int points, int printableWidth, int printableHeight,
                         SCalPrintPlan& plan)
{
    if (printableWidth <= 0 || printableHeight <= 0 || layoutIndex < 0 || layoutIndex > 3)
        return E_FAIL;
    SCalPrintPlan made;
    made.unit = PrintUnit(points);
    const int u = std::abs(made.unit);
    made.headerHeight = headerKind == 0 ? 4 * u : headerKind == 1 ? 2 * u : 0;
    made.vertical = layoutIndex == 1 || layoutIndex == 3;
    static const int kAcross[] = {3, 4, 4, 3};
    made.monthsAcross = kAcross[layoutIndex];
    made.monthsDown = 12 / made.monthsAcross;
    made.firstX = made.vertical ? 0 : 2 * u + 500;
    made.firstY = made.headerHeight + (made.vertical ? 6 * u : 4 * u);
    made.pagesAcross = Place(made.firstX, made.monthsAcross, 14 * u, kColumnGap, printableWidth, made.columnPage,
                             made.columnLeft);
    made.pagesDown = Place(made.firstY, made.monthsDown, 16 * u, kRowGap, printableHeight, made.rowPage, made.rowTop);
    plan = std::move(made);
    return S_OK;
}

}  // namespace orvane
