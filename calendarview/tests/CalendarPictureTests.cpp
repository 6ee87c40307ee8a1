// The year of the fixture calendar in each layout, rendered to PNG and
// compared with the reference pictures in render/; the colours of known
// day cells read from the rendered picture.
#include "CalendarWindow.h"

#include "draw/MonthView.h"

#include "PictureCheck.h"

#include <kvcom/clock.h>
#include <kvgdi/gdi.h>
#include <kvwin/user.h>

#include <gtest/gtest.h>

#include <string>

namespace orvane::test {
namespace {

using caltest::CalendarWindow;
using caltest::CFakeCalData;
using caltest::kUnit;

class CalendarPictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kv::win::ResetWindowManager();
        common::test::InstallDrawing();
        const SYSTEMTIME today{2031, 3, 0, 25, 12, 0, 0, 0};
        KvFixClock(&today);
    }
    void TearDown() override
    {
        KvFixClock(nullptr);
        kv::win::ResetWindowManager();
    }

    // The view's scroll size for a layout with the four-line header.
    static SIZE ScrollSize(int layoutIndex, CFakeCalData& data)
    {
        auto layout = CreateCalViewStrategy(layoutIndex, &data);
        const POINT legend = layout->LegendPlace(kUnit, 3 * kUnit);
        return SIZE{legend.x + 14 * kUnit + 10, 3 * kUnit + layout->YearHeight(kUnit)};
    }

    std::string Compare(CalendarWindow& window, const std::string& name)
    {
        kv::win::PumpMessages();
        return common::test::CompareWithReference(window.Window(), std::string(ORVANE_TEST_DIR) + "/render/" + name,
                                                  name);
    }

    CFakeCalData data;
};

TEST_F(CalendarPictureTest, EachLayoutMatchesItsReference)
{
    const char* names[] = {"year_quarters_rows.png", "year_quarters_columns.png", "year_decades_rows.png",
                           "year_decades_columns.png"};
    for (int layout = 0; layout < 4; ++layout) {
        CalendarWindow window(data, layout, 0, ScrollSize(layout, data));
        window.Layout().SetSelectCurDate(true);
        const std::string problem = Compare(window, names[layout]);
        EXPECT_TRUE(problem.empty()) << problem;
    }
}

TEST_F(CalendarPictureTest, WithoutTheLegendAndWithTheOneLineHeader)
{
    data.legendShown = false;
    CalendarWindow window(data, 2, 1, ScrollSize(2, data));
    const std::string problem = Compare(window, "year_decades_rows_no_legend.png");
    EXPECT_TRUE(problem.empty()) << problem;
}

TEST_F(CalendarPictureTest, DayCellsShowTheirTypes)
{
    CalendarWindow window(data, 0, 0, ScrollSize(0, data));
    window.Layout().SetSelectCurDate(true);
    kv::win::PumpMessages();
    HBITMAP picture = KvRenderWindowToBitmap(window.Window());
    ASSERT_TRUE(picture);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, picture);
    // March sits at (510, 58) in quarters-horizontal below the four-line header.
    SMonthView march;
    InitMonthView(3, &march, 2031);
    march.font.lfHeight = 12;
    auto at = [&](int day, int dx, int dy) {
        RECT cell{};
        GetDayRect(day, &march, nullptr, &cell);
        return GetPixel(dc, 510 + cell.left + dx, 58 + cell.top + dy);
    };
    const struct {
        int day;
        COLORREF colour;
        const char* what;
    } cells[] = {
        {3, RGB(255, 255, 255), "a working Monday: the background"},
        {8, RGB(0, 255, 0), "the holiday"},
        {9, RGB(255, 0, 0), "a Sunday off"},
        {12, RGB(255, 255, 0), "the non-standard day"},
        {15, RGB(255, 255, 255), "the working Saturday"},
        {25, RGB(0, 128, 255), "today"},
    };
    for (const auto& c : cells)
        EXPECT_EQ(at(c.day, 4, 4), c.colour) << c.what;
    EXPECT_EQ(at(17, 30, 2), GetSysColor(COLOR_HIGHLIGHT)) << "a job day's triangle";
    EXPECT_EQ(at(16, 30, 2), RGB(255, 0, 0)) << "no triangle without a job";
    EXPECT_EQ(at(3, 0, 0), RGB(0, 0, 0)) << "the grid line outside the inset cell";
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(picture);
}

TEST_F(CalendarPictureTest, DamagedStateStaysInsideTheWindow)
{
    // A calendar that answers nothing and a font of 0 points: nothing to see, nothing broken.
    data.hasCalendar = false;
    data.font.lfHeight = 0;
    CalendarWindow window(data, 3, 0, SIZE{300, 200});
    const SIZE size = window.Paint();
    EXPECT_EQ(size.cy, 30);  // the margins alone
    // Every month shrinks to the point (10, 10): the first one holds it, with no day.
    int month = 0, day = 0;
    RECT rect{};
    EXPECT_TRUE(window.Layout().HitTestDay(&rect, 10, 10, &month, &day));
    EXPECT_EQ(month, 1);
    EXPECT_EQ(day, 0);
    window.Layout().TrackMouse(10, 10);
    EXPECT_EQ(window.Layout().HoverDay(), -1);
}

}  // namespace
}  // namespace orvane::test
