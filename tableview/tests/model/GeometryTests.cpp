// Where the masters, rows and cells of a small model lie, what a point hits,
// and the keyboard neighbours: one model of three masters (two rows of 20 and
// 30 pixels with a hidden row between them, an empty master, a master whose
// only row is hidden) and tables of points.
#include <gtest/gtest.h>

#include "Himetric.h"
#include "model/TableModel.h"
#include "paint/CellFont.h"

#include <kvgdi/gdi.h>

#include <memory>
#include <tuple>
#include <vector>

namespace tavrin::model::test {
namespace {

// Builds a model of three masters in a fixture and asks it for rectangles, hits and keyboard
// neighbours. Row turns a few cell positions into a complete row, SetUp hangs the rows into
// masters and then reads the metrics, and the tests derive every expected pixel from those metrics
// instead of fixed screen numbers. Px supplies the horizontal conversion from 0.01 mm for those
// expectations. Masters must be in place before any geometry is asked for, and each test gets a
// fresh model.
int Px(int himetric)
{
    int x = himetric;
    HimetricToDevice(&x, nullptr);
    return x;
}

struct CellSpec {
    int id, x, w;
};

// Builds a row whose cells are given in design units and whose height is given in pixels. Every
// cell fills the single grid row; extraColumns adds lines that no cell edge needs, which either
// split a cell over two columns or leave a column without a cell.
std::unique_ptr<CLineView> Row(int id, int pixels, bool visible, std::vector<CellSpec> cells,
                               std::vector<int> extraColumns = {})
{
    auto row = std::make_unique<CLineView>();
    row->lineViewId = id;
    row->flags = visible ? LVF_VISIBLE : 0;
    row->pixelHeight = pixels;
    for (const CellSpec& c : cells) {
        row->grid.AddColumnLine(c.x);
        row->grid.AddColumnLine(c.x + c.w);
    }
    for (int x : extraColumns)
        row->grid.AddColumnLine(x);
    int height = pixels;
    DeviceToHimetric(nullptr, &height);
    row->grid.AddRowLine(0);
    row->grid.AddRowLine(height);
    // The map has one entry per grid cell, so it is reset after the last line is added and before
    // any cell is entered.
    row->grid.ResetCellMap();
    for (const CellSpec& c : cells) {
        SCellView cell;
        cell.SetViewCellID(c.id);
        // The rectangle holds line indices, with right and bottom exclusive: the cell from 50 to
        // 100 becomes column 1 up to 2.
        const RECT gridRect{row->grid.IndexOfColumn(c.x), 0, row->grid.IndexOfColumn(c.x + c.w), 1};
        cell.SetGridRect(gridRect);
        row->grid.FillCellMap(c.id, gridRect.left, 0, gridRect.right, 1);
        row->cellViews.push_back(cell);
    }
    // Comes last because the lookups above use design positions. Design width 100 is stretched to
    // 17000, which moves the line at 50 to 8500.
    row->grid.PlaceColumns(17000);
    return row;
}

class Geometry : public ::testing::Test {
protected:
    void SetUp() override
    {
        KvGdiInstall();
        auto first = std::make_unique<CMasterView>();
        first->masterViewId = 0;
        first->lineViews.push_back(Row(0, 20, true, {{1, 0, 50}, {2, 50, 50}}));
        first->lineViews.push_back(Row(5, 40, false, {{1, 0, 100}}));
        // The extra line at 50 runs through the middle of cell 3, so it exists in the grid without
        // being a border between cells.
        first->lineViews.push_back(Row(1, 30, true, {{3, 0, 100}}, {50}));
        auto empty = std::make_unique<CMasterView>();
        empty->masterViewId = 1;
        auto hidden = std::make_unique<CMasterView>();
        hidden->masterViewId = 2;
        // The only cell starts at 50, which leaves the first column, and so the row's top left
        // corner, uncovered.
        hidden->lineViews.push_back(Row(0, 25, false, {{1, 50, 50}}, {0}));
        view.MasterViews().push_back(std::move(first));
        view.MasterViews().push_back(std::move(empty));
        view.MasterViews().push_back(std::move(hidden));
        view.GetMetrics(&m, nullptr);
    }

