// The four year layouts with h = 16: places, labels, legend and heights as
// tables, the hit tests, the hover highlight through mouse moves, and the
// header chain above them.
#include "CalendarWindow.h"

#include "draw/CalViewDecorator.h"
#include "draw/CalViewStrategy.h"

#include "common/ui/AnsiText.h"
#include "PictureCheck.h"

#include <kvwin/user.h>

#include <gtest/gtest.h>

namespace orvane::test {
namespace {

using caltest::CalendarWindow;
using caltest::CFakeCalData;
using caltest::kUnit;

constexpr SIZE kWindow{1100, 1200};

bool Same(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kv::win::ResetWindowManager();
        common::test::InstallDrawing();
    }
    void TearDown() override { kv::win::ResetWindowManager(); }
    CFakeCalData data;
};

TEST_F(LayoutTest, PlacesLabelsLegendAndHeightOfEachLayout)
{
    const int Y = 3 * kUnit;
    const struct {
        int layout;
        POINT first, last;       // months 1 and 12
        RECT firstLabel, lastLabel;
        POINT legend;
        int height;
    } cases[] = {
        {0, {42, Y + 10}, {510, Y + 793}, {10, Y + 74, 42, Y + 266}, {10, Y + 857, 42, Y + 1049}, {744, Y + 10}, 1054},
        {1, {10, Y + 42}, {712, Y + 564}, {10, Y + 10, 234, Y + 42}, {712, Y + 10, 936, Y + 42}, {946, Y + 42}, 825},
        {2, {42, Y + 10}, {744, Y + 532}, {10, Y + 74, 42, Y + 266}, {10, Y + 596, 42, Y + 788}, {978, Y + 10}, 793},
        {3, {10, Y + 42}, {478, Y + 825}, {10, Y + 10, 234, Y + 42}, {478, Y + 10, 702, Y + 42}, {712, Y + 42}, 1086},
    };
    for (const auto& c : cases) {
        auto layout = CreateCalViewStrategy(c.layout, &data);
        ASSERT_TRUE(layout);
        const POINT first = layout->MonthPlace(1, kUnit, Y), last = layout->MonthPlace(12, kUnit, Y);
        EXPECT_EQ(first.x, c.first.x) << c.layout;
        EXPECT_EQ(first.y, c.first.y) << c.layout;
        EXPECT_EQ(last.x, c.last.x) << c.layout;
        EXPECT_EQ(last.y, c.last.y) << c.layout;
        EXPECT_TRUE(Same(layout->GroupLabelRect(1, kUnit, Y), c.firstLabel)) << c.layout;
        EXPECT_TRUE(Same(layout->GroupLabelRect(layout->Groups(), kUnit, Y), c.lastLabel)) << c.layout;
        const POINT legend = layout->LegendPlace(kUnit, Y);
        EXPECT_EQ(legend.x, c.legend.x) << c.layout;
        EXPECT_EQ(legend.y, c.legend.y) << c.layout;
        EXPECT_EQ(layout->YearHeight(kUnit), c.height) << c.layout;
    }
    EXPECT_FALSE(CreateCalViewStrategy(4, &data));
}

TEST_F(LayoutTest, TheFirstRowStartsRightBelowTheHeader)
{
    // Header kind, offset of the first month row below the document's top.
    const int cases[][2] = {{0, 3 * kUnit + 10}, {1, 2 * kUnit + 10}, {2, 10}};
    for (int layout : {0, 2}) {
        for (const auto& c : cases) {
            CalendarWindow window(data, layout, c[0], kWindow);
            const SIZE size = window.Paint();
            EXPECT_EQ(size.cy, window.Layout().YearHeight(kUnit)) << layout << "/" << c[0];
            RECT rect{};
            int month = 0, day = 0;
            ASSERT_TRUE(window.Layout().HitTestDay(&rect, 42, c[1], &month, &day)) << layout << "/" << c[0];
            EXPECT_EQ(month, 1);
            EXPECT_EQ(day, 0);  // the title
            EXPECT_TRUE(window.Layout().HitTestDay(&rect, 41, c[1] - 1, &month, &day));  // the frame's edge
            EXPECT_FALSE(window.Layout().HitTestDay(&rect, 40, c[1] - 2, &month, &day));
            EXPECT_EQ(day, -1);
        }
    }
}

TEST_F(LayoutTest, DaysUnderPointsWithTheEdgesOfTheMonthRectangle)
{
    // Without a header: March of quarters-horizontal sits at (510, 10), of
    // decades-vertical at (10, 42 + 2 * 261); its 1st is a Saturday.
    const struct {
        int layout;
        int x, y;
        bool hit;
        int month, day;
    } cases[] = {
        {0, 509, 9, true, 3, 0},            // the frame's top-left corner
        {0, 509 + 226, 9 + 258, true, 3, 0},  // its bottom-right corner: an empty cell
        {0, 509 + 227, 20, false, 0, -1},
        {0, 510 + 5 * 32 + 5, 10 + 64 + 5, true, 3, 1},
        {3, 10, 564, true, 3, 0},
        {3, 9, 564, false, 0, -1},          // the block itself, without the frame
        {3, 10 + 6 * 32 + 5, 564 + 64 + 5, true, 3, 2},
    };
    for (const auto& c : cases) {
        // Hit tests need no picture: without a header the offsets are those of a first paint.
        auto layout = CreateCalViewStrategy(c.layout, &data);
        RECT rect{};
        int month = 0, day = 0;
        EXPECT_EQ(layout->HitTestDay(&rect, c.x, c.y, &month, &day), c.hit) << c.layout << ": " << c.x << "," << c.y;
        EXPECT_EQ(month, c.month) << c.x << "," << c.y;
        EXPECT_EQ(day, c.day) << c.x << "," << c.y;
    }
}

TEST_F(LayoutTest, LegendSwatchesOnlyAndNothingWhileHidden)
{
    CalendarWindow window(data, 0, 2, kWindow);
    window.Paint();
    // The legend of quarters-horizontal at (744, 10); a = 32, rows 2..5.
    const struct {
        int x, y, answer;
    } cases[] = {
        {744 + 5, 10 + 64 + 5, 0},
        {744 + 27, 10 + 96 - 5, 0},
        {744 + 4, 10 + 64 + 5, -1},   // outside the shrunk square
        {744 + 16, 10 + 96 + 16, 1},
        {744 + 16, 10 + 128 + 16, 2},
        {744 + 16, 10 + 160 + 16, 3},
        {744 + 100, 10 + 160 + 16, -1},  // the text of the row
        {744 + 16, 10 + 16, -1},         // above the rows
    };
    for (const auto& c : cases)
        EXPECT_EQ(window.Layout().HitTestLegend(c.x, c.y), c.answer) << c.x << "," << c.y;
    data.legendShown = false;
    EXPECT_EQ(window.Layout().HitTestLegend(744 + 16, 10 + 64 + 16), -1);
}

TEST_F(LayoutTest, HoverMarksFollowTheMouse)
{
    CalendarWindow window(data, 0, 0, kWindow);
    window.Paint();
    CCalYearViewStrategy& layout = window.Layout();
    // January at (42, 58): its title, then the 6th (a Monday, row 1 of the weeks).
    layout.TrackMouse(100, 65);
    EXPECT_EQ(layout.HoverMonth(), 1);
    EXPECT_EQ(layout.HoverDay(), -1);
    EXPECT_EQ(window.PixelOnScreen(41, 100), RGB(0, 0, 0));  // the month frame in the line colour
    layout.TrackMouse(42 + 5, 58 + 96 + 5);
    EXPECT_EQ(layout.HoverDay(), 6);
    // The day's mark: a black frame one pixel inside the cell (42, 154, 74, 186).
    EXPECT_EQ(window.PixelOnScreen(43 + 10, 155), RGB(0, 0, 0));
    const int asked = data.dayQuestions;
    layout.TrackMouse(42 + 20, 58 + 96 + 20);  // still the 6th
    EXPECT_EQ(data.dayQuestions, asked);
    EXPECT_EQ(layout.HoverDay(), 6);

    // Scrolling keeps both; a new header height forgets the day.
    data.scroll = POINT{0, 5};
    window.Paint();
    EXPECT_EQ(layout.HoverMonth(), 1);
    EXPECT_EQ(layout.HoverDay(), 6);
    window.SetHeaderKind(1);
    window.Paint();
    EXPECT_EQ(layout.HoverMonth(), 1);
    EXPECT_EQ(layout.HoverDay(), -1);

    // The gap between the first two months: no marks, the tip deactivated.
    EXPECT_EQ(window.TipDeactivations(), 0);
    layout.TrackMouse(42 + 224 + 5, 100);
    EXPECT_EQ(layout.HoverMonth(), -1);
    EXPECT_EQ(layout.HoverDay(), -1);
    EXPECT_EQ(window.TipDeactivations(), 1);
    EXPECT_EQ(window.PixelOnScreen(41, 100), RGB(255, 255, 255));  // the frame went with the background colour
}

TEST_F(LayoutTest, WithoutAProviderNothingIsDrawnOrHit)
{
    auto layout = CreateCalViewStrategy(0, nullptr);
    SIZE size{1, 1};
    HDC screen = GetDC(nullptr);
    layout->Draw(&size, screen, 0, 0);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(size.cx, 0);
    EXPECT_EQ(size.cy, 0);
    int month = 0, day = 0;
    EXPECT_FALSE(layout->HitTestDay(nullptr, 50, 50, &month, &day));
    EXPECT_EQ(day, -1);
    EXPECT_EQ(layout->HitTestLegend(750, 80), -1);
    layout->TrackMouse(50, 50);
    EXPECT_EQ(layout->HoverMonth(), -1);
}

TEST_F(LayoutTest, HeaderTexts)
{
    EXPECT_EQ(common::FromAnsi(CalHeaderText(&data, true)),
              u"Текущий год: 2031\nДата начала проекта: 01.03.2031\nДата окончания проекта: 30.11.2031\n"
              u"Продолжительность проекта (дни): 275");
    data.duration = -1;
    EXPECT_EQ(common::FromAnsi(CalHeaderText(&data, true)),
              u"Текущий год: 2031\nДата начала проекта: 01.03.2031\nДата окончания проекта: 30.11.2031\n"
              u"Продолжительность проекта (дни): ");
    EXPECT_EQ(common::FromAnsi(CalHeaderText(&data, false)), u"Текущий год: 2031");

    CalendarWindow window(data, 0, 0, kWindow);
    HDC hdc = GetDC(window.Window());
    const struct {
        int kind, height;
    } heights[] = {{0, 3 * kUnit}, {1, 2 * kUnit}, {2, 0}};
    for (const auto& h : heights) {
        auto chain = MakeCalViewChain(h.kind, &data, nullptr);
        SIZE size{-1, -1};
        chain->Draw(&size, hdc, 0, 0);
        EXPECT_EQ(size.cy, h.height) << h.kind;
        EXPECT_EQ(size.cx, 0);
    }
    ReleaseDC(window.Window(), hdc);
}

}  // namespace
}  // namespace orvane::test
