// The grid's geometry.
#include "GridLayout.h"

#include <algorithm>
#include <cstdint>

namespace hestrum {

// Converts column sizes to pixels and back, and works out where a cell lies and what lies under a
// point. Horizontal positions start at rowNumberWidth - offset and add up columnWidths; vertical
// ones start at headerHeight and add up the caller's row heights from topRow. HitTest settles the
// row first and leaves the column to HitColumn, and CellRect walks the same sums, so the two agree
// as long as the fields and heights have not changed in between. Products are taken in 64 bits
// before dividing: 33 per cent of 200 gives 66.
int ColumnPixelWidth(int size, int unit, int available, int pixelsPerInch) noexcept
{
    int64_t width = kUnknownUnitWidth;
    switch (unit) {
    case CGCU_PIXELS:
        width = size;
        break;
    case CGCU_PERCENT:
        width = int64_t(std::max(available, 0)) * size / 100;
        break;
    case CGCU_HUNDREDTHMM:
        width = int64_t(pixelsPerInch) * size / 2540;
        break;
    }
    // The lower limit also catches zero and negative sizes: 5 per cent of 200 is 10 and becomes
    // 20.
    return int(std::clamp<int64_t>(width, kMinColumnWidth, INT32_MAX));
}

bool ColumnSizeForWidth(int width, int unit, int available, int pixelsPerInch, int& size) noexcept
{
    switch (unit) {
    case CGCU_PIXELS:
        size = width;
        return true;
    case CGCU_PERCENT:
        if (available <= 0)
            return false;
        // The division rounds down, so a width may come back smaller: 100 of 300 is kept as 33,
        // which gives 99 pixels.
        size = int(int64_t(width) * 100 / available);
        return true;
    case CGCU_HUNDREDTHMM:
        if (pixelsPerInch <= 0)
            return false;
        size = int(int64_t(width) * 2540 / pixelsPerInch);
        return true;
    }
    return false;
}

int RowNumberColumnWidth(int rowCount, int numeroWidth, int zeroWidth) noexcept
{
    int digits = 1;
    // A count of 1000 is divided three times and gives four digits; zero and negative counts keep
    // one.
    for (int rest = std::max(rowCount, 0); rest >= 10; rest /= 10)
        ++digits;
    return std::max(numeroWidth, digits * zeroWidth) + 4;
}

int CGridGeometry::ContentWidth() const noexcept
{
    int width = rowNumberWidth;
    for (int w : columnWidths)
        width += w;
    return width;
}

GridHitResult CGridGeometry::HitColumn(int x, int row) const noexcept
{
    int right = rowNumberWidth - offset;
    if (x < right || columnWidths.empty())
        return {};
    for (int column = 0; column < int(columnWidths.size()); ++column) {
        right += columnWidths[column];
        // The border is tested before the cell and reaches into both neighbours: with an edge at
        // 100 it takes x from 98 to 101 and names the column on the left.
        if (right - 2 <= x && x <= right + 1)
            return {GridHit::Border, row, column};
        if (x < right)
            return {row < 0 ? GridHit::Header : GridHit::Cell, row, column};
    }
    return {};
}

GridHitResult CGridGeometry::HitTest(int x, int y, const RowHeight& rowHeight) const
{
    if (y < headerHeight)
        return HitColumn(x, -1);
    int bottom = headerHeight;
    int row = std::max(topRow, 0);
    for (; row < rowCount; ++row) {
        // A row that is not cached adds nothing, so bottom cannot pass y there and such a row is
        // never hit.
        bottom += std::max(rowHeight(row), 0);
        if (bottom > y)
            break;
    }
    if (row >= rowCount)
        return {};
    if (x < rowNumberWidth - offset)
        return {GridHit::RowNumber, row, -1};
    return HitColumn(x, row);
}

RECT CGridGeometry::CellRect(int row, int column, const RowHeight& rowHeight) const
{
    if (row < topRow || row > lastWholeRow || row >= rowCount || column < 0 || column >= int(columnWidths.size()))
        return RECT{0, 0, 1, 1};
    int top = headerHeight;
    for (int r = std::max(topRow, 0); r < row; ++r)
        top += std::max(rowHeight(r), 0);
    int left = rowNumberWidth - offset;
    for (int c = 0; c < column; ++c)
        left += columnWidths[c];
    return RECT{left, top, left + columnWidths[column], top + std::max(rowHeight(row), 0)};
}

}  // namespace hestrum
