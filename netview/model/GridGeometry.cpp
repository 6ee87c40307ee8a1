// The diagram grid's geometry and the visible-cell cache.
#include "model/GridGeometry.h"

#include <algorithm>
#include <cmath>

namespace nodrel {

// The limit test comes before the addition, so a zoom off the steps still ends exactly on the
// maximum: 190 gives 200, 75 gives 100.
int ZoomedIn(int zoom) noexcept { return zoom > kMaxZoom - kZoomStep ? kMaxZoom : zoom + kZoomStep; }
int ZoomedOut(int zoom) noexcept { return zoom < kMinZoom + kZoomStep ? kMinZoom : zoom - kZoomStep; }

int ZoomedFontHeight(int points, int dpi, int zoom) noexcept
{
    // Adding 36, half the divisor, rounds to nearest: 10 points at 96 dpi give 996 / 72 = 13
    // pixels. The zoom then truncates, so 75 per cent of 13 gives -9.
    const long long pixels = (static_cast<long long>(points) * dpi + 36) / 72;  // MulDiv rounds
    return -int(double(pixels) * (zoom / 100.0));
}

void CGridGeometry::SetSizes(int fontPixelHeight, const std::vector<std::pair<int, int>>& cells) noexcept
{
    int smallest = cells.empty() ? 0 : cells.front().second;
    for (const auto& [top, bottom] : cells)
        if (bottom - top > 0 && bottom - top < smallest)
            smallest = bottom - top;
    if (smallest <= 0)
        smallest = 100;  // no positive smallest cell: one cell over the whole box
    // With a font height of -13 and a smallest cell of 50 per cent the box is 17 * 100 / 50 = 34
    // high, 74 wide and has a margin of 17.
    m_nodeHeight = int((std::abs(fontPixelHeight) + 4) * 100.0 / smallest);
    m_nodeWidth = int(m_nodeHeight * 2.2);
    m_margin = m_nodeHeight / 2;
}

RECT CGridGeometry::BoxRect(int row, int column) const noexcept
{
    const int left = column * CellWidth() + m_margin, top = row * CellHeight() + m_margin;
    return RECT{left, top, left + m_nodeWidth, top + m_nodeHeight};
}

HitZone CGridGeometry::HitTest(int x, int y, POINT scroll, int& row, int& column) const noexcept
{
    const int X = x + scroll.x, Y = y + scroll.y;
    // Row and column are set before the zone is known, so the caller gets them even with HZ_NONE.
    row = Y / CellHeight();
    column = X / CellWidth();
    // The strips lie inside the margins. With the default sizes column 0 has its left strip at 9
    // to 24, the box at 25 to 124 and the right strip at 125 to 140.
    const int left = column * CellWidth() + m_margin - kStripWidth;
    const int right = (column + 1) * CellWidth() - m_margin + kStripWidth;
    const int top = row * CellHeight() + m_margin;
    const int bottom = (row + 1) * CellHeight() - m_margin;
    if (X < left || X >= right || Y < top || Y >= bottom)
        return HZ_NONE;
    if (X < left + kStripWidth)
        return Y < top + kStripWidth ? HZ_GROUP_TOGGLE : HZ_BEGIN_STRIP;
    if (X >= left + kStripWidth + m_nodeWidth && X < left + 2 * kStripWidth + m_nodeWidth)
        return Y >= bottom - kStripWidth ? HZ_SUCCESSOR_LIST : HZ_END_STRIP;
    return HZ_BOX;
}

RECT CGridGeometry::DragBoxRect(const JobNode& n, const JobNode& anchor, POINT grab, POINT mouse,
                                POINT scroll) const noexcept
{
    // For the anchor the cell term is zero, so `grab` acts as the pointer's offset from its box
    // corner. A node two columns right of it lands two cell widths further right.
    const int left = scroll.x + mouse.x - grab.x - (anchor.column - n.column) * CellWidth();
    const int top = scroll.y + mouse.y - grab.y - (anchor.row - n.row) * CellHeight();
    return RECT{left, top, left + m_nodeWidth, top + m_nodeHeight};
}

bool CGridGeometry::RectsTouch(const RECT& a, const RECT& b, const RECT& r) noexcept
{
    // Strict comparisons let a shared edge count as touching. A slanting link that only passes a
    // corner of r also answers true.
    if (a.right < r.left && b.right < r.left)
        return false;
    if (a.left > r.right && b.left > r.right)
        return false;
    if (a.bottom < r.top && b.bottom < r.top)
        return false;
    return !(a.top > r.bottom && b.top > r.bottom);
}

void CVisibleCellCache::Forget() noexcept
{
    m_firstRow = m_lastRow = 0;
    m_firstColumn = 0;
    // A last column below the first keeps every cell outside the range, and the emptied node table
    // makes the next Rebuild run even for an unchanged range.
    m_lastColumn = -1;
    m_nodes.clear();
    m_stacked.clear();
}

JobNode* CVisibleCellCache::NodeAt(CDiagramModel& model, int row, int column) const
{
    if (Inside(row, column) && !m_nodes.empty())
        return m_nodes[Index(row, column)];
    DiagramGraph& g = model.Graph();
    for (auto [v, end] = boost::vertices(g); v != end; ++v) {
        JobNode* node = g[*v].node;
        // The walk takes the first match in vertex order and does not compare stack indices.
        if (*v != model.Root() && node && node->visible && node->row == row && node->column == column)
            return node;
    }
    return nullptr;
}

bool CVisibleCellCache::Stacked(int row, int column) const noexcept
{
    return Inside(row, column) && !m_stacked.empty() && m_stacked[Index(row, column)];
}

}  // namespace nodrel
