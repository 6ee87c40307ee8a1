/*
 * Keeps the grid of one row of the table: vertical and horizontal lines, and a map telling which
 * cell view covers each grid cell. Lines are added first, then ResetCellMap sizes the map and
 * FillCellMap enters the views. PlaceColumns scales the design columns to a real width; after that
 * ResetRequirements, ShareHeight for the cell views and PlaceRows, in this order, turn text
 * heights into row positions. Hit tests and coordinate lookups read the placed lines. The stream
 * keeps the design columns, the number of row lines and the map, so a loaded grid must be placed
 * again.
 */
#include "model/LineGrid.h"

#include "model/RecordIO.h"

#include <algorithm>
#include <cmath>

namespace tavrin::model {

using common::ReadValue;
using common::WriteValue;

namespace {

constexpr uint32_t kMaxStoredCount = 0xFFFF;

}  // namespace

void CLineGrid::Clear() noexcept
{
    columns_.clear();
    designColumns_.clear();
    // An empty list counts as ordered, which lets AddColumnLine use the binary search.
    designSorted_ = true;
    rows_.clear();
    cellMap_.clear();
}

void CLineGrid::AddColumnLine(int x)
{
    // The lines added here keep the list in order, so a search halves it; a
    // list read from a file may be out of order and is searched whole.
    if (designSorted_ ? std::binary_search(designColumns_.begin(), designColumns_.end(), x)
                      : std::find(designColumns_.begin(), designColumns_.end(), x) != designColumns_.end())
        return;
    designColumns_.insert(std::upper_bound(designColumns_.begin(), designColumns_.end(), x), x);
    // Both lists get the line, because PlaceColumns pairs them by index and HasWidth demands equal
    // sizes.
    columns_.insert(std::upper_bound(columns_.begin(), columns_.end(), x), x);
}

void CLineGrid::AddRowLine(int y)
{
    if (std::find(rows_.begin(), rows_.end(), y) != rows_.end())
        return;
    rows_.insert(std::upper_bound(rows_.begin(), rows_.end(), y), y);
}

void CLineGrid::ResetCellMap()
{
    // The size and the index of every entry depend on the number of columns, so lines added after
    // this call make the map stale. -1 means that no cell view covers the grid cell.
    cellMap_.assign(size_t(ColumnCells()) * size_t(RowCells()), -1);
}

void CLineGrid::FillCellMap(int viewCellID, int left, int top, int right, int bottom) noexcept
{
    const int columns = ColumnCells();
    // Right and bottom are exclusive, and parts outside the grid are cut off. Where two views
    // overlap, the one filled later wins.
    for (int r = std::max(top, 0); r < bottom && r < RowCells(); ++r)
        for (int c = std::max(left, 0); c < right && c < columns; ++c) {
            // The map runs row by row: with 3 columns, column 1 of row 2 is entry 7. The size test
            // is needed because a loaded map brings its own count, which need not match the grid.
            const size_t at = size_t(c) + size_t(r) * size_t(columns);
            if (at < cellMap_.size())
                cellMap_[at] = viewCellID;
        }
}

bool CLineGrid::HasWidth() const noexcept
{
    // The last design line is the divisor in PlaceColumns, so 0 there counts as no width.
    return !designColumns_.empty() && designColumns_.back() != 0 && columns_.size() == designColumns_.size();
}

int CLineGrid::PlaceColumns(int width) noexcept
{
    if (!HasWidth() || width <= 0) {
        // A row without design width (no cell views) has no width at all.
        for (auto& x : columns_) {
            if (x != 0)
                changed_ = true;
            x = 0;
        }
        return 0;
    }
    const double scale = double(width) / double(designColumns_.back());
    const double step = 2.0 * double(width) / 100.0;
    for (size_t i = 0; i < columns_.size(); ++i) {
        const double snapped = step * std::floor((double(designColumns_[i]) * scale + step / 2.0) / step);
        const int32_t x = int32_t(std::trunc(snapped));
        if (x != columns_[i])
            changed_ = true;
        columns_[i] = x;
    }
    return columns_.back();
}

void CLineGrid::ResetRequirements()
{
    // An empty entry means that no view has asked for height there yet, which differs from asking
    // for 0.
    requirements_.assign(size_t(ColumnCells()) * size_t(RowCells()), std::nullopt);
}

void CLineGrid::ShareHeight(int viewCellID, int height) noexcept
{
    const int columns = ColumnCells(), rows = RowCells();
    // Without a ResetRequirements since the last PlaceRows the list is empty, and the call does
    // nothing.
    if (requirements_.size() < size_t(columns) * size_t(rows))
        return;
    for (int c = 0; c < columns; ++c) {
        // The height is divided in each column by the number of rows the view covers there: 100
        // over 3 rows asks for 33 in each.
        int covered = 0;
        for (int r = 0; r < rows; ++r)
            if (CellAt(c, r) == viewCellID)
                ++covered;
        if (covered == 0)
            continue;
        for (int r = 0; r < rows; ++r) {
            auto& requirement = requirements_[size_t(c) + size_t(r) * size_t(columns)];
            // An entry already set is kept, so the first height given for a view stands until the
            // next reset.
            if (CellAt(c, r) == viewCellID && !requirement)
                requirement = height / covered;
        }
    }
}

int CLineGrid::PlaceRows() noexcept
{
    const int columns = ColumnCells(), rows = RowCells();
    for (int r = 0; r < rows; ++r) {
        // The tallest requirement decides: 20 and 35 in one row give 35. A row in which nobody
        // asked gets height 0.
        int32_t rowHeight = 0;
        for (int c = 0; c < columns; ++c) {
            const size_t at = size_t(c) + size_t(r) * size_t(columns);
            if (at < requirements_.size() && requirements_[at])
                rowHeight = std::max(rowHeight, *requirements_[at]);
        }
        // Each line builds on the one just placed above it, so rows must go from top to bottom.
        // The first line stays where it is.
        const int32_t y = rows_[size_t(r)] + rowHeight;
        if (rows_[size_t(r) + 1] != y)
            changed_ = true;
        rows_[size_t(r) + 1] = y;
    }
    // The heights serve one placement only; ResetRequirements must run before the next
    // ShareHeight.
    requirements_.clear();
    return rows_.empty() ? 0 : rows_.back();
}

void CLineGrid::GetBounds(RECT* out) const noexcept
{
    if (!out)
        return;
    *out = RECT{columns_.empty() ? 0 : columns_.front(), rows_.empty() ? 0 : rows_.front(),
                columns_.empty() ? 0 : columns_.back(), rows_.empty() ? 0 : rows_.back()};
}

bool CLineGrid::GridToCoords(const RECT& gridRect, RECT* out) const noexcept
{
    // The rectangle holds line indices, not cell indices, so the last line is allowed. With
    // columns 0, 40, 100 and rows 0, 20, the rectangle 0, 0, 2, 1 gives 0, 0, 100, 20.
    auto inside = [](const std::vector<int32_t>& list, int index) { return index >= 0 && size_t(index) < list.size(); };
    if (!out || !inside(columns_, gridRect.left) || !inside(columns_, gridRect.right) || !inside(rows_, gridRect.top) ||
        !inside(rows_, gridRect.bottom))
        return false;
    *out = RECT{columns_[size_t(gridRect.left)], rows_[size_t(gridRect.top)], columns_[size_t(gridRect.right)],
                rows_[size_t(gridRect.bottom)]};
    return true;
}

int CLineGrid::CellAt(int c, int r) const noexcept
{
    const int columns = ColumnCells();
    if (c < 0 || r < 0 || c >= columns || r >= RowCells())
        return -1;
    const size_t at = size_t(c) + size_t(r) * size_t(columns);
    return at < cellMap_.size() ? cellMap_[at] : -1;
}

GridHit CLineGrid::HitTest(int x, int y, bool withBorders, int* value) const noexcept
{
    int ignored = 0;
    int& result = value ? *value : ignored;
    const int columns = ColumnCells(), rows = RowCells();
    int row = -1, column = -1;
    // A cell owns its top and left lines but not its bottom and right ones, so a point on a shared
    // line belongs to the lower or right cell, and one on the outermost bottom or right line hits
    // nothing.
    for (int r = 0; r < rows && row < 0; ++r)
        if (rows_[size_t(r)] <= y && y < rows_[size_t(r) + 1])
            row = r;
    for (int c = 0; c < columns && column < 0; ++c)
        if (columns_[size_t(c)] <= x && x < columns_[size_t(c) + 1])
            column = c;
    if (row < 0 || column < 0) {
        result = -1;
        return GH_NONE;
    }
    const int cell = CellAt(column, row);
    if (!withBorders) {
        result = cell;
        return GH_CELL;
    }
    // A fifth of the snapping step: width 500 gives 10 / 5 = 2. Below a width of 250 the division
    // gives 0 and no border is ever hit.
    const int tolerance = int(std::trunc(2.0 * double(columns_.back()) / 100.0)) / 5;
    // The outer edges are tested before the column lines, so they win in the corners. Lines
    // between rows are not reported.
    if (row == 0 && y < rows_[0] + tolerance) {
        result = 0;
        return GH_TOP_EDGE;
    }
    if (row == rows - 1 && y > rows_[size_t(row) + 1] - tolerance) {
        result = row + 1;
        return GH_BOTTOM_EDGE;
    }
    // A line with the same view on both sides runs through the inside of that view and is no
    // border.
    if ((column == 0 || CellAt(column - 1, row) != cell) && x < columns_[size_t(column)] + tolerance) {
        result = column;
        return GH_COLUMN_LINE;
    }
    if ((column == columns - 1 || CellAt(column + 1, row) != cell) && x > columns_[size_t(column) + 1] - tolerance) {
        result = column + 1;
        return GH_COLUMN_LINE;
    }
    result = cell;
    return GH_CELL;
}

int CLineGrid::IndexOfColumn(int x) const noexcept
{
    // Looks among the placed positions. Lines that snapped to the same place share a position, and
    // the first index is returned.
    auto it = std::find(columns_.begin(), columns_.end(), x);
    return it == columns_.end() ? -1 : int(it - columns_.begin());
}

int CLineGrid::IndexOfRow(int y) const noexcept
{
    auto it = std::find(rows_.begin(), rows_.end(), y);
    return it == rows_.end() ? -1 : int(it - rows_.begin());
}

int CLineGrid::GetHeight() const noexcept
{
    return rows_.empty() ? 0 : rows_.back() - rows_.front();
}

int CLineGrid::GetFirstCell() const noexcept
{
    return cellMap_.empty() ? -1 : cellMap_.front();
}

bool CLineGrid::SameRecord(const CLineGrid& other) const noexcept
{
    return columns_ == other.columns_ && designColumns_ == other.designColumns_ && rows_ == other.rows_ &&
           cellMap_ == other.cellMap_;
}

bool CLineGrid::Storable() const noexcept
{
    // Counts are stored in 16 bits; 65536 entries would be written as 0.
    return designColumns_.size() <= kMaxStoredCount && rows_.size() <= kMaxStoredCount &&
           cellMap_.size() <= kMaxStoredCount;
}

HRESULT CLineGrid::Save(IStream* stream) const noexcept
{
    if (!Storable())
        return E_FAIL;
    const uint8_t version = 1;
    HRESULT hr = WriteValue(stream, version);
    if (SUCCEEDED(hr))
        hr = WriteValue(stream, uint16_t(designColumns_.size()));
    if (SUCCEEDED(hr))
        hr = WritePackedList<uint16_t, int32_t>(stream, designColumns_, 0, 0xFFFF);
    // Only the number of row lines is stored, not their positions, which PlaceRows works out
    // again.
    if (SUCCEEDED(hr))
        hr = WriteValue(stream, uint16_t(rows_.size()));
    if (SUCCEEDED(hr))
        hr = WriteValue(stream, uint16_t(cellMap_.size()));
    if (SUCCEEDED(hr))
        hr = WritePackedList<uint8_t, int32_t>(stream, cellMap_, 0, 0xFF);
    return hr;
}

HRESULT CLineGrid::Load(IStream* stream) noexcept
{
    return common::Guarded([&]() -> HRESULT {
        uint16_t count = 0;
        std::vector<int32_t> list;
        HRESULT hr = ReadField<uint8_t>(stream, [](uint8_t) {});
        if (SUCCEEDED(hr))
            hr = ReadValue(stream, count);
        if (SUCCEEDED(hr))
            hr = ReadPackedList<uint16_t, int32_t>(stream, count, list);
        if (FAILED(hr))
            return hr;
        // Taken over before the rest is read, so a later failure leaves the new columns with old
        // rows or an old map.
        designColumns_ = std::move(list);
        // A stored list may be in any order, and AddColumnLine picks its search by this flag.
        designSorted_ = std::is_sorted(designColumns_.begin(), designColumns_.end());
        // Sized to match the design columns, but all 0 until PlaceColumns runs.
        columns_.assign(designColumns_.size(), 0);
        hr = ReadField<uint16_t>(stream, [&](uint16_t rows) { rows_.assign(rows, 0); });
        if (SUCCEEDED(hr))
            hr = ReadValue(stream, count);
        if (SUCCEEDED(hr))
            hr = ReadPackedList<uint8_t, int32_t>(stream, count, list);
        if (SUCCEEDED(hr))
            cellMap_ = std::move(list);
        return hr;
    });
}

}  // namespace tavrin::model
