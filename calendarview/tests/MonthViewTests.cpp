// Month records and their geometry as tables: the real calendar's month
// lengths and weekdays, names, day colours, day cells and the day under a point.
#include "draw/MonthView.h"

#include "common/ui/AnsiText.h"

#include <gtest/gtest.h>

namespace orvane::test {
namespace {

SMonthView Month(int year, int month, int points = 12)
{
    SMonthView view;
    InitMonthView(month, &view, year);
    view.font.lfHeight = points;
    return view;
}

TEST(MonthView, RealCalendarLengthsAndFirstWeekdays)
{
    const struct {
        int year, month, days, firstWeekday;
    } cases[] = {
        {2000, 1, 31, 6},   // a Saturday
        {2024, 2, 29, 4},
        {2023, 2, 28, 3},
        {1900, 2, 28, 4},   // not a leap year
        {2100, 2, 28, 1},
        {2000, 2, 29, 2},
        {2015, 3, 31, 7},   // a Sunday: the seventh column
        {2031, 3, 31, 6},
        {2100, 3, 31, 1},
    };
    for (const auto& c : cases) {
        const SMonthView view = Month(c.year, c.month);
        EXPECT_EQ(MonthDayCount(view), c.days) << c.year << "-" << c.month;
        EXPECT_EQ(FirstWeekday(view), c.firstWeekday) << c.year << "-" << c.month;
    }
}

TEST(MonthView, InitHoldsYearMonthAndTheDefaultFont)
{
    SMonthView view;
    InitMonthView(13, &view, 0);
    EXPECT_EQ(view.year, 1980);
    EXPECT_EQ(view.month, 1);
    EXPECT_EQ(view.font.lfHeight, 10);
    EXPECT_EQ(view.font.lfCharSet, 204);
    EXPECT_STREQ(view.font.lfFaceName, "Tahoma");
    EXPECT_FALSE(view.markToday);
}

TEST(MonthView, NamesAndTheirBuffers)
{
    SMonthView view = Month(2031, 9);
    char name[16] = {};
    ASSERT_TRUE(GetMonthName(name, sizeof name, &view));
    EXPECT_EQ(common::FromAnsi(name), u"Сентябрь");
    view.month = 13;
    ASSERT_TRUE(GetMonthName(name, sizeof name, &view));
    EXPECT_EQ(common::FromAnsi(name), u"Ошибка");
    view.month = 5;
    char tooShort[3] = {'x', 'x', 'x'};
    EXPECT_FALSE(GetMonthName(tooShort, sizeof tooShort, &view));
    EXPECT_EQ(tooShort[0], 'x');
    EXPECT_FALSE(GetMonthName(nullptr, 16, &view));
}

TEST(MonthView, DayTypeColours)
{
    SMonthView view = Month(2031, 1);
    view.backColor = 1;
    view.nonStandardColor = 2;
    view.dayOffColor = 3;
    view.holidayColor = 4;
    const int expected[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}, {-1, 0}};
    for (const auto& e : expected)
        EXPECT_EQ(GetDayTypeColor(e[0], &view), COLORREF(e[1])) << e[0];
}

TEST(MonthView, UnitsFollowTheFont)
{
    const SMonthView screen = Month(2031, 1, 12);
    EXPECT_EQ(ScreenUnit(&screen), 16);
    EXPECT_EQ(GetMonthWidth(&screen), 224);
    EXPECT_EQ(GetMonthHeight(&screen), 256);
    EXPECT_EQ(GetDayCellSize(&screen), 32);
    const SMonthView paper = Month(2031, 1, 20);
    EXPECT_EQ(PrintUnit(20), 706);
    EXPECT_EQ(GetPrintDayCellSize(&paper), 1412);
}

TEST(MonthView, DayCells)
{
    // March 2015 starts on a Sunday; h = 16, cells of 32.
    const SMonthView march = Month(2015, 3);
    const struct {
        int day;
        RECT cell;
    } cases[] = {
        {1, {192, 64, 224, 96}},
        {2, {0, 96, 32, 128}},
        {30, {0, 224, 32, 256}},   // the sixth week row
        {31, {32, 224, 64, 256}},
    };
    for (const auto& c : cases) {
        RECT got{};
        ASSERT_TRUE(GetDayRect(c.day, &march, nullptr, &got)) << c.day;
        EXPECT_EQ(got.left, c.cell.left) << c.day;
        EXPECT_EQ(got.top, c.cell.top) << c.day;
        EXPECT_EQ(got.right, c.cell.right) << c.day;
        EXPECT_EQ(got.bottom, c.cell.bottom) << c.day;
    }
    RECT unused{};
    EXPECT_FALSE(GetDayRect(32, &march, nullptr, &unused));
    EXPECT_FALSE(GetDayRect(0, &march, nullptr, &unused));
    const SMonthView february = Month(2023, 2);
    EXPECT_FALSE(GetDayRect(29, &february, nullptr, &unused));
}

TEST(MonthView, DayFromPoint)
{
    // March 2031 starts on a Saturday (column 6), in a block of 224 x 256 at (100, 50).
    const SMonthView march = Month(2031, 3);
    const int l = 100, t = 50, r = 324, b = 306;
    const struct {
        int x, y, day;
    } cases[] = {
        {110, 55, 0},     // title
        {110, 90, 0},     // weekday names
        {110, 120, 0},    // empty cell before the 1st
        {270, 120, 1},    // Saturday 1 March
        {300, 120, 2},    // Sunday, seventh column
        {324, 120, 2},    // the far right pixel column counts as the seventh
        {100, 152, 3},    // Monday 3 March, left edge
        {110, 280, 31},   // the sixth week row
        {164, 280, 0},    // empty cell after the last day
        {99, 120, 0},     // outside
    };
    for (const auto& c : cases)
        EXPECT_EQ(DayFromPoint(&march, l, t, r, b, c.x, c.y), c.day) << c.x << "," << c.y;
    // A month too small for a column or a row holds no day.
    EXPECT_EQ(DayFromPoint(&march, 0, 0, 6, 100, 3, 50), 0);
    EXPECT_EQ(DayFromPoint(&march, 0, 0, 100, 7, 50, 3), 0);
}

TEST(MonthView, PointInBoundsIncludesTheEdges)
{
    EXPECT_TRUE(PtInBounds(0, 0, 10, 10, 0, 0));
    EXPECT_TRUE(PtInBounds(0, 0, 10, 10, 10, 10));
    EXPECT_FALSE(PtInBounds(0, 0, 10, 10, 11, 10));
    EXPECT_FALSE(PtInBounds(0, 0, 10, 10, 5, -1));
}

}  // namespace
}  // namespace orvane::test
