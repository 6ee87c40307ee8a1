// The box layout editor's geometry.
#include "BoxLayout.h"

#include <algorithm>
#include <cstdlib>

namespace nodrel {

// Only sets the scale. Rebuild stores column pixels computed from the width of that moment, while
// rows stay in per cent and are scaled on each use, so after a size change the columns keep their
// old pixels until Rebuild runs again.
void CBoxLayout::SetClient(int width, int height) noexcept
{
    m_width = width - kMargin;
    m_height = height - kMargin;
}

void CBoxLayout::Rebuild(const std::vector<BoxCell>& cells)
{
    m_columns.clear();
    m_rows.clear();
    // lower_bound finds the place that keeps m_columns sorted, and an equal value already there is
    // skipped, so an edge shared by two cells gives one boundary.
    const auto addColumn = [&](int percent) {
        const auto at = std::lower_bound(m_columns.begin(), m_columns.end(), percent,
                                         [](const ColumnBoundary& c, int p) { return c.percent < p; });
        if (at == m_columns.end() || at->percent != percent)
            m_columns.insert(at, ColumnBoundary{percent, percent * m_width / 100});
    };
    for (const BoxCell& cell : cells) {
        addColumn(cell.x);
        addColumn(cell.r);
        m_rows.push_back(cell.y);
    }
    // Bottom edges are not collected, so the box's lower edge is added by hand; without cells the
    // rows are just {100}.
    m_rows.push_back(100);
    std::sort(m_rows.begin(), m_rows.end());
    m_rows.erase(std::unique(m_rows.begin(), m_rows.end()), m_rows.end());
}

int CBoxLayout::HitTest(const std::vector<BoxCell>& cells, int px, int py) const noexcept
{
    for (const BoxCell& c : cells) {
        const int left = c.x * m_width / 100, top = c.y * m_height / 100;
        const int width = (c.r - c.x) * m_width / 100, height = (c.b - c.y) * m_height / 100;
        // The comparisons are strict, so a point on an edge hits nothing: with a width of 200 and
        // cells 0..50 and 50..100, px 100 lies in neither.
        if (left < px && px < left + width && top < py && py < top + height)
            return c.id;
    }
    return -1;
}

int CBoxLayout::ColumnNear(int x) const noexcept
{
    // The outer boundaries cannot be gripped, which leaves index 0 free to mean none. Writing i +
    // 1 < size() avoids an unsigned underflow on an empty list.
    for (size_t i = 1; i + 1 < m_columns.size(); ++i)
        if (std::abs(x - (m_columns[i].pixel + kOrigin)) < kGrip)
            return int(i);
    return 0;
}

int CBoxLayout::RowNear(int y) const noexcept
{
    for (size_t i = 1; i + 1 < m_rows.size(); ++i)
        if (std::abs(y - Y(m_rows[i])) < kGrip)
            return int(i);
    return -1;
}

bool CBoxLayout::AnyRowNear(int y) const noexcept
{
    return std::any_of(m_rows.begin(), m_rows.end(), [&](int p) { return std::abs(y - Y(p)) < kGrip; });
}

bool CBoxLayout::DragColumn(std::vector<BoxCell>& cells, int index, int x)
{
    if (index <= 0 || size_t(index) + 1 >= m_columns.size() || m_columns.back().pixel == 0)
        return false;
    const int d = x - kOrigin;
    if (!(m_columns[index - 1].pixel + kGrip < d && d < m_columns[index + 1].pixel - kGrip))
        return false;
    const int old = m_columns[index].percent;
    // Pixels go back to per cent relative to the last boundary, truncated: if that is 100 per cent
    // at pixel 400, d = 150 gives 37.
    const int made =
        int(double(m_columns.back().percent) * (double(d) * 100.0 / double(m_columns.back().pixel)) / 100.0);
    if (made == old)
        return false;
    for (BoxCell& c : cells) {
        if (c.x == old)
            c.x = made;
        else if (c.r == old)
            c.r = made;
    }
    Rebuild(cells);
    return true;
}

bool CBoxLayout::DragRow(std::vector<BoxCell>& cells, int index, int y)
{
    if (index <= 0 || size_t(index) + 1 >= m_rows.size() || m_height <= 0)
        return false;
    const int at = y - kOrigin;
    const int above = m_rows[index - 1] * m_height / 100, below = m_rows[index + 1] * m_height / 100;
    if (!(above + kGrip < at && at < below - kGrip))
        return false;
    const int old = m_rows[index];
    const int delta = at * 100 / m_height - old;
    if (delta == 0)
        return false;
    for (BoxCell& c : cells) {
        // With a height of 400 and the boundary at 50, y = 190 gives at = 160 and delta = -10: a
        // cell 50..100 becomes 40..100, and one 0..50 becomes 0..40.
        int top = c.y, height = c.b - c.y;
        if (c.y == old) {
            top = old + delta;
            height -= delta;
        } else if (c.b == old) {
            height += delta;
        } else {
            continue;
        }
        top = std::max(top, 0);
        height = std::clamp(height, 0, 100);
        c.y = top;
        c.b = top + height;
    }
    Rebuild(cells);
    return true;
}

// kept must not be the same object as c, because c.x and c.y are read again after kept is changed.
// Both results start as full copies, ID and data cell included. Odd extents halve downwards:
// NewLeft on 0..33 makes 0..16 and keeps 16..33.
void CBoxLayout::Split(const BoxCell& c, SplitKind kind, BoxCell& kept, BoxCell& made) noexcept
{
    const int m = (c.r - c.x) / 2, g = (c.b - c.y) / 2;
    kept = c;
    made = c;
    switch (kind) {
    case SplitKind::NewLeft:
        kept.x = c.x + m;
        made.r = c.x + m;
        break;
    case SplitKind::NewRight:
        kept.r = c.x + m;
        made.x = c.x + m;
        break;
    case SplitKind::NewTop:
        kept.y = c.y + g;
        made.b = c.y + g;
        break;
    case SplitKind::NewBottom:
        kept.b = c.y + g;
        made.y = c.y + g;
        break;
    }
}

}  // namespace nodrel
