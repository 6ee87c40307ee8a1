// The box layout editor's geometry: boundaries, splits and drags as tables
// of cells with the expected edges beside them.
#include "BoxLayout.h"

#include <gtest/gtest.h>

#include <array>

namespace nodrel::test {
namespace {

std::array<int, 4> Edges(const BoxCell& c) { return {c.x, c.y, c.r, c.b}; }

std::vector<int> Percents(const CBoxLayout& layout)
{
    std::vector<int> p;
    for (const ColumnBoundary& c : layout.Columns())
        p.push_back(c.percent);
    return p;
}

CBoxLayout LayoutOf(const std::vector<BoxCell>& cells, int width = 240, int height = 140)
{
    CBoxLayout layout;
    layout.SetClient(width, height);
    layout.Rebuild(cells);
    return layout;
}

TEST(BoxLayout, SplitsHalveTheCellAsTheCommandSays)
{
    struct Case {
        const char* label;
        BoxCell cell;
        SplitKind kind;
        std::array<int, 4> kept, made;
    };
    const Case cases[] = {
        {"new right of the whole box", {0, 0, 0, 0, 100, 100}, SplitKind::NewRight, {0, 0, 50, 100}, {50, 0, 100, 100}},
        {"new left of a third", {0, 0, 0, 0, 33, 100}, SplitKind::NewLeft, {16, 0, 33, 100}, {0, 0, 16, 100}},
        {"new top", {0, 0, 10, 20, 60, 81}, SplitKind::NewTop, {10, 50, 60, 81}, {10, 20, 60, 50}},
        {"new bottom", {0, 0, 10, 20, 60, 81}, SplitKind::NewBottom, {10, 20, 60, 50}, {10, 50, 60, 81}},
    };
    for (const Case& c : cases) {
        BoxCell kept, made;
        CBoxLayout::Split(c.cell, c.kind, kept, made);
        EXPECT_EQ(Edges(kept), c.kept) << c.label;
        EXPECT_EQ(Edges(made), c.made) << c.label;
    }
    EXPECT_EQ(Percents(LayoutOf({{0, 0, 0, 0, 100, 100}})), (std::vector<int>{0, 100}));
    EXPECT_EQ(LayoutOf({{0, 0, 0, 0, 100, 100}}).Rows(), (std::vector<int>{0, 100}));
    EXPECT_EQ(Percents(LayoutOf({{0, 0, 0, 0, 50, 100}, {1, 0, 50, 0, 100, 100}})), (std::vector<int>{0, 50, 100}));
}

// Rows are the cells' tops and 100; bottoms only where they meet a top.
TEST(BoxLayout, RowsAreTopsAndTheBottomOfTheBox)
{
    const CBoxLayout layout = LayoutOf({{0, 0, 0, 0, 50, 30}, {1, 0, 0, 30, 50, 100}, {2, 0, 50, 0, 100, 70}});
    EXPECT_EQ(layout.Rows(), (std::vector<int>{0, 30, 100}));
}

TEST(BoxLayout, MiddleColumnDragsBothEdgesAndStopsNearItsNeighbours)
{
    // A box 200 pixels wide: per cent p lies at pixel 2p.
    std::vector<BoxCell> cells = {{0, 0, 0, 0, 50, 100}, {1, 0, 50, 0, 100, 100}};
    CBoxLayout layout = LayoutOf(cells);
    ASSERT_EQ(layout.BoxWidth(), 200);
    const int grip = layout.ColumnNear(30 + 100 + 3);
    EXPECT_EQ(grip, 1);
    EXPECT_EQ(layout.ColumnNear(30 + 100 + 4), 0) << "four pixels away is too far";
    EXPECT_EQ(layout.ColumnNear(30), 0) << "the first boundary does not drag";
    EXPECT_EQ(layout.ColumnNear(230), 0) << "nor the last";

    ASSERT_TRUE(layout.DragColumn(cells, grip, 30 + 60));
    EXPECT_EQ(Edges(cells[0]), (std::array{0, 0, 30, 100}));
    EXPECT_EQ(Edges(cells[1]), (std::array{30, 0, 100, 100}));
    EXPECT_EQ(Percents(layout), (std::vector<int>{0, 30, 100}));

    struct Case {
        int x;
        bool moves;
    };
    // Neighbours at pixels 0 and 200: allowed strictly between 4 and 196.
    const Case cases[] = {{30 + 4, false}, {30 + 5, true}, {30 + 195, true}, {30 + 196, false}};
    for (const Case& c : cases) {
        std::vector<BoxCell> tried = cells;
        CBoxLayout again = LayoutOf(tried);
        EXPECT_EQ(again.DragColumn(tried, 1, c.x), c.moves) << c.x;
    }
}

TEST(BoxLayout, RowDragMovesTopsAndBottomsButNotTheBoxEdges)
{
    // A box 100 pixels high: per cent p lies at pixel p.
    std::vector<BoxCell> cells = {{0, 0, 0, 0, 100, 40}, {1, 0, 0, 40, 100, 100}};
    CBoxLayout layout = LayoutOf(cells, 240, 140);
    EXPECT_EQ(layout.Rows(), (std::vector<int>{0, 40, 100}));
    EXPECT_EQ(layout.RowNear(30), -1) << "the top of the box";
    EXPECT_EQ(layout.RowNear(130), -1) << "the bottom of the box";
    ASSERT_EQ(layout.RowNear(30 + 42), 1);
    ASSERT_TRUE(layout.DragRow(cells, 1, 30 + 60));
    EXPECT_EQ(Edges(cells[0]), (std::array{0, 0, 100, 60}));
    EXPECT_EQ(Edges(cells[1]), (std::array{0, 60, 100, 100}));
    EXPECT_FALSE(layout.DragRow(cells, 1, 30 + 97)) << "within 4 pixels of the bottom";
    EXPECT_FALSE(layout.DragRow(cells, 0, 30 + 20)) << "the first row boundary";
}

// Two per-cent boundaries on one pixel stay two boundaries, each with its own
// pixel, so a drag moves the edges of the boundary it gripped.
TEST(BoxLayout, BoundariesOnOnePixelKeepTheirPerCent)
{
    // A box 50 pixels wide: 2 % and 3 % both fall on pixel 1.
    std::vector<BoxCell> cells = {{0, 0, 0, 0, 2, 100}, {1, 0, 2, 0, 3, 100}, {2, 0, 3, 0, 100, 100}};
    CBoxLayout layout = LayoutOf(cells, 90, 140);
    ASSERT_EQ(layout.Columns().size(), 4u);
    EXPECT_EQ(layout.Columns()[1].percent, 2);
    EXPECT_EQ(layout.Columns()[1].pixel, 1);
    EXPECT_EQ(layout.Columns()[2].percent, 3);
    EXPECT_EQ(layout.Columns()[2].pixel, 1);
    // Dragging the 3 % boundary moves only the edges at 3 %.
    cells = {{0, 0, 0, 0, 2, 100}, {1, 0, 2, 0, 3, 100}, {2, 0, 3, 0, 100, 100}};
    std::vector<BoxCell> far = {{0, 0, 0, 0, 2, 100}, {1, 0, 2, 0, 3, 100}, {2, 0, 3, 0, 100, 100}};
    CBoxLayout wide = LayoutOf(far, 440, 140);  // 400 pixels: 3 % at pixel 12
    ASSERT_TRUE(wide.DragColumn(far, 2, 30 + 40));
    EXPECT_EQ(Edges(far[0]), (std::array{0, 0, 2, 100}));
    EXPECT_EQ(Edges(far[1]), (std::array{2, 0, 10, 100}));
    EXPECT_EQ(Edges(far[2]), (std::array{10, 0, 100, 100}));
}

TEST(BoxLayout, HitTestFindsTheInsideOfACell)
{
    const std::vector<BoxCell> cells = {{4, 0, 0, 0, 50, 100}, {7, 0, 50, 0, 100, 100}};
    const CBoxLayout layout = LayoutOf(cells);
    struct Case {
        int px, py, id;
    };
    const Case cases[] = {{1, 1, 4}, {99, 50, 4}, {100, 50, -1}, {101, 50, 7}, {0, 5, -1}, {150, 99, 7}, {150, 100, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(layout.HitTest(cells, c.px, c.py), c.id) << c.px << "," << c.py;
}

}  // namespace
}  // namespace nodrel::test
