// The layout grid of a row: building, stretching the columns, placing the
// rows from the cell views' heights, the hit test and the stored record.
#include <gtest/gtest.h>

#include "common/testing/MemoryStreams.h"
#include "model/LineGrid.h"

#include <vector>

namespace tavrin::model::test {
namespace {

using common::testing::AllBytes;
using common::testing::StreamOf;

CLineGrid GridOf(const std::vector<int>& columns, const std::vector<int>& rows)
{
    CLineGrid grid;
    for (int x : columns)
        grid.AddColumnLine(x);
    for (int y : rows)
        grid.AddRowLine(y);
    grid.ResetCellMap();
    return grid;
}

TEST(LineGrid, BuildingKeepsSortedUniqueLinesAndAMapOfEveryCell)
{
    CLineGrid grid;
    for (int x : {100, 0, 50, 100})
        grid.AddColumnLine(x);
    EXPECT_EQ(grid.GetDesignColumns(), (std::vector<int32_t>{0, 50, 100}));
    EXPECT_EQ(grid.GetColumns(), (std::vector<int32_t>{0, 50, 100}));

    CLineGrid one = GridOf({0, 100}, {0, 1000});
    EXPECT_EQ(one.GetCellMap(), (std::vector<int32_t>{-1}));
    one.FillCellMap(7, 0, 0, 1, 1);
    EXPECT_EQ(one.GetCellMap(), (std::vector<int32_t>{7}));

    CLineGrid three = GridOf({0, 10, 20, 30}, {0, 5, 10});
    three.FillCellMap(4, 1, 0, 3, 2);
    three.FillCellMap(9, -5, 1, 99, 99);  // clipped to the grid
    EXPECT_EQ(three.GetCellMap(), (std::vector<int32_t>{-1, 4, 4, 9, 9, 9}));
    EXPECT_EQ(three.IndexOfColumn(20), 2);
    EXPECT_EQ(three.IndexOfRow(7), -1);
    EXPECT_EQ(three.GetHeight(), 10);
    EXPECT_EQ(three.GetFirstCell(), -1);
}

TEST(LineGrid, PlaceColumnsScalesAndSnapsToTwoPercent)
{
    struct Case {
        int width;
        std::vector<int> design;
        std::vector<int32_t> placed;
    };
    const Case cases[] = {
        {10000, {0, 33, 100}, {0, 3400, 10000}},  // 3300 is halfway and goes up
        {17000, {0, 30, 100}, {0, 5100, 17000}},
        {17000, {0, 31, 100}, {0, 5440, 17000}},
        {17000, {0, 29, 100}, {0, 5100, 17000}},
        {1000, {-10, 0, 7, 50}, {-200, 0, 140, 1000}},
        {0, {0, 50, 100}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        CLineGrid grid = GridOf(c.design, {0, 1});
        grid.SetChanged(false);
        EXPECT_EQ(grid.PlaceColumns(c.width), c.placed.back()) << c.width;
        EXPECT_EQ(grid.GetColumns(), c.placed) << c.width;
    }
    // Placing again at the same width moves nothing and changes nothing.
    CLineGrid grid = GridOf({0, 33, 100}, {0, 1});
    grid.PlaceColumns(10000);
    grid.SetChanged(false);
    grid.PlaceColumns(10000);
    EXPECT_FALSE(grid.GetChanged());
    grid.PlaceColumns(9000);
    EXPECT_TRUE(grid.GetChanged());
}

TEST(LineGrid, RowsWithoutDesignWidthHaveNoWidthAndNoHit)
{
    CLineGrid empty;
    EXPECT_EQ(empty.PlaceColumns(17000), 0);
    empty.ResetRequirements();
    EXPECT_EQ(empty.PlaceRows(), 0);
    int value = 5;
    EXPECT_EQ(empty.HitTest(0, 0, true, &value), GH_NONE);
    EXPECT_EQ(value, -1);

    CLineGrid zero = GridOf({0}, {0, 500});
    EXPECT_EQ(zero.PlaceColumns(17000), 0);
    EXPECT_EQ(zero.HitTest(0, 10, true, &value), GH_NONE);
    RECT bounds{9, 9, 9, 9};
    empty.GetBounds(&bounds);
    EXPECT_EQ(bounds.right, 0);
}

TEST(LineGrid, RowsTakeTheLargestShareOfTheirCells)
{
    // Two cell views side by side in one row.
    CLineGrid side = GridOf({0, 50, 100}, {0, 1});
    side.FillCellMap(1, 0, 0, 1, 1);
    side.FillCellMap(2, 1, 0, 2, 1);
    side.ResetRequirements();
    side.ShareHeight(1, 923);
    side.ShareHeight(2, 1469);
    EXPECT_EQ(side.PlaceRows(), 1469);

    // One cell view over two rows of one column, one over the first row of
    // the next column and one over the second: first come, first served.
    CLineGrid tall = GridOf({0, 50, 100}, {0, 1, 2});
    tall.FillCellMap(1, 0, 0, 1, 2);
    tall.FillCellMap(2, 1, 0, 2, 1);
    tall.FillCellMap(3, 1, 1, 2, 2);
    tall.ResetRequirements();
    tall.ShareHeight(1, 1001);
    tall.ShareHeight(2, 300);
    tall.ShareHeight(3, 200);
    tall.ShareHeight(1, 9999);  // already set cells keep their share
    tall.ShareHeight(42, 9999);  // an ID the map lacks requires nothing
    EXPECT_EQ(tall.PlaceRows(), 1000);
    EXPECT_EQ(tall.GetRows(), (std::vector<int32_t>{0, 500, 1000}));

    // Row position 0 never moves; a row without requirements has height 0.
    CLineGrid shifted = GridOf({0, 100}, {300, 301, 302});
    shifted.FillCellMap(1, 0, 1, 1, 2);
    shifted.ResetRequirements();
    shifted.ShareHeight(1, 40);
    EXPECT_EQ(shifted.PlaceRows(), 340);
    EXPECT_EQ(shifted.GetRows(), (std::vector<int32_t>{300, 300, 340}));
    RECT area{};
    ASSERT_TRUE(shifted.GridToCoords(RECT{0, 1, 1, 2}, &area));
    EXPECT_EQ(area.top, 300);
    EXPECT_EQ(area.bottom, 340);
    EXPECT_EQ(area.right, 100);
    EXPECT_FALSE(shifted.GridToCoords(RECT{0, 1, 2, 2}, &area));
}

TEST(LineGrid, HitTestBandsAndLines)
{
    // Columns 0, 5100, 10200, 17000 (tolerance 68); rows 0, 1000, 2000.
    // Cell 1 covers the first two columns of both rows, cell 2 the last.
    CLineGrid grid = GridOf({0, 30, 60, 100}, {0, 1000, 2000});
    grid.FillCellMap(1, 0, 0, 2, 2);
    grid.FillCellMap(2, 2, 0, 3, 2);
    ASSERT_EQ(grid.PlaceColumns(17000), 17000);
    ASSERT_EQ(grid.GetColumns(), (std::vector<int32_t>{0, 5100, 10200, 17000}));

    struct Case {
        int x, y;
        bool borders;
        GridHit hit;
        int value;
    };
    const Case cases[] = {
        {10210, 1000, true, GH_COLUMN_LINE, 2},  // right of the line between cells 1 and 2
        {10150, 1000, true, GH_COLUMN_LINE, 2},  // left of it
        {5110, 1000, true, GH_CELL, 1},          // a line inside cell 1
        {10210, 1000, false, GH_CELL, 2},
        {30, 20, true, GH_TOP_EDGE, 0},          // the top band wins over the outer line
        {30, 1980, true, GH_BOTTOM_EDGE, 2},
        {16990, 500, true, GH_COLUMN_LINE, 3},
        {68, 500, true, GH_CELL, 1},             // just beyond the tolerance
        {67, 500, true, GH_COLUMN_LINE, 0},
        {17000, 500, true, GH_NONE, -1},         // the last line is outside
        {500, -1, true, GH_NONE, -1},
        {500, 2000, false, GH_NONE, -1},
    };
    for (const Case& c : cases) {
        int value = 99;
        EXPECT_EQ(grid.HitTest(c.x, c.y, c.borders, &value), c.hit) << c.x << "," << c.y;
        EXPECT_EQ(value, c.value) << c.x << "," << c.y;
    }
}

TEST(LineGrid, RecordBytes)
{
    CLineGrid small = GridOf({0, 100}, {0, 1});
    small.FillCellMap(0, 0, 0, 1, 1);
    auto stream = StreamOf({});
    ASSERT_EQ(small.Save(stream.Get()), S_OK);
    EXPECT_EQ(AllBytes(stream.Get()),
              (std::vector<uint8_t>{0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x64, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00}));

    CLineGrid unset = GridOf({0, 100}, {0, 1});
    stream = StreamOf({});
    ASSERT_EQ(unset.Save(stream.Get()), S_OK);
    EXPECT_EQ(AllBytes(stream.Get()), (std::vector<uint8_t>{0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x64, 0x00, 0x02,
                                                            0x00, 0x01, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}));

    CLineGrid wide = GridOf({-1, 70000}, {});
    stream = StreamOf({});
    ASSERT_EQ(wide.Save(stream.Get()), S_OK);
    EXPECT_EQ(AllBytes(stream.Get()), (std::vector<uint8_t>{0x01, 0x02, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x70,
                                                            0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}));

    // An empty grid: no width flag, no positions; its row count comes back.
    CLineGrid rowsOnly;
    rowsOnly.SetRows({0, 10, 20});
    stream = StreamOf({});
    ASSERT_EQ(rowsOnly.Save(stream.Get()), S_OK);
    const std::vector<uint8_t> emptyBytes{0x01, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00};
    EXPECT_EQ(AllBytes(stream.Get()), emptyBytes);
    CLineGrid back = GridOf({0, 5}, {0});
    ASSERT_EQ(back.Load(StreamOf(emptyBytes).Get()), S_OK);
    EXPECT_TRUE(back.GetDesignColumns().empty());
    EXPECT_TRUE(back.GetColumns().empty());
    EXPECT_EQ(back.GetRows(), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_TRUE(back.GetCellMap().empty());

    // Lines read out of order: a line already there is not added again.
    CLineGrid unordered;
    ASSERT_EQ(unordered.Load(StreamOf({0x01, 0x02, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}).Get()),
              S_OK);
    ASSERT_EQ(unordered.GetDesignColumns(), (std::vector<int32_t>{100, 0}));
    unordered.AddColumnLine(0);
    unordered.AddColumnLine(100);
    EXPECT_EQ(unordered.GetDesignColumns(), (std::vector<int32_t>{100, 0}));
}

TEST(LineGrid, RecordRoundTripsAndCutRecordsFail)
{
    CLineGrid grid = GridOf({0, 300, 60000, 70000}, {0, 1, 2});
    grid.FillCellMap(300, 0, 0, 2, 1);
    auto stream = StreamOf({});
    ASSERT_EQ(grid.Save(stream.Get()), S_OK);
    const std::vector<uint8_t> bytes = AllBytes(stream.Get());

    CLineGrid back;
    ASSERT_EQ(back.Load(StreamOf(bytes).Get()), S_OK);
    EXPECT_EQ(back.GetDesignColumns(), grid.GetDesignColumns());
    EXPECT_EQ(back.GetColumns(), (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(back.GetRows(), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(back.GetCellMap(), grid.GetCellMap());

    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        CLineGrid partial;
        EXPECT_TRUE(FAILED(partial.Load(StreamOf({bytes.begin(), bytes.begin() + long(cut)}).Get()))) << cut;
        if (cut >= 1 + 2 + 1 + 16)  // the design columns were there
            EXPECT_EQ(partial.GetDesignColumns(), grid.GetDesignColumns()) << cut;
    }
}

TEST(LineGrid, RecordsBeyondSixteenBitCountsAreRefused)
{
    CLineGrid grid;
    for (int x = 0; x <= 0x10000; ++x)
        grid.AddColumnLine(x);
    auto stream = StreamOf({});
    EXPECT_EQ(grid.Save(stream.Get()), E_FAIL);
    EXPECT_TRUE(AllBytes(stream.Get()).empty());

    // A count the stream cannot hold fails before anything is sized.
    CLineGrid hostile;
    EXPECT_EQ(hostile.Load(StreamOf({0x01, 0xFF, 0xFF, 0x01, 0x00, 0x00}).Get()), E_FAIL);
    EXPECT_EQ(hostile.Load(StreamOf({0x01, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x01}).Get()), E_FAIL);
}

}  // namespace
}  // namespace tavrin::model::test