    // Must stay declared before view, which is constructed from it: members are initialised in
    // declaration order.
    paint::CDcTextMeasure measure;
    CTableModel view{measure};
    STableMetrics m;
};

TEST_F(Geometry, MetricsAndMasterRectanglesFollowMarginsAndRowHeights)
{
    EXPECT_EQ(m.leftMargin, Px(1000));
    EXPECT_EQ(m.topMargin, Px(1000));
    EXPECT_EQ(m.lineWidth, Px(17000));
    RECT r{};
    ASSERT_TRUE(view.GetMasterRect(0, &r));
    EXPECT_EQ(r.top, m.topMargin);
    // 20 + 30 pixels; the hidden row of 40 between them adds nothing.
    EXPECT_EQ(r.bottom, m.topMargin + 50);
    EXPECT_EQ(r.left, m.leftMargin);
    EXPECT_EQ(r.right, m.leftMargin + m.lineWidth);
    ASSERT_TRUE(view.GetMasterRect(1, &r));
    EXPECT_EQ(r.bottom - r.top, m.emptyMasterHeight);
    ASSERT_TRUE(view.GetMasterRect(2, &r));
    EXPECT_EQ(r.bottom, r.top);
    EXPECT_FALSE(view.GetCellRect(0, 5, 1, &r));
    ASSERT_TRUE(view.GetCellRect(0, 1, 3, &r));
    EXPECT_EQ(r.top, m.topMargin + 20);
}

TEST_F(Geometry, PointsHitWhatLiesUnderThem)
{
    const int L = m.leftMargin, T = m.topMargin, G = m.masterGap, E = m.emptyMasterHeight;
    // The line between cells 1 and 2 of the first row, and at the same x the inner line of cell 3
    // in the second visible row.
    const int border = L + Px(8500);
    struct Case {
        const char* name;
        int x, y;
        // Parts that do not apply to a hit stay -1. The last value is the place between masters,
        // from 0 above the first to 3 after all three.
        STableHit expected;
    } cases[] = {
        {"below the first master", L + 10, T + 50 + 10, {TH_BETWEEN_MASTERS, -1, -1, -1, -1, -1, 1}},
        {"left of a row", L - 5, T + 5, {TH_LEFT_MARGIN, 0, 0, -1, -1, -1, -1}},
        {"left of a gap", L - 5, T + 50 + 5, {TH_LEFT_MARGIN, -1, -1, -1, -1, -1, -1}},
        {"right of a row", L + m.lineWidth + 2, T + 25, {TH_RIGHT_MARGIN, 0, 1, -1, -1, -1, -1}},
        {"an empty master", L + 10, T + 50 + G + 5, {TH_EMPTY_MASTER, 1, -1, -1, -1, -1, -1}},
        {"above the first master", L + 10, T - 5, {TH_BETWEEN_MASTERS, -1, -1, -1, -1, -1, 0}},
        {"below everything", L + 10, T + 50 + G + E + G + 500, {TH_BETWEEN_MASTERS, -1, -1, -1, -1, -1, 3}},
        {"a cell", L + 10, T + 10, {TH_CELL, 0, 0, 1, -1, -1, -1}},
        {"between two cells", border, T + 10, {TH_COLUMN_BORDER, 0, 0, -1, 1, -1, -1}},
        {"a grid line inside one cell", border, T + 20 + 15, {TH_CELL, 0, 1, 3, -1, -1, -1}},
        {"the top of a row on a border", border, T, {TH_LINE_TOP, 0, 0, -1, -1, 0, -1}},
    };
    for (const Case& c : cases) {
        STableHit hit;
        // The call succeeds for margins and gaps too; the kind tells them apart from cells.
        EXPECT_TRUE(view.HitTest(c.x, c.y, &hit));
        EXPECT_EQ(hit.kind, c.expected.kind) << c.name;
        EXPECT_EQ(hit.masterViewId, c.expected.masterViewId) << c.name;
        EXPECT_EQ(hit.lineViewId, c.expected.lineViewId) << c.name;
        EXPECT_EQ(hit.viewCellId, c.expected.viewCellId) << c.name;
        EXPECT_EQ(hit.columnLine, c.expected.columnLine) << c.name;
        EXPECT_EQ(hit.rowLine, c.expected.rowLine) << c.name;
        EXPECT_EQ(hit.masterPosition, c.expected.masterPosition) << c.name;
    }
}

TEST_F(Geometry, NeighboursStopAtTheEndsAndSkipHiddenRows)
{
    struct Case {
        const char* name;
        // Results are IDs, not positions: going down from row 0 gives 1, although that row stands
        // at index 2 behind the hidden one. -1 means there is no neighbour.
        int got, expected;
    } cases[] = {
        {"cell right of the last", view.NeighbourCell(0, 0, 2, VK_RIGHT, 0, 0), -1},
        {"cell right of the first", view.NeighbourCell(0, 0, 1, VK_RIGHT, 0, 0), 2},
        {"cell down without a current one", view.NeighbourCell(0, 0, -1, VK_DOWN, 5, 0), 1},
        {"cell with another key", view.NeighbourCell(0, 0, 1, VK_HOME, 0, 0), -1},
        {"line up from the first", view.NeighbourLine(0, 0, VK_UP), -1},
        {"line up over a hidden row", view.NeighbourLine(1, 0, VK_UP), 0},
        {"line down over a hidden row", view.NeighbourLine(0, 0, VK_DOWN), 1},
        {"last line without a current one", view.NeighbourLine(-1, 0, VK_UP), 1},
        {"master left of the first", view.NeighbourMaster(VK_LEFT, 0), -1},
        {"master right of the first", view.NeighbourMaster(VK_RIGHT, 0), 1},
        {"first cell of a row", view.FirstCellOfLine(0, 0), 1},
        {"first cell where none covers the corner", view.FirstCellOfLine(2, 0), -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.name;
}

}  // namespace
}  // namespace tavrin::model::test
