// The geometry of the box layout editor without windows: cells in per cent
// of the box, the column and row boundaries the rulers show, hit testing,
// splitting a cell and dragging a boundary. The box picture starts at
// (30, 30) of the editor's client area and is 40 pixels narrower and lower
// than it; a value p per cent lies at p * W / 100 + 30.
#pragma once

#include <vector>

namespace nodrel {

// One cell view: its ID, the data cell it shows (-1 none) and its edges in
// per cent (left, top, right, bottom).
struct BoxCell {
    int id = 0;
    int dataCell = -1;
    int x = 0, y = 0, r = 0, b = 0;
};

// A column boundary: its per-cent value with the pixel it falls on. The two
// stay paired, also when two per-cent values fall on one pixel.
struct ColumnBoundary {
    int percent;
    int pixel;  // from the box's left edge
};

enum class SplitKind { NewLeft, NewRight, NewTop, NewBottom };

class CBoxLayout {
public:
    static constexpr int kOrigin = 30;   // the box's top-left corner
    static constexpr int kMargin = 40;   // client size less the box size
    static constexpr int kRuler = 20;    // ruler depth
    static constexpr int kGrip = 4;      // how near a boundary a drag grips

    // The client size (the box is 40 pixels smaller each way).
    void SetClient(int width, int height) noexcept;
    int BoxWidth() const noexcept { return m_width; }
    int BoxHeight() const noexcept { return m_height; }
    int X(int percent) const noexcept { return percent * m_width / 100 + kOrigin; }
    int Y(int percent) const noexcept { return percent * m_height / 100 + kOrigin; }

    // Columns from every cell's left and right edge, rows from every cell's
    // top edge and 100; sorted, without duplicates.
    void Rebuild(const std::vector<BoxCell>& cells);
    const std::vector<ColumnBoundary>& Columns() const noexcept { return m_columns; }
    const std::vector<int>& Rows() const noexcept { return m_rows; }

    // The ID of the first cell whose inside holds the layout point (client
    // point less (30, 30)); -1 for none.
    int HitTest(const std::vector<BoxCell>& cells, int px, int py) const noexcept;

    // The inner column boundary within 4 pixels (exclusive) of client x: its
    // index, 0 for none. The inner row boundary near client y: its index, -1
    // for none. Every row boundary near y (for the cursor): true.
    int ColumnNear(int x) const noexcept;
    int RowNear(int y) const noexcept;
    bool AnyRowNear(int y) const noexcept;

    // Drags column boundary `index` to client x: false (nothing changed)
    // while x is not more than 4 pixels inside its neighbours. Cells whose
    // left edge was on it move their left edge, the others whose right edge
    // was on it their right edge; the boundaries are rebuilt.
    bool DragColumn(std::vector<BoxCell>& cells, int index, int x);
    // Drags row boundary `index` to client y, likewise: cells whose top was
    // on it move their top (and keep their bottom), the others whose bottom
    // was on it their bottom; tops stay at 0 or more, heights within 0..100.
    bool DragRow(std::vector<BoxCell>& cells, int index, int y);

    // The two halves of a cell: what the split cell becomes and the new cell.
    static void Split(const BoxCell& cell, SplitKind kind, BoxCell& kept, BoxCell& made) noexcept;

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<ColumnBoundary> m_columns;
    std::vector<int> m_rows;
};

}  // namespace nodrel
