/*
 * Breaks a band's children into candidate row arrangements and turns one of them into rectangles.
 * BuildBandLayouts makes the list that the other functions choose from, by requested size or by
 * dock side, and PlaceBandChildren then lays out the chosen entry. Nothing is kept between calls,
 * so separators, measuring function and margin must be the same for building and placing, or the
 * rectangles no longer fit the stored width and height.
 */
#include "bands/BandLayout.h"

#include "idl/QMGUILibrary.h"

#include <algorithm>
#include <cmath>

namespace dwnd {

namespace {

// A child that refuses a mode counts as zero by zero; whatever the function left in size is
// dropped.
SIZE Measure(const BandMeasure& measure, int index, int mode, SIZE requested = SIZE{0, 0})
{
    SIZE size = requested;
    if (!measure(index, mode, size))
        return SIZE{0, 0};
    return size;
}

// A row's first child, last child and whether the last one is a trailing separator.
struct Row {
    int first, last;
    bool trailing;
};

// rowEnds must rise and hold valid child indexes. A separator alone in its row is not trailing,
// because end equals first, so it is laid out as an item separator and the row keeps at least one
// child before stop.
std::vector<Row> RowsOf(const BandLayout& layout, const std::vector<bool>& separators)
{
    std::vector<Row> rows;
    int first = 0;
    for (int end : layout.rowEnds) {
        bool trailing = end > first && separators[size_t(end)];
        rows.push_back(Row{first, end, trailing});
        first = end + 1;
    }
    return rows;
}

// The height of a row: its items and middle separators.
int RowHeight(const Row& row, const std::vector<bool>& separators, const BandMeasure& measure)
{
    int height = 0;
    int stop = row.trailing ? row.last - 1 : row.last;
    for (int i = row.first; i <= stop; ++i)
        height = std::max<int>(height, Measure(measure, i, separators[size_t(i)] ? GLM_ITEM_SEPARATOR : 0).cy);
    return height;
}

}  // namespace

// Tries k rows for k from 1 to the number of items, so separators alone give no layouts. Four
// items 20 wide with margin 2 make total 90: k = 1 gives width 90, k = 2 breaks after the second
// item at width 46, k = 3 gives 46 again and is dropped, k = 4 gives 24.
std::vector<BandLayout> BuildBandLayouts(const std::vector<bool>& separators, const BandMeasure& measure, int margin)
{
    std::vector<BandLayout> layouts;
    const int count = int(separators.size());
    if (count == 0)
        return layouts;
    std::vector<int> widths(static_cast<size_t>(count));
    int total = margin;
    int items = 0;
    for (int i = 0; i < count; ++i) {
        widths[size_t(i)] = Measure(measure, i, 0).cx;
        total += margin + widths[size_t(i)];
        items += separators[size_t(i)] ? 0 : 1;
    }
    for (int k = 1; k <= items; ++k) {
        int target = total / k;
        // Each of the k rows starts with one child; budget is how many more may join the rows
        // before the last, so that early rows don't use up the items that later rows need.
        int budget = items - k;
        BandLayout layout;
        int next = 0;
        for (int row = 1; row < k && next < count; ++row) {
            int i = next;
            int width = margin + margin + widths[size_t(i)];
            while (width < target && budget > 0 && i + 1 < count) {
                ++i;
                width += margin + widths[size_t(i)];
                --budget;
            }
            // A separator right after the break is pulled into this row at no cost to budget. It
            // becomes the trailing separator below the row instead of opening the next one.
            if (i + 1 < count && separators[size_t(i + 1)])
                ++i;
            layout.rowEnds.push_back(i);
            next = i + 1;
        }
        if (next < count)
            layout.rowEnds.push_back(count - 1);
        layout.rows = int(layout.rowEnds.size());
        int height = margin;
        for (const Row& row : RowsOf(layout, separators)) {
            int width = margin;
            int stop = row.trailing ? row.last - 1 : row.last;
            for (int i = row.first; i <= stop; ++i)
                width += margin + (separators[size_t(i)] ? Measure(measure, i, GLM_ITEM_SEPARATOR).cx : widths[size_t(i)]);
            layout.width = std::max(layout.width, width);
            height += margin + RowHeight(row, separators, measure);
            if (row.trailing)
                height += margin + Measure(measure, row.last, GLM_ROW_SEPARATOR).cy;
        }
        layout.height = height;
        bool seen = std::any_of(layouts.begin(), layouts.end(), [&](const BandLayout& l) { return l.width == layout.width; });
        if (!seen)
            layouts.push_back(std::move(layout));
    }
    return layouts;
}

size_t NearestBandLayout(const std::vector<BandLayout>& layouts, SIZE requested)
{
    size_t best = 0;
    double bestDistance = 0;
    for (size_t i = 0; i < layouts.size(); ++i) {
        double dx = double(layouts[i].width) - requested.cx, dy = double(layouts[i].height) - requested.cy;
        double distance = std::sqrt(dx * dx + dy * dy);
        if (i == 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

HRESULT BandCalcSize(const std::vector<BandLayout>& layouts, int mode, bool resizeable, SIZE frame, SIZE& size)
{
    if (layouts.empty())
        return E_FAIL;
    if (size.cx < 0)
        return E_INVALIDARG;
    switch (mode) {
    case GDS_FLOATING: {
        const BandLayout& layout = layouts[NearestBandLayout(layouts, size)];
        size = SIZE{layout.width + frame.cx, layout.height + frame.cy};
        break;
    }
    case GDS_LEFT:
    case GDS_RIGHT: {
        const BandLayout& layout = layouts.back();
        // Stretching only lengthens: a layout 100 high asked for 300 answers 300, asked for 50 it
        // stays 100.
        size = SIZE{layout.width, resizeable ? std::max<LONG>(layout.height, size.cy) : layout.height};
        break;
    }
    case GDS_TOP:
    case GDS_BOTTOM: {
        const BandLayout& layout = layouts.front();
        size = SIZE{resizeable ? std::max<LONG>(layout.width, size.cx) : layout.width, layout.height};
        break;
    }
    default: break;
    }
    return S_OK;
}

size_t BandLayoutForSide(const std::vector<BandLayout>& layouts, int side, size_t current)
{
    if (layouts.empty())
        return 0;
    if (side == GDS_TOP || side == GDS_BOTTOM)
        return 0;
    if (side == GDS_LEFT || side == GDS_RIGHT)
        return layouts.size() - 1;
    // The list may be shorter than the one current was chosen from, so the index is held to the
    // last entry.
    return std::min(current, layouts.size() - 1);
}

std::vector<BandPlacement> PlaceBandChildren(const BandLayout& layout, const std::vector<bool>& separators,
                                             const BandMeasure& measure, int side, int margin, int gripper)
{
    std::vector<BandPlacement> placements;
    bool gripperOnTop = side == GDS_LEFT || side == GDS_RIGHT;
    bool gripperOnLeft = side == GDS_TOP || side == GDS_BOTTOM;
    int y = margin + (gripperOnTop ? gripper : 0);
    for (const Row& row : RowsOf(layout, separators)) {
        int x = margin + (gripperOnLeft ? gripper : 0);
        int rowHeight = RowHeight(row, separators, measure);
        int stop = row.trailing ? row.last - 1 : row.last;
        for (int i = row.first; i <= stop; ++i) {
            bool separator = separators[size_t(i)];
            // A separator is told the row height so that it can fill it. Items keep their size and
            // are centred: one 16 high in a row of 22 starts 3 below y.
            SIZE size = separator ? Measure(measure, i, GLM_ITEM_SEPARATOR, SIZE{0, rowHeight}) : Measure(measure, i, 0);
            int top = y + (rowHeight - size.cy) / 2;
            placements.push_back(BandPlacement{i, separator ? GLM_ITEM_SEPARATOR : 0, RECT{x, top, x + size.cx, top + size.cy}});
            x += margin + size.cx;
        }
        y += margin + rowHeight;
        if (row.trailing) {
            SIZE size = Measure(measure, row.last, GLM_ROW_SEPARATOR, SIZE{layout.width, 0});
            placements.push_back(BandPlacement{row.last, GLM_ROW_SEPARATOR, RECT{0, y, size.cx, y + size.cy}});
            y += margin + size.cy;
        }
    }
    return placements;
}

}  // namespace dwnd
