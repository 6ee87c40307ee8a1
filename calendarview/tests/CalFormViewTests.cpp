// The calendar view object: what it answers by the contract before it is
// bound to a plan, its window's number through automation, the scroll size
// of the four layouts and the window's layout and year commands.
#include "CalFormView.h"

#include <kvcom/clock.h>
#include <kvcom/object.h>
#include <kvcom/ptr.h>
#include <kvcom/text.h>
#include <kvwin/user.h>
#include <kvwin/windows.h>

#include <gtest/gtest.h>

namespace {

// Gives each test a view with its own window inside a 400 by 300 parent. No plan is bound, so
// layouts, commands and colours are tried without any data.
struct CalViewWindowFixture : ::testing::Test {
    void SetUp() override
    {
        parent = CreateWindowExW(0, u"STATIC", u"", WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(parent);
        ASSERT_EQ(kv::CreateObject(&view), S_OK);
        ASSERT_EQ(view->CreateWnd(parent), S_OK);
        MoveWindow(view->GetWindow(), 0, 0, 400, 300, TRUE);
    }
    // The null checks cover a SetUp that stopped at a failed ASSERT, after which this still runs.
    void TearDown() override
    {
        if (view)
            view->Release();
        if (parent)
            DestroyWindow(parent);
    }
    // SendMessageW returns only after the window has handled the command, so the caller can check
    // the result at once.
    void Command(int id) { SendMessageW(view->GetWindow(), WM_COMMAND, WPARAM(id), 0); }

    HWND parent = nullptr;
    orvane::CCalFormView* view = nullptr;
};

TEST(CalFormView, ContractAnswersOfAViewWithoutAPlan)
{
    kv::ComPtr<IFormViewWindow> window;
    ASSERT_EQ(kv::CreateByProgId(u"Stavel4.CalendarView", IFormViewWindow::iid, window.PutVoid()), S_OK);
    kv::Bstr name, status;
    EXPECT_EQ(window->GetViewTypeName(&name), S_OK);
    EXPECT_EQ(kv::ToUtf8(name.Get()), "Calendar View");
    EXPECT_EQ(window->GetPermanentStatus(&status), S_OK);
    EXPECT_EQ(SysStringLen(status.Get()), 0u);
    EXPECT_EQ(window->GetViewTypeName(nullptr), E_INVALIDARG);

    kv::ComPtr<ISpecifyPropertyPages> pages;
    ASSERT_EQ(window->QueryInterface(ISpecifyPropertyPages::iid, pages.PutVoid()), S_OK);
    // Starts with a count of 5 and a bogus pointer, so the zero and null checked below can only
    // have been written by GetPages.
    CAUUID list{5, reinterpret_cast<GUID*>(8)};
    EXPECT_EQ(pages->GetPages(&list), S_OK);
    EXPECT_EQ(list.cElems, 0u);
    EXPECT_EQ(list.pElems, nullptr);

    CLSID clsid{};
    kv::ComPtr<IPersistStorage> persist;
    ASSERT_EQ(window->QueryInterface(IPersistStorage::iid, persist.PutVoid()), S_OK);
    EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_QMCalendarFormView);

