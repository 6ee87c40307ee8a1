// The diagram grid of the network view without windows: the box and cell
// sizes at a zoom, the mapping of a window point to a cell and to a zone of
// its box, the rectangles of boxes (also while dragged) and the coarse test
// of a link against a rectangle. The view owns one and feeds it the zoomed
// font's pixel height and the box layout of its first object view type.
#pragma once

#include "model/DiagramModel.h"

#include <utility>
#include <vector>

namespace nodrel {

enum HitZone : int {
    HZ_NONE = 0,            // the margin of the cell
    HZ_BOX = 1,             // the box
    HZ_BEGIN_STRIP = 2,     // the 16-pixel strip left of the box
    HZ_END_STRIP = 3,       // the 16-pixel strip right of the box
    HZ_SUCCESSOR_LIST = 4,  // the lowest 16 x 16 pixels of the right strip
    HZ_GROUP_TOGGLE = 5,    // the highest 16 x 16 pixels of the left strip
};

inline constexpr int kInitialZoom = 75;
inline constexpr int kMinZoom = 50;
inline constexpr int kMaxZoom = 200;
inline constexpr int kZoomStep = 25;
inline constexpr int kStripWidth = 16;

// The next zoom of the zoom commands: up to 200, down to 50, in steps of 25.
int ZoomedIn(int zoom) noexcept;
int ZoomedOut(int zoom) noexcept;
// The zoomed box font's height (negative: a character height in pixels) for
// a font of `points` on a screen of `dpi`.
int ZoomedFontHeight(int points, int dpi, int zoom) noexcept;

class CGridGeometry {
public:
    // Box sizes from the zoomed font's pixel height and the box layout's
    // cell views (top and bottom edges in per cent): the smallest cell is four
    // pixels taller than the text. A layout without a positive smallest cell
    // height counts as one cell over the whole box.
    void SetSizes(int fontPixelHeight, const std::vector<std::pair<int, int>>& cellTopsAndBottoms) noexcept;

    int NodeHeight() const noexcept { return m_nodeHeight; }
    int NodeWidth() const noexcept { return m_nodeWidth; }
    int Margin() const noexcept { return m_margin; }
    int CellWidth() const noexcept { return m_nodeWidth + 2 * m_margin; }
    int CellHeight() const noexcept { return m_nodeHeight + 2 * m_margin; }

    // The box of a cell, content coordinates.
    RECT BoxRect(int row, int column) const noexcept;
    // The cell and the zone under a window point with the scroll offset.
    HitZone HitTest(int x, int y, POINT scroll, int& row, int& column) const noexcept;
    // Where node n's box is drawn while a drag of `anchor` grabbed at
    // `grab` (content) is at window point `mouse`: its distance in cells
    // from the anchor kept.
    RECT DragBoxRect(const JobNode& n, const JobNode& anchor, POINT grab, POINT mouse, POINT scroll) const noexcept;
    // False when the two end rectangles both lie wholly on one side of r.
    static bool RectsTouch(const RECT& a, const RECT& b, const RECT& r) noexcept;

private:
    int m_nodeHeight = 50;
    int m_nodeWidth = 100;
    int m_margin = 25;
};

// The boxes of the visible cells in a range, for drawing and the mouse: per
// cell the node on top of its stack and whether more than one stands there.
class CVisibleCellCache {
public:
    // Forgets the range (rows 0 to 0, no column) and both tables.
    void Forget() noexcept;
    // Enters the visible nodes (the root aside) of the range, inclusive;
    // `skip` tells the nodes drawn elsewhere (a box drag's selection).
    template <class Skip>
    void Rebuild(CDiagramModel& model, int firstRow, int lastRow, int firstColumn, int lastColumn, Skip skip);
    // Inside the range the cell's entry; outside it the first visible node of
    // the vertex walk in that cell, or null.
    JobNode* NodeAt(CDiagramModel& model, int row, int column) const;
    bool Stacked(int row, int column) const noexcept;

private:
    bool Inside(int row, int column) const noexcept
    {
        return row >= m_firstRow && row <= m_lastRow && column >= m_firstColumn && column <= m_lastColumn;
    }
    size_t Index(int row, int column) const noexcept
    {
        return size_t(row - m_firstRow) * size_t(m_lastColumn - m_firstColumn + 1) + size_t(column - m_firstColumn);
    }

    int m_firstRow = 0, m_lastRow = 0, m_firstColumn = 0, m_lastColumn = -1;
    std::vector<JobNode*> m_nodes;
    std::vector<bool> m_stacked;
};

template <class Skip>
void CVisibleCellCache::Rebuild(CDiagramModel& model, int firstRow, int lastRow, int firstColumn, int lastColumn,
                                Skip skip)
{
    if (firstRow == m_firstRow && lastRow == m_lastRow && firstColumn == m_firstColumn && lastColumn == m_lastColumn &&
        !m_nodes.empty())
        return;
    m_firstRow = firstRow;
    m_lastRow = lastRow;
    m_firstColumn = firstColumn;
    m_lastColumn = lastColumn;
    const size_t cells = lastRow < firstRow || lastColumn < firstColumn
                             ? 0
                             : size_t(lastRow - firstRow + 1) * size_t(lastColumn - firstColumn + 1);
    m_nodes.assign(cells, nullptr);
    m_stacked.assign(cells, false);
    DiagramGraph& g = model.Graph();
    for (auto [v, end] = boost::vertices(g); v != end; ++v) {
        JobNode* node = g[*v].node;
        if (*v == model.Root() || !node || !node->visible || !Inside(node->row, node->column) || skip(*node))
            continue;
        const size_t at = Index(node->row, node->column);
        if (m_nodes[at])
            m_stacked[at] = true;
        if (!m_nodes[at] || node->stackIndex < m_nodes[at]->stackIndex)
            m_nodes[at] = node;
    }
}

}  // namespace nodrel
