// Where the table's masters, rows and cells lie in the view's content (device
// pixels at the zoom, origin at the content's top-left), what lies under a
// point, and the keyboard neighbours of masters, rows and cells.
#include "model/TableModel.h"

#include <kvwin/windows.h>

#include <climits>

namespace tavrin {

using model::CLineView;
using model::CMasterView;
using model::SCellView;

// Each length is first scaled by the zoom in 0.01 mm, then turned into pixels of the chosen
// device: the gap of 500 at 150 % is 750, or 7.5 mm. ToDevice takes a horizontal and a vertical
// length, which is why the values go in pairs.
void CTableModel::GetMetrics(STableMetrics* out, const model::CTextMeasure* device) const noexcept
{
    if (!out)
        return;
    const model::CTextMeasure& pixels = device ? *device : measure_;
    int width = GetLayoutWidth() * zoom_ / 100;
    int gap = kMasterGap * zoom_ / 100;
    pixels.ToDevice(&width, &gap);
    int left = margins_.left * zoom_ / 100;
    int top = margins_.top * zoom_ / 100;
    pixels.ToDevice(&left, &top);
    int empty = kEmptyMasterHeight * zoom_ / 100;
    // Only a vertical length is needed here, so the horizontal one is null.
    pixels.ToDevice(nullptr, &empty);
    *out = STableMetrics{width, gap, left, top, empty};
}

namespace {

// The height that all the walks down the table must agree on. No line views at all gives the
// placeholder height, while rows that are all hidden give 0.
int BodyHeight(const CMasterView& masterView, const STableMetrics& m) noexcept
{
    if (masterView.lineViews.empty())
        return m.emptyMasterHeight;
    int height = 0;
    for (const auto& row : masterView.lineViews)
        if (row->IsVisible())
            height += row->pixelHeight;
    return height;
}

}  // namespace

// Walks down from the top margin, adding each body and gap before the wanted master. With top
// margin 40, a first body of 100 and a gap of 20, the second master starts at 160. A null out only
// asks whether the master exists.
bool CTableModel::GetMasterRect(int masterViewId, RECT* out) const noexcept
{
    STableMetrics m;
    GetMetrics(&m, nullptr);
    int y = m.topMargin;
    for (const auto& masterView : masterViews_) {
        const int height = BodyHeight(*masterView, m);
        if (masterView->masterViewId == masterViewId) {
            if (out)
                *out = RECT{m.leftMargin, y, m.leftMargin + m.lineWidth, y + height};
            return true;
        }
        y += height + m.masterGap;
    }
    return false;
}

// Masters before the wanted one are passed in one step by their body height; only the wanted one
// is walked row by row. A hidden row has no rectangle and answers false, just as an unknown one
// does.
bool CTableModel::GetLineRect(int masterViewId, int lineViewId, RECT* out) const noexcept
{
    STableMetrics m;
    GetMetrics(&m, nullptr);
    int y = m.topMargin;
    for (const auto& masterView : masterViews_) {
        if (masterView->masterViewId != masterViewId) {
            y += BodyHeight(*masterView, m) + m.masterGap;
            continue;
        }
        for (const auto& row : masterView->lineViews) {
            if (!row->IsVisible()) {
                if (row->lineViewId == lineViewId)
                    return false;
                // A hidden row takes no height, so y stays where it is.
                continue;
            }
            if (row->lineViewId == lineViewId) {
                if (out)
                    *out = RECT{m.leftMargin, y, m.leftMargin + m.lineWidth, y + row->pixelHeight};
                return true;
            }
            y += row->pixelHeight;
        }
        return false;
    }
    return false;
}

// Goes from grid units at 100 % to the zoom and then to pixels, relative to the row's top-left
// corner. CellAtPoint and HitTest go the opposite way, so a change of order or unit here has to be
// made there too.
RECT CTableModel::CellRowRect(const CLineView& row, const SCellView& cell) const noexcept
{
    RECT coords{};
    // A cell that the grid cannot place gets an empty rectangle at the origin.
    if (!row.grid.GridToCoords(cell.GetGridRect(), &coords))
        return RECT{};
    ScaleRect(&coords);
    measure_.ToDevice(&coords.left, &coords.top);
    measure_.ToDevice(&coords.right, &coords.bottom);
    return coords;
}

bool CTableModel::GetCellRect(int masterViewId, int lineViewId, int viewCellId, RECT* out) const noexcept
{
    RECT line{};
    // This also rules out cells of hidden rows, which have no line rectangle.
    if (!GetLineRect(masterViewId, lineViewId, &line))
        return false;
    const CLineView* row = FindLineViewByIDs(masterViewId, lineViewId);
    const SCellView* cell = row ? row->FindCellView(viewCellId) : nullptr;
    if (!cell)
        return false;
    const RECT r = CellRowRect(*row, *cell);
    // The cell's rectangle is relative to its row; adding the row's corner makes it content
    // pixels.
    if (out)
        *out = RECT{line.left + r.left, line.top + r.top, line.left + r.right, line.top + r.bottom};
    return true;
}

// Takes its IDs in the order cell, line, master, the reverse of GetCellRect; all three are ints,
// so the compiler does not notice a swap.
bool CTableModel::GetCellEditRect(int viewCellId, int lineViewId, int masterViewId, RECT* out) const noexcept
{
    RECT r{};
    if (!GetCellRect(masterViewId, lineViewId, viewCellId, &r))
        return false;
    // The zoom number doubles as a length: 1 mm is 100 units, and 100 x zoom / 100 is the zoom
    // itself. At 150 % the inset is 150 units, or 1.5 mm, on each side.
    int dx = zoom_, dy = zoom_;
    measure_.ToDevice(&dx, &dy);
    if (out)
        *out = RECT{r.left + dx, r.top + dy, r.right - dx + 1, r.bottom - dy + 1};
    return true;
}

// Rows are half-open: with rows at 40..60 and 60..90, y = 60 belongs to the second. The
// out-parameters are written only on a hit.
bool CTableModel::LineAtY(int y, int* masterViewId, int* lineViewId) const noexcept
{
    STableMetrics m;
    GetMetrics(&m, nullptr);
    int top = m.topMargin;
    for (const auto& masterView : masterViews_) {
        // An empty master has no row to hit, but its height still pushes the following masters
        // down.
        if (masterView->lineViews.empty())
            top += m.emptyMasterHeight;
        for (const auto& row : masterView->lineViews) {
            if (!row->IsVisible())
                continue;
            // Tops only grow, so a y above the next visible row lies in a margin, a gap or an
            // empty master, and no later row can hold it.
            if (y < top)
                return false;
            if (y < top + row->pixelHeight) {
                if (masterViewId)
                    *masterViewId = masterView->masterViewId;
                if (lineViewId)
                    *lineViewId = row->lineViewId;
                return true;
            }
            top += row->pixelHeight;
        }
        top += m.masterGap;
    }
    return false;
}

// Unlike LineAtY this also finds a master without rows, by its placeholder height. A master whose
// rows are all hidden has no height and cannot be hit.
bool CTableModel::MasterAtY(int y, int* masterViewId) const noexcept
{
    STableMetrics m;
    GetMetrics(&m, nullptr);
    int top = m.topMargin;
    for (const auto& masterView : masterViews_) {
        const int height = BodyHeight(*masterView, m);
        if (y >= top && y < top + height) {
            if (masterViewId)
                *masterViewId = masterView->masterViewId;
            return true;
        }
        top += height + m.masterGap;
    }
    return false;
}

bool CTableModel::CellAtPoint(int x, int y, int* masterViewId, int* lineViewId, int* viewCellId) const noexcept
{
    int masterId = -1, lineId = -1;
    if (!LineAtY(y, &masterId, &lineId))
        return false;
    RECT line{};
    const CLineView* row = FindLineViewByIDs(masterId, lineId);
    if (!row || !GetLineRect(masterId, lineId, &line))
        return false;
    // Undoes the zoom before the change of unit, since the grid is laid out at 100 %: 80 pixels
    // into the row at 200 % are 40. The lower bound of 1 keeps a zoom of 0 from dividing by zero.
    int gx = (x - line.left) * 100 / std::max(zoom_, 1);
    int gy = (y - line.top) * 100 / std::max(zoom_, 1);
    measure_.ToHimetric(&gx, &gy);
    int value = -1;
    // Any answer other than a cell with a real ID is a miss, and the caller's variables stay as
    // they were.
    if (row->grid.HitTest(gx, gy, false, &value) != model::GH_CELL || value == -1)
        return false;
    if (masterViewId)
        *masterViewId = masterId;
    if (lineViewId)
        *lineViewId = lineId;
    if (viewCellId)
        *viewCellId = value;
    return true;
}

// Tries the side margins first, then the grid of the row at y, then the space above, inside and
// between masters. The result is true in every case; the answer is in hit->kind. Fields that do
// not belong to the kind found are mostly left alone, so the caller should pass a fresh STableHit.
bool CTableModel::HitTest(int x, int y, STableHit* hit) const noexcept
{
    if (!hit)
        return true;
    STableMetrics m;
    GetMetrics(&m, nullptr);
    int masterId = -1, lineId = -1;
    const bool onRow = LineAtY(y, &masterId, &lineId);
    if (x < m.leftMargin || x >= m.leftMargin + m.lineWidth) {
        hit->kind = x < m.leftMargin ? TH_LEFT_MARGIN : TH_RIGHT_MARGIN;
        if (hit->kind == TH_LEFT_MARGIN)
            hit->columnLine = -1;
        // Beside a row the margin hit also names that row; beside a gap or an empty master the IDs
        // are not written.
        if (onRow) {
            hit->masterViewId = masterId;
            hit->lineViewId = lineId;
        }
        return true;
    }
    const CLineView* row = onRow ? FindLineViewByIDs(masterId, lineId) : nullptr;
    RECT line{};
    if (row && GetLineRect(masterId, lineId, &line)) {
        int gx = (x - line.left) * 100 / std::max(zoom_, 1);
        int gy = (y - line.top) * 100 / std::max(zoom_, 1);
        measure_.ToHimetric(&gx, &gy);
        int value = -1;
        const model::GridHit gridHit = row->grid.HitTest(gx, gy, true, &value);
        // When the grid finds nothing, control falls through to the tests by height below.
        if (gridHit != model::GH_NONE) {
            hit->masterViewId = masterId;
            hit->lineViewId = lineId;
            // The meaning of value depends on the kind: a cell ID, a column line or a row line.
            switch (gridHit) {
            case model::GH_CELL:
                hit->kind = TH_CELL;
                hit->viewCellId = value;
                break;
            case model::GH_COLUMN_LINE:
                hit->kind = TH_COLUMN_BORDER;
                hit->viewCellId = -1;
                hit->columnLine = value;
                break;
            case model::GH_TOP_EDGE:
            case model::GH_BOTTOM_EDGE:
                hit->kind = gridHit == model::GH_TOP_EDGE ? TH_LINE_TOP : TH_LINE_BOTTOM;
                hit->viewCellId = -1;
                hit->rowLine = value;
                break;
            default:
                break;
            }
            return true;
        }
    }
    // Position 0 stands for the place before the first master.
    if (y < m.topMargin) {
        hit->kind = TH_BETWEEN_MASTERS;
        hit->masterPosition = 0;
        return true;
    }
    int top = m.topMargin;
    const int count = int(masterViews_.size());
    for (int i = 0; i < count; ++i) {
        const CMasterView& masterView = *masterViews_[size_t(i)];
        if (masterView.lineViews.empty()) {
            if (y >= top && y < top + m.emptyMasterHeight) {
                hit->kind = TH_EMPTY_MASTER;
                hit->masterViewId = masterView.masterViewId;
                hit->lineViewId = -1;
                hit->viewCellId = -1;
                return true;
            }
        }
        const int bottom = top + BodyHeight(masterView, m);
        // The position is the number of masters above the point: with three masters, the gap after
        // the first gives 1. Below the last master there is no lower limit, so any y there gives
        // 3.
        if ((i + 1 < count && y >= bottom && y < bottom + m.masterGap) || (i + 1 == count && y >= bottom)) {
            hit->kind = TH_BETWEEN_MASTERS;
            hit->masterPosition = i + 1;
            return true;
        }
        top = bottom + m.masterGap;
    }
    // Reached when no test matched, for instance below the top margin of a table without masters;
    // kind then keeps the value it came with.
    return true;
}

namespace {

bool Backwards(int key) noexcept { return key == VK_LEFT || key == VK_UP; }
bool Forwards(int key) noexcept { return key == VK_RIGHT || key == VK_DOWN; }

}  // namespace

// Masters are stacked, so left acts as up and right as down. There is no wrapping round: past
// either end the answer is -1.
int CTableModel::NeighbourMaster(int key, int masterViewId) const noexcept
{
    const int at = IndexOfMasterViewByID(masterViewId);
    if (at < 0)
        return -1;
    if (Backwards(key))
        return at > 0 ? masterViews_[size_t(at) - 1]->masterViewId : -1;
    if (Forwards(key))
        return at + 1 < int(masterViews_.size()) ? masterViews_[size_t(at) + 1]->masterViewId : -1;
    return -1;
}

// Stays within the one master view; the way on to the next master is NeighbourMaster's. Note that
// the line ID comes before the master ID here.
int CTableModel::NeighbourLine(int lineViewId, int masterViewId, int key) const noexcept
{
    const CMasterView* masterView = FindMasterViewByID(masterViewId);
    if (!masterView || (!Backwards(key) && !Forwards(key)))
        return -1;
    const auto& rows = masterView->lineViews;
    const int count = int(rows.size());
    int from;
    if (lineViewId == -1) {
        // Without a current line the walk starts just outside the list, so the first step lands on
        // an end row: with five rows, backwards begins at index 4 and forwards at 0.
        from = Backwards(key) ? count : -1;
    } else {
        from = masterView->IndexOfLineViewByID(lineViewId);
        if (from < 0)
            return -1;
    }
    const int step = Backwards(key) ? -1 : 1;
    // Hidden rows are stepped over, so the answer is a row the user can see.
    for (int i = from + step; i >= 0 && i < count; i += step)
        if (rows[size_t(i)]->IsVisible())
            return rows[size_t(i)]->lineViewId;
    return -1;
}

// Works in two ways. With viewCellId -1 it picks the cell by which to enter the row, and x and y
// are row pixels. Otherwise it looks for the nearest cell in the key's direction, and x and y are
// offsets from the current cell's top-left corner.
int CTableModel::NeighbourCell(int masterViewId, int lineViewId, int viewCellId, int key, int x,
                                  int y) const noexcept
{
    const CLineView* row = FindLineViewByIDs(masterViewId, lineViewId);
    if (!row || row->cellViews.empty())
        return -1;
    std::vector<RECT> rects;
    // Built in the order of cellViews, so one index serves both lists below.
    for (const SCellView& cell : row->cellViews)
        rects.push_back(CellRowRect(*row, cell));
    const size_t n = rects.size();
    // Entering with VK_LEFT takes the cell reaching furthest right, with VK_RIGHT the one starting
    // furthest left; VK_UP takes the lowest and VK_DOWN the highest cell over x. Right edges of
    // 100 and 250 make VK_LEFT choose the second. On a tie the earlier cell stays.
    if (viewCellId == -1) {
        int best = -1;
        long bestValue = 0;
        for (size_t i = 0; i < n; ++i) {
            const RECT& r = rects[i];
            const int id = row->cellViews[i].GetViewCellID();
            switch (key) {
            case VK_LEFT:
                // Asking for a right edge above 0 leaves out cells with an empty rectangle. Of the
                // vertical extent only the top is compared with y.
                if (r.top <= y && r.right > 0 && (best == -1 || r.right > bestValue))
                    best = id, bestValue = r.right;
                break;
            case VK_UP:
                if (r.left <= x && x < r.right && r.bottom > 0 && (best == -1 || r.bottom > bestValue))
                    best = id, bestValue = r.bottom;
                break;
            case VK_RIGHT:
                if (r.top <= y && (best == -1 || r.left < bestValue))
                    best = id, bestValue = r.left;
                break;
            case VK_DOWN:
                if (r.left <= x && x < r.right && (best == -1 || r.top < bestValue))
                    best = id, bestValue = r.top;
                break;
            default:
                return -1;
            }
        }
        return best;
    }
    size_t current = n;
    for (size_t i = 0; i < n; ++i)
        if (row->cellViews[i].GetViewCellID() == viewCellId) {
            current = i;
            break;
        }
    if (current == n)
        return -1;
    // From an offset in the current cell to a point in the row; all distances below are measured
    // from it.
    const int X = rects[current].left + x, Y = rects[current].top + y;
    int best = -1;
    long bestDistance = LONG_MAX;
    for (size_t i = 0; i < n; ++i) {
        const RECT& r = rects[i];
        if (row->cellViews[i].GetViewCellID() == viewCellId)
            continue;
        // Stays -1 for a cell that lies in another direction or does not cross the point's row or
        // column, and such a cell is passed over below.
        long distance = -1;
        switch (key) {
        case VK_LEFT:
            // The cell must span the point's height and end at or before it. With X = 110, a cell
            // ending at 100 is 10 away and one ending at 40 is 70 away, so the first wins.
            if (r.top <= Y && Y < r.bottom && r.right <= X)
                distance = X - r.right;
            break;
        case VK_UP:
            if (r.left <= X && X < r.right && r.bottom <= Y)
                distance = Y - r.bottom;
            break;
        case VK_RIGHT:
            if (r.top <= Y && Y < r.bottom && r.left > X)
                distance = r.left - X;
            break;
        case VK_DOWN:
            if (r.left <= X && X < r.right && r.top > Y)
                distance = r.top - Y;
            break;
        default:
            return -1;
        }
        // Zero is a valid distance, for a cell that ends right at the point. The strict comparison
        // keeps the earlier cell on a tie.
        if (distance >= 0 && distance < bestDistance) {
            bestDistance = distance;
            best = row->cellViews[i].GetViewCellID();
        }
    }
    return best;
}

// Takes the front of the grid's cell map, not of cellViews, whose order may differ. The visibility
// of the row is not checked.
int CTableModel::FirstCellOfLine(int masterViewId, int lineViewId) const noexcept
{
    const CLineView* row = FindLineViewByIDs(masterViewId, lineViewId);
    if (!row || row->grid.GetCellMap().empty())
        return -1;
    return row->grid.GetCellMap().front();
}

}  // namespace tavrin
