// The line layout's geometry: boundaries, hit tests, the drag of a
// boundary, and the split and merge rules as tables of cases.
#include <gtest/gtest.h>

#include "designer/LineLayout.h"

#include <climits>

namespace tavrin::designer {

// Compared and printed by the tests (found by argument lookup).
inline bool operator==(const LayoutCell& a, const LayoutCell& b)
{
    // The id counts as well as the geometry, so comparing whole cells also checks which cell kept
    // its identity after a move, split or merge.
    return a.id == b.id && a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

inline std::ostream& operator<<(std::ostream& out, const LayoutCell& c)
{
    // Same order as the brace initialisers in the tests, so a printed cell can be read directly
    // against the expected one.
    return out << "{" << c.id << ": " << c.x << ", " << c.y << ", " << c.w << ", " << c.h << "}";
}

}  // namespace tavrin::designer

namespace tavrin::designer::test {
namespace {

// The client area loses 20 pixels in width and 40 in height to margins. Cells are stored in design
// units, 100000 across the grid, so here one pixel is 500 units.
const GridSize kGrid = GridSize::OfClient(220, 240);  // 200 x 200 pixels

// BoundaryAt answers an index, with 0 meaning none. That is unambiguous because index 0 is the
// grid's left edge, which cannot be dragged. The sweep runs past both ends of the grid to show
// that the right edge is refused too.
TEST(LineLayout, OneCellOverTheGridHasTwoBoundariesAndNoneToDrag)
{
    const std::vector<Boundary> b = ComputeBoundaries({{1, 0, 0, 100000, 100000}}, kGrid);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].pixel, 0);
    EXPECT_EQ(b[1].pixel, 200);
    for (int gx = -10; gx < 220; ++gx)
        EXPECT_EQ(BoundaryAt(b, gx), 0u) << gx;
}

TEST(LineLayout, DraggingTheMiddleBoundaryMovesBothCells)
{
    const std::vector<LayoutCell> cells = {{1, 0, 0, 50000, 100000}, {2, 50000, 0, 50000, 100000}};
    const std::vector<Boundary> b = ComputeBoundaries(cells, kGrid);
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[1].pixel, 100);
    // Mouse positions are in client coordinates and boundaries in grid pixels, hence the
    // subtraction of kGridLeft, which is 10. Client 110 is grid pixel 100, the middle; client 160
    // is pixel 150, and 150 * 500 gives 75000.
    const size_t dragged = BoundaryAt(b, 110 - kGridLeft);
    ASSERT_EQ(dragged, 1u);
    const std::optional<int> to = DraggedPosition(b, dragged, 160 - kGridLeft);
    ASSERT_TRUE(to);
    EXPECT_EQ(*to, 75000);
    // The boundary is named by its design position, not its pixel, so cells are matched exactly.
    // The left cell grows to 75000 and the right one shrinks to 25000, its right edge staying at
    // 100000.
    const std::vector<LayoutCell> moved = MoveBoundary(cells, b[dragged].design, *to);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0], (LayoutCell{1, 0, 0, 75000, 100000}));
    EXPECT_EQ(moved[1], (LayoutCell{2, 75000, 0, 25000, 100000}));
    // Within 4 pixels of a neighbour the move is ignored.
    EXPECT_FALSE(DraggedPosition(b, dragged, 196));
    EXPECT_FALSE(DraggedPosition(b, dragged, 4));
    EXPECT_TRUE(DraggedPosition(b, dragged, 195));
}

TEST(LineLayout, TwoDesignBoundariesOnOnePixelKeepTheirOwnPixels)
{
    // 50000 and 50100 fall on pixel 100 of a 200-pixel grid: the boundary
    // found at that pixel is one whose design position is there.
    const std::vector<LayoutCell> cells = {
        {1, 0, 0, 50000, 50000}, {2, 50000, 0, 50000, 50000}, {3, 0, 50000, 50100, 50000},
        {4, 50100, 50000, 49900, 50000}};
    const std::vector<Boundary> b = ComputeBoundaries(cells, kGrid);
    ASSERT_EQ(b.size(), 4u);
    for (const Boundary& boundary : b)
        EXPECT_EQ(boundary.pixel, ScaleToPixels(boundary.design, 200));
    // b[2] is the boundary at 50100, shared by cells 3 and 4. Cells 1 and 2 meet at 50000 and are
    // not in the result, which holds just the changed cells.
    const std::vector<LayoutCell> moved = MoveBoundary(cells, b[2].design, 60000);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0].id, 3);
    EXPECT_EQ(moved[1].id, 4);
}

