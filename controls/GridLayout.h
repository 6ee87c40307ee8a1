// The grid's geometry without a window: column widths from their sizes and
// units, the row-number column, cell rectangles and the hit test of a point.
#pragma once

#include "idl/QMCommonControlsLibrary.h"

#include <functional>
#include <vector>

namespace hestrum {

// No column is narrower (units: CoolGridColumnUnit), and a border drag must leave more than this.
constexpr int kMinColumnWidth = 20;
// Width of a column whose unit is not known.
constexpr int kUnknownUnitWidth = 100;

// The pixel width of a column: `available` is the client width less the
// row-number column (per cent refers to it), `pixelsPerInch` the screen's
// horizontal resolution. At least kMinColumnWidth.
int ColumnPixelWidth(int size, int unit, int available, int pixelsPerInch) noexcept;

// The size in the column's unit for a width dragged with the mouse; false
// for a unit that keeps no dragged width (or a per-cent column in no room).
bool ColumnSizeForWidth(int width, int unit, int available, int pixelsPerInch, int& size) noexcept;

// The row-number column: the wider of the "№" text and one "0" per decimal
// digit of the row count, plus 4.
int RowNumberColumnWidth(int rowCount, int numeroWidth, int zeroWidth) noexcept;

enum class GridHit { Nothing, Header, Border, RowNumber, Cell };

struct GridHitResult {
    GridHit kind = GridHit::Nothing;
    int row = -1;
    int column = -1;
};

// Where the columns and rows lie at one moment. Row heights come from the
// row cache: a height below 0 stands for a row that is not cached (it takes
// no room).
class CGridGeometry {
public:
    using RowHeight = std::function<int(int row)>;

    int headerHeight = 0;
    int rowNumberWidth = 0;
    int offset = 0;  // horizontal scroll offset in pixels
    int topRow = 0;
    int lastWholeRow = -1;  // last row shown whole at the last painting
    int rowCount = 0;
    std::vector<int> columnWidths;

    // Row-number column plus all columns.
    int ContentWidth() const noexcept;
    // The point (client coordinates) on a column border, a header, a row
    // number or a cell; rows are only ever those in 0..rowCount - 1.
    GridHitResult HitTest(int x, int y, const RowHeight& rowHeight) const;
    // The cell's rectangle; (0, 0, 1, 1) for a row that is not shown whole
    // or a column out of range.
    RECT CellRect(int row, int column, const RowHeight& rowHeight) const;

private:
    GridHitResult HitColumn(int x, int row) const noexcept;
};

}  // namespace hestrum