    // No site, hence no document and no view types: an unknown type.
    EXPECT_EQ(window->Init(GUID{}, GUID{}), E_INVALIDARG);
}

TEST_F(CalViewWindowFixture, HwndThroughAutomationNamesTheViewWindow)
{
    kv::ComPtr<IDispatch> dispatch;
    ASSERT_EQ(view->QueryInterface(_ICalFormView::iid, dispatch.PutVoid()), S_OK);
    DISPPARAMS none{};
    kv::Variant result;
    ASSERT_EQ(dispatch->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
    // Both types hold a 32-bit integer in the same place of the variant, so lVal reads either one.
    ASSERT_TRUE(result.vt == VT_I4 || result.vt == VT_INT);
    EXPECT_EQ(LongToHandle(result.lVal), view->GetWindow());
    EXPECT_TRUE(IsWindow(LongToHandle(result.lVal)));
    EXPECT_EQ(view->get_hWnd(nullptr), E_POINTER);
}

TEST(CalFormViewSize, YearAreaAndHeaderByLayoutHeaderAndLegend)
{
    // A 12-point font on a 96 dpi screen: h = 16, month 224 x 256, cell 32.
    const struct {
        // The two rows for layout 0 differ only by the legend: 746 + 224 + 10 = 980, a month's
        // width and a gap, with the height unchanged. Layout 7 is none of the four and gives 1 by
        // 1.
        int layout, header;
        bool legend;
        SIZE expected;
    } cases[] = {
        {0, 0, false, {746, 1122}}, {0, 0, true, {980, 1122}},  {1, 1, false, {946, 884}},
        {2, 1, false, {975, 840}},  {3, 2, false, {712, 1113}}, {7, 2, false, {1, 1}},
    };
    for (const auto& c : cases) {
        const SIZE size = orvane::CCalFormView::ContentSize(c.layout, c.header, c.legend, 16);
        EXPECT_EQ(size.cx, c.expected.cx) << c.layout << " " << c.header << " " << c.legend;
        EXPECT_EQ(size.cy, c.expected.cy) << c.layout << " " << c.header << " " << c.legend;
    }
}

TEST_F(CalViewWindowFixture, LayoutCommandSizesTheScrollAreaForFontAndLegend)
{
    // Header mode 0 without a legend is the first row of the size table above, so the command must
    // arrive at the same 746 by 1122.
    view->SetHeaderMode(0);
    view->SetLegendShown(false);
    Command(orvane::CVC_QUARTERS_HORIZONTAL);
    EXPECT_EQ(view->LayoutIndexValue(), 0);
    EXPECT_EQ(view->ScrollSize().cx, 746);
    EXPECT_EQ(view->ScrollSize().cy, 1122);

    view->SetLegendShown(true);
    EXPECT_EQ(view->ScrollSize().cx, 746 + 224 + 10);

    // The scroll size follows the font without a new layout command. Only the direction is checked
    // here, not exact sizes.
    view->SetFontHeight(8);
    EXPECT_LT(view->ScrollSize().cx, 746 + 224 + 10);
    EXPECT_LT(view->ScrollSize().cy, 1122);

    // The layout already shown: nothing changes, not even the modified flag.
    view->SetFontHeight(12);
    // The setters before may have marked the view, so the flag is cleared to show the effect of
    // the command alone.
    view->ClearModified();
    Command(orvane::CVC_QUARTERS_HORIZONTAL);
    EXPECT_FALSE(view->Modified());

    Command(orvane::CVC_QUARTERS_VERTICAL);
    EXPECT_EQ(view->LayoutIndexValue(), 1);
    EXPECT_TRUE(view->Modified());
    ASSERT_NE(view->Layout(), nullptr);
}

// Each limit holds only in the direction of its command. From 2060 a step back gives 2059 and from
// 1990 a step forward gives 1991, so a year outside the range is not pulled to the nearest limit.
// SetYear itself takes such years as they are.
TEST_F(CalViewWindowFixture, YearCommandsStayWithin2000And2050)
{
    const struct {
        int start, command, expected;
    } cases[] = {
        {2049, orvane::CVC_NEXT_YEAR, 2050},     {2050, orvane::CVC_NEXT_YEAR, 2050},
        {2001, orvane::CVC_PREVIOUS_YEAR, 2000}, {2000, orvane::CVC_PREVIOUS_YEAR, 2000},
        {2060, orvane::CVC_PREVIOUS_YEAR, 2059}, {1990, orvane::CVC_NEXT_YEAR, 1991},
    };
    for (const auto& c : cases) {
        view->SetYear(c.start);
        Command(c.command);
        EXPECT_EQ(view->GetYear(), c.expected) << c.start << " " << c.command;
    }
}

TEST_F(CalViewWindowFixture, KeyboardContextMenuTakesTheClientAreasTopLeft)
{
    // An lParam of -1 is how Windows marks a context menu opened from the keyboard. It is not a
    // screen position, so converting it like a mouse point would give a place outside the client
    // area.
    SendMessageW(view->GetWindow(), WM_CONTEXTMENU, WPARAM(view->GetWindow()), LPARAM(-1));
    EXPECT_EQ(view->ContextPoint().x, 0);
    EXPECT_EQ(view->ContextPoint().y, 0);
}

TEST_F(CalViewWindowFixture, LegendSwatchTakesTheChosenColourWithoutMarkingTheView)
{
    // Enlarged from the fixture's 400 by 300 to give the legend room beside the months.
    MoveWindow(view->GetWindow(), 0, 0, 1600, 1200, TRUE);
    orvane::CCalViewStrategy* layout = view->Layout();
    ASSERT_NE(layout, nullptr);
    // Paint once so that the layout knows where it drew the legend.
    UpdateWindow(view->GetWindow());
    HDC dc = GetDC(view->GetWindow());
    SIZE drawn{};
    // Draws once more into the window's own device context at offset 0, 0, so that hit tests and
    // client coordinates agree.
    layout->Draw(&drawn, dc, 0, 0);
    ReleaseDC(view->GetWindow(), dc);
    POINT dayOff{-1, -1};
    // Searches a grid of 3 pixels for the swatch that answers 2. The inner break leaves only the
    // row; the test on dayOff.x ends the outer loop.
    for (int y = 0; y < 1200 && dayOff.x < 0; y += 3)
        for (int x = 0; x < 1600; x += 3)
            if (layout->HitTestLegend(x, y) == 2) {
                dayOff = POINT{x, y};
                break;
            }
    ASSERT_GE(dayOff.x, 0) << "no day-off swatch found";

    view->ClearModified();
    // Queued before the click, because the colour is asked for while SendMessageW is still
    // running.
    kv::win::QueueColorAnswer(RGB(10, 20, 30));
    SendMessageW(view->GetWindow(), WM_LBUTTONDOWN, 0, MAKELPARAM(dayOff.x, dayOff.y));
    EXPECT_EQ(view->Color(orvane::ECalColor::DayOff), RGB(10, 20, 30));
    EXPECT_FALSE(view->Modified());

    // Cancelled: the colour stays.
    kv::win::QueueColorAnswer(std::nullopt);
    // Clicks the same swatch again. With no colour in the answer, the one chosen before must
    // remain.
    SendMessageW(view->GetWindow(), WM_LBUTTONDOWN, 0, MAKELPARAM(dayOff.x, dayOff.y));
    EXPECT_EQ(view->Color(orvane::ECalColor::DayOff), RGB(10, 20, 30));
}

}  // namespace

namespace {

TEST(CalFormView, ANewViewShowsTheYearOfTheFixedClock)
{
    // Two different years, so that neither a constant nor the machine's real date could satisfy
    // both.
    for (const WORD year : {WORD(2033), WORD(2007)}) {
        SYSTEMTIME today{};
        today.wYear = year;
        today.wMonth = 12;
        today.wDay = 31;
        today.wHour = 23;
        // Set before the view is created, since the year is checked on the new object with no
        // SetYear call. At 23:00 on 31 December, a clock reading shifted an hour forward would
        // already show the next year.
        KvFixClock(&today);
        orvane::CCalFormView* view = nullptr;
        ASSERT_EQ(kv::CreateObject(&view), S_OK);
        EXPECT_EQ(view->GetYear(), year);
        view->Release();
    }
    KvFixClock(nullptr);
}

}  // namespace
