// Link routes as tables of boxes and points: the attachment pair each link
// type takes, the same-row cases, ties, the arrow head and the hit test.
#include "model/LinkRoute.h"

#include <gtest/gtest.h>

#include <vector>

namespace nodrel {
namespace {

// Boxes of a 100 x 50 node with margin 25 (cells 150 x 100).
RECT Box(int row, int column)
{
    return RECT{column * 150 + 25, row * 100 + 25, column * 150 + 125, row * 100 + 75};
}

TEST(LinkRoute, EachTypeLeavesAndEntersTheSidesItNames)
{
    struct Case {
        const char* what;
        RECT from, to;
        int type;
        std::vector<POINT> route;
        int direction;
    } cases[] = {
        {"end to begin, next column", Box(0, 0), Box(0, 1), 2, {{141, 50}, {156, 50}, {144, 50}, {159, 50}}, 0},
        {"begin to begin, one row: above it", Box(0, 0), Box(0, 1), 0, {{17, 25}, {17, 10}, {167, 10}, {167, 25}}, 1},
        {"end to end, one row: below it", Box(0, 0), Box(0, 1), 3, {{133, 75}, {133, 90}, {283, 90}, {283, 75}}, 3},
        {"begin to end, backwards", Box(0, 1), Box(0, 0), 1, {{159, 50}, {144, 50}, {156, 50}, {141, 50}}, 2},
        {"end to begin, a row down", Box(0, 0), Box(2, 1), 2, {{133, 75}, {133, 90}, {167, 210}, {167, 225}}, 1},
        {"begin to begin, a row down", Box(0, 0), Box(1, 0), 0, {{17, 75}, {17, 90}, {17, 110}, {17, 125}}, 1},
        // Flat boxes: every pair but the middle ones lies 100 apart; the
        // lowest begin index, then the lowest end index wins.
        {"ties", RECT{25, 50, 125, 50}, RECT{25, 150, 125, 150}, 3, {{133, 50}, {133, 50}, {133, 150}, {133, 150}}, 1},
        {"unknown type", Box(0, 0), Box(0, 1), 4, {}, 0},
        {"negative type", Box(0, 0), Box(0, 1), -1, {}, 0},
    };
    for (const Case& c : cases) {
        std::vector<POINT> route;
        EXPECT_EQ(RouteLink(c.from, c.to, c.type, 1.0, route), c.direction) << c.what;
        ASSERT_EQ(route.size(), c.route.size()) << c.what;
        for (size_t i = 0; i < route.size(); ++i) {
            EXPECT_EQ(route[i].x, c.route[i].x) << c.what << " point " << i;
            EXPECT_EQ(route[i].y, c.route[i].y) << c.what << " point " << i;
        }
    }
}

TEST(LinkRoute, ArrowHeadsPointAlongTheirDirection)
{
    // A node width of 100: b = 20, 10 long, 4 half wide.
    struct Case {
        int direction;
        POINT b1, b2;
    } cases[] = {{0, {90, 46}, {90, 54}}, {1, {96, 40}, {104, 40}}, {2, {110, 46}, {110, 54}}, {3, {96, 60}, {104, 60}}};
    for (const Case& c : cases) {
        POINT t[3];
        ArrowTriangle(100, 50, c.direction, 10, 4, t);
        EXPECT_EQ(t[0].x, 100);
        EXPECT_EQ(t[0].y, 50);
        EXPECT_EQ(t[1].x, c.b1.x) << c.direction;
        EXPECT_EQ(t[1].y, c.b1.y) << c.direction;
        EXPECT_EQ(t[2].x, c.b2.x) << c.direction;
        EXPECT_EQ(t[2].y, c.b2.y) << c.direction;
    }
    EXPECT_EQ(ShadeColor(0x0040E0), 0x002A95u);
    EXPECT_EQ(ShadeColor(0xFFFFFF), 0xAAAAAAu);
}

TEST(LinkRoute, APointWithinTwoPixelsHitsTheRoute)
{
    const std::vector<POINT> route = {{0, 10}, {100, 10}, {100, 60}, {160, 90}};
    struct Case {
        int x, y;
        bool hit;
    } cases[] = {{50, 8, true},   {50, 7, false},  {50, 12, true},  {103, 13, false}, {102, 30, true},
                 {103, 30, false}, {-1, 10, false}, {130, 75, true}, {130, 79, false}, {160, 90, true}};
    for (const Case& c : cases)
        EXPECT_EQ(HitTestRoute(route, c.x, c.y), c.hit) << c.x << "," << c.y;
    EXPECT_FALSE(HitTestRoute({{5, 5}}, 5, 5));
}

}  // namespace
}  // namespace nodrel