// The answer is the cell's id, or -1 for none. In client coordinates the grid's corner is at (10,
// 30), so cell 1 spans x from 10 to 110. Edges belong to no cell, and a point on the shared
// boundary selects neither neighbour.
TEST(LineLayout, HitTestIsStrictAndTakesTheFirstCell)
{
    const std::vector<LayoutCell> cells = {{1, 0, 0, 50000, 100000}, {2, 50000, 0, 50000, 100000}};
    struct Case {
        POINT at;
        int hit;
    } cases[] = {
        {{50, 100}, 1}, {{150, 100}, 2}, {{110, 100}, -1},  // on the boundary
        {{10, 100}, -1},                                   // on the left edge
        {{50, 30}, -1},                                    // on the top edge
        {{50, 25}, -1},                                    // above the grid
    };
    for (const Case& c : cases)
        EXPECT_EQ(HitTest(cells, kGrid, c.at), c.hit) << c.at.x << "," << c.at.y;
}

// Position plus size here exceeds the range of int, so the far edge has to be computed without
// wrapping. A wrapped sum would put the right edge left of the left one, or boundaries out of
// order.
TEST(LineLayout, StoredCoordinatesNearTheLimitDoNotOverflow)
{
    const LayoutCell huge{7, INT_MAX - 10, INT_MAX - 10, INT_MAX - 10, INT_MAX - 10};
    const RECT r = CellRect(huge, kGrid);
    EXPECT_GT(r.left, 0);
    EXPECT_GE(r.right, r.left);
    EXPECT_GT(r.top, 0);
    const std::vector<Boundary> b = ComputeBoundaries({huge, {1, 0, 0, 100000, 100000}}, kGrid);
    for (size_t i = 1; i < b.size(); ++i)
        EXPECT_GE(b[i].pixel, b[i - 1].pixel);
    // The huge cell is first in the list but does not cover the point, so the search must go on to
    // cell 1.
    EXPECT_EQ(HitTest({huge, {1, 0, 0, 100000, 100000}}, kGrid, POINT{50, 100}), 1);
}

// An odd size cannot be halved evenly: the left or top part gets the rounded-down half and the
// other the rest, 30001 becoming 15000 and 15001, so nothing is lost. The original id stays with
// the kept part and the added one has id 0.
TEST(LineLayout, SplitsGiveTheHalves)
{
    const LayoutCell cell{5, 1000, 2000, 30001, 40001};
    struct Case {
        SplitSide side;
        LayoutCell kept, added;
    } cases[] = {
        {SplitSide::NewLeft, {5, 16000, 2000, 15001, 40001}, {0, 1000, 2000, 15000, 40001}},
        {SplitSide::NewRight, {5, 1000, 2000, 15000, 40001}, {0, 16000, 2000, 15001, 40001}},
        {SplitSide::NewTop, {5, 1000, 22000, 30001, 20001}, {0, 1000, 2000, 30001, 20000}},
        {SplitSide::NewBottom, {5, 1000, 2000, 30001, 20000}, {0, 1000, 22000, 30001, 20001}},
    };
    for (const Case& c : cases) {
        const SplitResult r = Split(cell, c.side);
        EXPECT_EQ(r.kept, c.kept) << int(c.side);
        EXPECT_EQ(r.added, c.added) << int(c.side);
    }
    // A width of 1 splits into 0 and 1. Split does not refuse this, so a caller that wants no
    // empty cell has to check the sizes itself.
    const SplitResult narrow = Split(LayoutCell{1, 10, 0, 1, 100}, SplitSide::NewLeft);
    EXPECT_EQ(narrow.added.w, 0);
    EXPECT_EQ(narrow.kept.w, 1);
}

// The result keeps the id of the first cell whichever side the second is on, and takes the smaller
// coordinate: for "left", x becomes 20 and the width 50 + 30 = 80. The touching sides must be
// equally long and without a gap.
TEST(LineLayout, MergeJoinsOnlyMatchingNeighbours)
{
    struct Case {
        const char* name;
        LayoutCell a, b;
        std::optional<LayoutCell> joined;
    } cases[] = {
        {"right", {1, 0, 0, 50, 100}, {2, 50, 0, 30, 100}, LayoutCell{1, 0, 0, 80, 100}},
        {"below", {1, 0, 0, 50, 100}, {2, 0, 100, 50, 40}, LayoutCell{1, 0, 0, 50, 140}},
        {"left", {1, 50, 0, 50, 100}, {2, 20, 0, 30, 100}, LayoutCell{1, 20, 0, 80, 100}},
        {"above", {1, 0, 100, 50, 100}, {2, 0, 60, 50, 40}, LayoutCell{1, 0, 60, 50, 140}},
        {"different heights", {1, 0, 0, 50, 100}, {2, 50, 0, 30, 90}, std::nullopt},
        {"apart", {1, 0, 0, 50, 100}, {2, 60, 0, 30, 100}, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<LayoutCell> joined = Merge(c.a, c.b);
        // Checked first and fatally, so that both optionals hold a value when they are
        // dereferenced below.
        ASSERT_EQ(joined.has_value(), c.joined.has_value()) << c.name;
        if (joined) {
            EXPECT_EQ(*joined, *c.joined) << c.name;
        }
    }
}

}  // namespace
}  // namespace tavrin::designer::test
