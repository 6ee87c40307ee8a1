// The layout grid of one row of the table view: the vertical and horizontal
// grid lines and which cell view covers every grid cell. Columns are given in
// design units by the cell view types and stretched to the layout width; rows
// are placed from the heights the cell views require.
#pragma once

#include <kvcom/types.h>
#include <kvstorage/storage.h>


#include <cstdint>
#include <optional>
#include <vector>

namespace tavrin::model {

// What a point of a grid hits.
enum GridHit : int32_t {
    GH_NONE = 0,         // outside the grid; value -1
    GH_CELL = 1,         // value: the view cell ID of the grid cell, or -1
    GH_COLUMN_LINE = 2,  // value: index of the vertical grid line
    GH_TOP_EDGE = 3,     // value: 0
    GH_BOTTOM_EDGE = 4,  // value: index of the last row line
};

class CLineGrid {
public:
    // Empties the positions and the cell map.
    void Clear() noexcept;
    // Inserts x at its sorted place among the design and the laid-out column
    // positions unless the design positions hold it already.
    void AddColumnLine(int x);
    // Inserts y at its sorted place unless the row positions hold it already.
    void AddRowLine(int y);
    // (columns - 1) x (rows - 1) entries of -1.
    void ResetCellMap();
    // viewCellID into every grid cell left <= c < right, top <= r < bottom.
    void FillCellMap(int viewCellID, int left, int top, int right, int bottom) noexcept;

    // Stretches the design columns to `width` (0.01 mm), snapped to 2 % of
    // it; answers the last column position (0 for a grid without width).
    int PlaceColumns(int width) noexcept;
    // One unset requirement per grid cell.
    void ResetRequirements();
    // Shares a cell view's required height over the grid rows it covers in
    // every column.
    void ShareHeight(int viewCellID, int height) noexcept;
    // Row heights from the requirements; answers the last row position.
    int PlaceRows() noexcept;

    // {first column, first row, last column, last row position}; all 0 for
    // an empty grid.
    void GetBounds(RECT* out) const noexcept;
    // Grid-line indices to positions; false (out untouched) for an index the
    // grid lacks.
    bool GridToCoords(const RECT& gridRect, RECT* out) const noexcept;
    // The grid cell or line under (x, y); `value` receives what the code names.
    GridHit HitTest(int x, int y, bool withBorders, int* value) const noexcept;

    HRESULT Load(IStream* stream) noexcept;
    // E_FAIL, and nothing written, when a count or a value does not fit the
    // record's 16-bit fields.
    HRESULT Save(IStream* stream) const noexcept;
    // Whether Save can write this grid.
    bool Storable() const noexcept;

    int IndexOfColumn(int x) const noexcept;
    int IndexOfRow(int y) const noexcept;
    // Last minus first row position; 0 without rows.
    int GetHeight() const noexcept;
    // The first cell map entry, or -1 for an empty map.
    int GetFirstCell() const noexcept;

    const std::vector<int32_t>& GetColumns() const noexcept { return columns_; }
    const std::vector<int32_t>& GetDesignColumns() const noexcept { return designColumns_; }
    const std::vector<int32_t>& GetRows() const noexcept { return rows_; }
    void SetRows(std::vector<int32_t> rows) { rows_ = std::move(rows); }
    const std::vector<int32_t>& GetCellMap() const noexcept { return cellMap_; }
    // The entry of grid cell (c, r), or -1 outside the map.
    int CellAt(int c, int r) const noexcept;

    int32_t GetUndoID() const noexcept { return undoId_; }
    void SetUndoID(int32_t id) noexcept { undoId_ = id; }
    // The undo record: the view's ModelUndo (ModelUndo.h).
    friend struct ModelUndo;
    int32_t GetPendingUndoFlags() const noexcept { return pendingUndoFlags_; }
    void SetPendingUndoFlags(int32_t flags) noexcept { pendingUndoFlags_ = flags; }
    bool GetChanged() const noexcept { return changed_; }
    void SetChanged(bool changed) noexcept { changed_ = changed; }

    // Equal positions and cell map.
    bool SameRecord(const CLineGrid& other) const noexcept;

private:
    int ColumnCells() const noexcept { return columns_.size() > 1 ? int(columns_.size()) - 1 : 0; }
    int RowCells() const noexcept { return rows_.size() > 1 ? int(rows_.size()) - 1 : 0; }
    bool HasWidth() const noexcept;

    std::vector<int32_t> columns_;
    std::vector<int32_t> designColumns_;
    bool designSorted_ = true;  // designColumns_ in ascending order
    std::vector<int32_t> rows_;
    std::vector<int32_t> cellMap_;
    int32_t undoId_ = 0;
    bool changed_ = true;
    int32_t pendingUndoFlags_ = 0;
    std::vector<std::optional<int32_t>> requirements_;
};

}  // namespace tavrin::model
