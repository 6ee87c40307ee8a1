// The line layout's geometry.
#include "designer/LineLayout.h"

#include <algorithm>
#include <climits>

namespace tavrin::designer {

// Converts design positions to pixels and works out hits, drags, splits and merges on plain cell
// values, with no stored state. ScaleToPixels carries the conversion: 50000 on a grid 380 pixels
// wide gives 190, fractions cut off, and its clamp to half the int range leaves room for the
// margins CellRect adds. ComputeBoundaries makes the list that BoundaryAt searches and
// DraggedPosition reads to get a new design position, which MoveBoundary then applies to the
// cells.
int ScaleToPixels(int64_t value, int pixels) noexcept
{
    const int64_t scaled = value * int64_t(pixels) / kDesignSize;
    return int(std::clamp<int64_t>(scaled, INT_MIN / 2, INT_MAX / 2));
}

RECT CellRect(const LayoutCell& cell, const GridSize& grid) noexcept
{
    RECT r;
    r.left = ScaleToPixels(cell.x, grid.width) + kGridLeft;
    r.right = ScaleToPixels(int64_t(cell.x) + cell.w, grid.width) + kGridLeft;
    r.top = ScaleToPixels(cell.y, grid.height) + kGridTop;
    r.bottom = ScaleToPixels(int64_t(cell.y) + cell.h, grid.height) + kGridTop;
    return r;
}

std::vector<Boundary> ComputeBoundaries(const std::vector<LayoutCell>& cells, const GridSize& grid)
{
    std::vector<int64_t> designs;
    for (const LayoutCell& cell : cells) {
        designs.push_back(cell.x);
        designs.push_back(int64_t(cell.x) + cell.w);
    }
    // Repeats are dropped by design position, not by pixel: 50000 and 50100 stay two boundaries
    // although both fall on pixel 190 of a 380 pixel grid.
    std::sort(designs.begin(), designs.end());
    designs.erase(std::unique(designs.begin(), designs.end()), designs.end());
    std::vector<Boundary> boundaries;
    boundaries.reserve(designs.size());
    for (int64_t design : designs)
        boundaries.push_back(
            Boundary{int(std::clamp<int64_t>(design, INT_MIN, INT_MAX)), ScaleToPixels(design, grid.width)});
    return boundaries;
}

int HitTest(const std::vector<LayoutCell>& cells, const GridSize& grid, POINT client) noexcept
{
    const int64_t gx = client.x - kGridLeft;
    const int64_t gy = client.y - kGridTop;
    for (const LayoutCell& cell : cells) {
        const int64_t left = ScaleToPixels(cell.x, grid.width);
        const int64_t top = ScaleToPixels(cell.y, grid.height);
        // The comparisons are strict, so a point on the edge shared by two cells hits neither.
        if (left < gx && gx < left + ScaleToPixels(cell.w, grid.width) && top < gy &&
            gy < top + ScaleToPixels(cell.h, grid.height))
            return cell.id;
    }
    return -1;
}

size_t BoundaryAt(const std::vector<Boundary>& boundaries, int gx) noexcept
{
    // The loop leaves out the first and the last boundary, which frees 0 to mean no hit. A
    // boundary at 200 is hit from 197 to 203.
    for (size_t i = 1; i + 1 < boundaries.size(); ++i) {
        const int p = boundaries[i].pixel;
        if (p - kDragSlack < gx && gx < p + kDragSlack)
            return i;
    }
    return 0;
}

std::optional<int> DraggedPosition(const std::vector<Boundary>& boundaries, size_t i, int gx) noexcept
{
    if (i == 0 || i + 1 >= boundaries.size())
        return std::nullopt;
    if (!(boundaries[i - 1].pixel + kDragSlack < gx && gx < boundaries[i + 1].pixel - kDragSlack))
        return std::nullopt;
    const Boundary& last = boundaries.back();
    if (last.pixel == 0)
        return std::nullopt;
    // The last boundary sets the scale: with it at pixel 400 and design 100000, gx 250 is 62.5
    // percent and gives 62500.
    const double share = double(gx) * 100.0 / double(last.pixel);
    return int(double(last.design) * share / 100.0);
}

std::vector<LayoutCell> MoveBoundary(const std::vector<LayoutCell>& cells, int from, int to)
{
    std::vector<LayoutCell> changed;
    for (LayoutCell cell : cells) {
        // A cell that starts on the boundary keeps its far edge: x 50000, w 50000 moved to 62500
        // gets w 37500. One that ends there keeps its x and only changes its width.
        if (cell.x == from) {
            cell.w = int(int64_t(cell.w) + from - to);
            cell.x = to;
        } else if (int64_t(cell.x) + cell.w == from) {
            cell.w = int(int64_t(to) - cell.x);
        } else {
            continue;
        }
        changed.push_back(cell);
    }
    return changed;
}

SplitResult Split(const LayoutCell& cell, SplitSide side) noexcept
{
    // The half is rounded down and the remainder goes to the right or lower part, so the parts
    // cover the cell without a gap: a width of 25001 becomes 12500 and 12501. The added cell's id
    // stays 0; OnSplit uses the ID of the cell it creates.
    const int halfW = cell.w / 2, halfH = cell.h / 2;
    SplitResult r{cell, LayoutCell{}};
    switch (side) {
    case SplitSide::NewLeft:
        r.kept = {cell.id, cell.x + halfW, cell.y, cell.w - halfW, cell.h};
        r.added = {0, cell.x, cell.y, halfW, cell.h};
        break;
    case SplitSide::NewRight:
        r.kept = {cell.id, cell.x, cell.y, halfW, cell.h};
        r.added = {0, cell.x + halfW, cell.y, cell.w - halfW, cell.h};
        break;
    case SplitSide::NewTop:
        r.kept = {cell.id, cell.x, cell.y + halfH, cell.w, cell.h - halfH};
        r.added = {0, cell.x, cell.y, cell.w, halfH};
        break;
    case SplitSide::NewBottom:
        r.kept = {cell.id, cell.x, cell.y, cell.w, halfH};
        r.added = {0, cell.x, cell.y + halfH, cell.w, cell.h - halfH};
        break;
    }
    return r;
}

std::optional<LayoutCell> Merge(const LayoutCell& a, const LayoutCell& b) noexcept
{
    const int64_t ax = a.x, ay = a.y, aw = a.w, ah = a.h, bx = b.x, by = b.y, bw = b.w, bh = b.h;
    LayoutCell joined = a;
    // Neighbours must share a full edge, with equal start and size along it. The result keeps a's
    // id, and its origin moves only when b lies left or above: a at x 50000 with b 50000 wide
    // gives x 0.
    if (ax + aw == bx && ay == by && ah == bh) {
        joined.w = int(aw + bw);
    } else if (ay + ah == by && ax == bx && aw == bw) {
        joined.h = int(ah + bh);
    } else if (ax == bx + bw && ay == by && ah == bh) {
        joined.x = int(ax - bw);
        joined.w = int(aw + bw);
    } else if (ay == by + bh && ax == bx && aw == bw) {
        joined.y = int(ay - bh);
        joined.h = int(ah + bh);
    } else {
        return std::nullopt;
    }
    return joined;
}

}  // namespace tavrin::designer
