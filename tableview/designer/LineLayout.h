// The geometry of the line layout designer without windows: cell views on
// a 100000 x 100000 design grid, their screen rectangles, the column
// boundaries of the ruler (each pixel position kept with its design
// position), hit tests, the drag of a boundary, and the split and merge
// rules. Products of stored coordinates and pixel sizes are taken in 64
// bits, so stored coordinates near the int32 limit cannot overflow them.
#pragma once

#include <kvwin/windows.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavrin::designer {

inline constexpr int kDesignSize = 100000;
inline constexpr int kRulerHeight = 20;
inline constexpr int kGridLeft = 10;
inline constexpr int kGridTop = 30;
inline constexpr int kDragSlack = 4;

struct LayoutCell {
    int id = 0;
    int x = 0, y = 0, w = 0, h = 0;
};

// One column boundary: its design position and its pixel position from the
// grid's left edge.
struct Boundary {
    int design = 0;
    int pixel = 0;
};

enum class SplitSide { NewLeft, NewRight, NewTop, NewBottom };

// The grid of a control client area of cw x ch pixels.
struct GridSize {
    int width = 0;   // Wp = cw - 20
    int height = 0;  // Hp = ch - 40
    static GridSize OfClient(int cw, int ch) noexcept { return GridSize{cw - 20, ch - 40}; }
};

// value * pixels / 100000 in 64 bits, kept within int.
int ScaleToPixels(int64_t value, int pixels) noexcept;

// The screen rectangle of a cell in client coordinates.
RECT CellRect(const LayoutCell& cell, const GridSize& grid) noexcept;

// Every X and X + W of the cells, sorted and without repeats, each with its
// pixel position.
std::vector<Boundary> ComputeBoundaries(const std::vector<LayoutCell>& cells, const GridSize& grid);

// The first cell (in the given order) strictly containing the client point;
// -1 when none.
int HitTest(const std::vector<LayoutCell>& cells, const GridSize& grid, POINT client) noexcept;

// The inner boundary (1 to count - 2) within 4 pixels of the ruler point
// gx (client x - 10); 0 when none.
size_t BoundaryAt(const std::vector<Boundary>& boundaries, int gx) noexcept;

// The new design position of boundary i dragged to gx, or nothing when gx
// comes within 4 pixels of a neighbour.
std::optional<int> DraggedPosition(const std::vector<Boundary>& boundaries, size_t i, int gx) noexcept;

// Moves the boundary `from` to `to` in every cell that starts or ends on
// it; answers the cells that changed.
std::vector<LayoutCell> MoveBoundary(const std::vector<LayoutCell>& cells, int from, int to);

// The selected cell and the new cell of a split.
struct SplitResult {
    LayoutCell kept;
    LayoutCell added;
};
SplitResult Split(const LayoutCell& cell, SplitSide side) noexcept;

// A joined with its neighbour B (right, below, left, above, in that order);
// nothing when they are no such neighbours.
std::optional<LayoutCell> Merge(const LayoutCell& a, const LayoutCell& b) noexcept;

}  // namespace tavrin::designer
