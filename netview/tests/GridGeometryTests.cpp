// The diagram grid: zoom steps, box sizes from the font and the box layout,
// hit zones around a box, drag rectangles, the coarse link test and the
// visible-cell cache.
#include "model/GridGeometry.h"

#include <gtest/gtest.h>

namespace nodrel::test {
namespace {

// Checks the pure arithmetic behind the diagram, from zoom to pixels to cells, without drawing
// anything. The zoom gives a font height, and SetSizes derives box and margin from a font height
// and the cells' extents; the box, hit and drag calculations build on those sizes, so it has to be
// called first. The last test covers the cache that finds the topmost box of a cell from the
// model's rows, columns and stack indexes. Zoom moves by 25 within 50 to 200 without snapping to
// multiples: 180 goes out to 155, while 60 would reach 35 and is held at 50.
TEST(GridGeometry, ZoomStepsStayWithinTheirBounds)
{
    struct Case {
        int zoom, in, out;
    };
    const Case cases[] = {{75, 100, 50}, {175, 200, 150}, {200, 200, 175}, {180, 200, 155}, {50, 75, 50}, {60, 85, 50}};
    for (const Case& c : cases) {
        EXPECT_EQ(ZoomedIn(c.zoom), c.in) << c.zoom;
        EXPECT_EQ(ZoomedOut(c.zoom), c.out) << c.zoom;
    }
    int zoom = kInitialZoom;
    std::vector<int> steps{zoom};
    // Ends when zooming in returns its own argument, which happens at the upper bound of 200.
    while (ZoomedIn(zoom) != zoom)
        steps.push_back(zoom = ZoomedIn(zoom));
    EXPECT_EQ(steps, (std::vector<int>{75, 100, 125, 150, 175, 200}));
}

TEST(GridGeometry, BoxSizeFollowsTheFontAndTheSmallestCell)
{
    // 12 points at 96 dots per inch are 12 * 96 / 72 = 16 pixels, and 12 at a zoom of 75. The
    // minus sign asks Windows for the character height instead of the cell height.
    EXPECT_EQ(ZoomedFontHeight(12, 96, 100), -16);
    EXPECT_EQ(ZoomedFontHeight(12, 96, 75), -12);
    struct Case {
        const char* label;
        int font;
        std::vector<std::pair<int, int>> cells;
        int height, width, margin;
    };
    // The box is high enough for the font plus 4 pixels to fit the smallest cell: 16 + 4 in a
    // quarter of the height gives 80, and 12 + 4 in 40 percent gives 40. The width is 2.2 times
    // the height and the margin half of it.
    const Case cases[] = {
        {"smallest cell a quarter", 16, {{0, 50}, {50, 75}, {75, 100}}, 80, 176, 40},
        {"one cell", 16, {{0, 100}}, 20, 44, 10},
        {"no cell counts as the whole box", 16, {}, 20, 44, 10},
        {"first bottom 0 counts as the whole box", 16, {{0, 0}, {0, 50}}, 20, 44, 10},
        {"empty cells are passed over", 12, {{0, 40}, {40, 40}, {40, 100}}, 40, 88, 20},
    };
    for (const Case& c : cases) {
        CGridGeometry grid;
        grid.SetSizes(c.font, c.cells);
        EXPECT_EQ(grid.NodeHeight(), c.height) << c.label;
        EXPECT_EQ(grid.NodeWidth(), c.width) << c.label;
        EXPECT_EQ(grid.Margin(), c.margin) << c.label;
    }
}

TEST(GridGeometry, HitZonesAroundABox)
{
    CGridGeometry grid;
    grid.SetSizes(16, {{0, 25}, {25, 100}});  // box 176 x 80, margin 40: cell 256 x 160
    const RECT box = grid.BoxRect(1, 2);
    // A cell is the box with a margin on both sides, 176 + 2 * 40 = 256 wide and 80 + 2 * 40 = 160
    // high. Column 2 therefore starts its box at 552 and row 1 at 200.
    EXPECT_EQ(box.left, 2 * 256 + 40);
    EXPECT_EQ(box.top, 160 + 40);
    const POINT scroll{100, 50};
    struct Case {
        const char* label;
        int x, y;  // content coordinates
        HitZone zone;
    };
    // The strips beside the box are 16 pixels wide. The right edge is exclusive, so box.right is
    // the first pixel of the right strip and box.right + 16 the first beyond it. On the left the
    // upper end is the toggle, on the right the lowest 16 pixels are the successor list.
    const Case cases[] = {
        {"10 left of the box, 5 below the top", box.left - 10, box.top + 5, HZ_GROUP_TOGGLE},
        {"10 left of the box, 20 below the top", box.left - 10, box.top + 20, HZ_BEGIN_STRIP},
        {"first pixel right of the box, lowest 16", box.right, box.bottom - 1, HZ_SUCCESSOR_LIST},
        {"first pixel right of the box, higher", box.right, box.bottom - 17, HZ_END_STRIP},
        {"inside", box.left, box.top, HZ_BOX},
        {"above the box", box.left, box.top - 1, HZ_NONE},
        {"17 left of the box", box.left - 17, box.top + 5, HZ_NONE},
        {"16 right of the box", box.right + 16, box.top + 5, HZ_NONE},
    };
    for (const Case& c : cases) {
        int row = -1, column = -1;
        // HitTest takes window coordinates and adds the scroll position itself, so it is
        // subtracted from the content coordinates here. Row and column are filled in even where no
        // zone is hit.
        EXPECT_EQ(grid.HitTest(c.x - scroll.x, c.y - scroll.y, scroll, row, column), c.zone) << c.label;
        EXPECT_EQ(row, 1) << c.label;
        EXPECT_EQ(column, 2) << c.label;
    }
}

TEST(GridGeometry, DraggedBoxesKeepTheirDistanceFromTheAnchor)
{
    CGridGeometry grid;
    grid.SetSizes(16, {{0, 25}, {25, 100}});
    JobNode anchor, other;
    anchor.row = 2;
    anchor.column = 3;
    other.row = 1;
    other.column = 5;
    // The first point is subtracted and the other two are added, so the anchor's left edge lands
    // at 5 + 300 - 10 = 295.
    const RECT a = grid.DragBoxRect(anchor, anchor, POINT{10, 20}, POINT{300, 400}, POINT{5, 6});
    EXPECT_EQ(a.left, 5 + 300 - 10);
    EXPECT_EQ(a.top, 6 + 400 - 20);
    const RECT b = grid.DragBoxRect(other, anchor, POINT{10, 20}, POINT{300, 400}, POINT{5, 6});
    // The other box stands two columns right of the anchor and one row above it, and keeps that
    // distance during the drag.
    EXPECT_EQ(b.left - a.left, 2 * grid.CellWidth());
    EXPECT_EQ(b.top - a.top, -grid.CellHeight());
    EXPECT_EQ(b.right - b.left, grid.NodeWidth());

    // Two boxes left of a band, one above the other: not touched.
    const RECT band{1000, 0, 1200, 2000};
    EXPECT_FALSE(CGridGeometry::RectsTouch(grid.BoxRect(0, 0), grid.BoxRect(3, 0), band));
    // Only the rectangle around both boxes is tested. It reaches from 40 to 1496 across and so
    // meets the band at 1000 to 1200, although neither box touches the band itself.
    EXPECT_TRUE(CGridGeometry::RectsTouch(grid.BoxRect(0, 0), grid.BoxRect(3, 5), band));
}

TEST(GridGeometry, CacheEntersTheTopOfAStack)
{
    CDiagramModel model;
    std::vector<JobLineInfo> lines;
    for (int i = 1; i <= 4; ++i)
        lines.push_back({GUID{uint32_t(i), 0, 0, {}}, 1});
    model.SyncJobs(lines);
    model.RootNode().expanded = true;
    model.UpdateHierarchy();
    // Job 2 is on top, neither the first nor the last in line order, so a cache that simply kept
    // the first or last node it met would fail.
    const int stack[] = {2, 0, 1};
    for (int i = 1; i <= 3; ++i) {
        JobNode* node = model.FindNode(GUID{uint32_t(i), 0, 0, {}});
        node->row = 1;
        node->column = 1;
        node->stackIndex = stack[i - 1];
    }
    // Row 5 lies outside the rows 0 to 2 cached below, so this node can only be found by walking
    // the model.
    JobNode* alone = model.FindNode(GUID{4, 0, 0, {}});
    alone->row = 5;
    alone->column = 0;
    CVisibleCellCache cache;
    cache.Rebuild(model, 0, 2, 0, 2, [](const JobNode&) { return false; });
    JobNode* top = cache.NodeAt(model, 1, 1);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->stackIndex, 0);
    EXPECT_TRUE(cache.Stacked(1, 1));
    EXPECT_FALSE(cache.Stacked(0, 0));
    EXPECT_EQ(cache.NodeAt(model, 0, 0), nullptr);
    EXPECT_EQ(cache.NodeAt(model, 5, 0), alone) << "outside the range the walk finds it";
    // A dragged node is drawn elsewhere.
    cache.Forget();
    // The range is the same as before and only the filter differs, so the cache is emptied first.
    // With the top box left out, the one with stack index 1 takes its place.
    cache.Rebuild(model, 0, 2, 0, 2, [&](const JobNode& n) { return &n == top; });
    EXPECT_EQ(cache.NodeAt(model, 1, 1)->stackIndex, 1);
}

}  // namespace
}  // namespace nodrel::test
