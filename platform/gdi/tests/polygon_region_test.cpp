// Polygon regions: the pixels whose centres lie inside, by the fill mode.
#include "gdi_test_util.h"

#include <gtest/gtest.h>

using namespace kvgdi_test;

namespace {

TEST(PolygonRegion, CoversThePixelsInsideByTheFillMode)
{
    // An arrow head pointing right at (20, 10), 10 long and 4 half wide.
    const POINT arrow[] = {{20, 10}, {10, 6}, {10, 14}};
    HRGN head = CreatePolygonRgn(arrow, 3, WINDING);
    ASSERT_TRUE(head);
    struct Case {
        int x, y;
        bool inside;
    } cases[] = {{10, 10, true}, {15, 10, true}, {18, 10, true},  {19, 10, false}, {11, 7, true},
                 {11, 5, false}, {10, 13, true}, {11, 13, false}, {9, 10, false},  {18, 6, false}};
    for (const Case& c : cases)
        EXPECT_EQ(PtInRegion(head, c.x, c.y) != 0, c.inside) << c.x << "," << c.y;

    // A five-pointed star drawn in one stroke: its centre is wound twice,
    // so it is inside with WINDING and outside with ALTERNATE.
    const POINT star[] = {{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}};
    HRGN winding = CreatePolygonRgn(star, 5, WINDING);
    HRGN alternate = CreatePolygonRgn(star, 5, ALTERNATE);
    EXPECT_TRUE(PtInRegion(winding, 50, 50));
    EXPECT_FALSE(PtInRegion(alternate, 50, 50));
    EXPECT_TRUE(PtInRegion(alternate, 50, 10)) << "a point of the star";
    EXPECT_FALSE(PtInRegion(winding, 5, 80));

    Canvas canvas(30, 20);
    RECT all{0, 0, 30, 20};
    FillRect(canvas.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_TRUE(FillRgn(canvas.dc, head, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
    EXPECT_EQ(canvas.At(15, 10), RGB(0, 0, 0));
    EXPECT_EQ(canvas.At(15, 3), RGB(255, 255, 255));

    const POINT two[] = {{0, 0}, {5, 5}};
    HRGN empty = CreatePolygonRgn(two, 2, ALTERNATE);
    RECT box{1, 1, 1, 1};
    EXPECT_EQ(GetRgnBox(empty, &box), NULLREGION);
    EXPECT_EQ(CreatePolygonRgn(arrow, 3, 7), nullptr);
    for (HRGN r : {head, winding, alternate, empty})
        DeleteObject(r);
}

}  // namespace
