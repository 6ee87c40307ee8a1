// The calendar view's profile (XMLDATA 212) in the GUI framework's root of
// the test host, bound to the view's own command factory: its bands docked
// above the view as a picture, and its context menu's day types run on the
// day that was right-clicked.
#include "CalFormView.h"
#include "Resources.h"
#include "idl/Calendar.h"
#include "idl/QMGUILibrary.h"
#include "kit/ViewUtilities.h"

#include "support/GuiTestHost.h"
#include "support/PngCompare.h"

#include <kvcom/module.h>
#include <kvcom/object.h>
#include <kvcom/ptr.h>
#include <kvcom/text.h>
#include <kvgdi/gdi.h>
#include <kvwin/user.h>
#include <kvwin/windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

class CalProfileTest : public gui::test::GuiTestHost {
protected:
    void SetUp() override
    {
        GuiTestHost::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        kv::win::SetMessageBoxEcho(false);
        MoveWindow(main, 0, 0, kWidth, kHeight, TRUE);
        ASSERT_EQ(kv::CreateObject(&view), S_OK);
        ASSERT_EQ(kv::CreateByProgId(u"QMDataTypes.CalendarData", ICalendarSettings::iid, calendar.PutVoid()), S_OK);
        const int week[7] = {CAL_DAY_WORKING, CAL_DAY_WORKING, CAL_DAY_WORKING, CAL_DAY_WORKING,
                             CAL_DAY_WORKING, CAL_DAY_OFF,     CAL_DAY_OFF};
        ASSERT_EQ(calendar->SetWeek(GUID{}, week), S_OK);
        view->UseCalendar(calendar.Get());
        view->SetYear(2031);
        ASSERT_EQ(view->GetGuiObjectFactory(&factory), S_OK);

        // The profile as the view's module keeps it.
        const HINSTANCE module = orvane::ResourceInstance();
        HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(orvane::IDR_CALVIEW_PROFILE), u"XMLDATA");
        ASSERT_TRUE(resource);
        tavrin::kit::TextKeepList keep;
        const char16_t* text = tavrin::kit::LoadTextResource(resource, module, keep);
        ASSERT_TRUE(text);
        GUID id{};
        ASSERT_EQ(gui->CreateProfile(&id), S_OK);
        ASSERT_EQ(Load(id, u"CalcViewProfile", text, factory.Get()), S_OK);
        ASSERT_EQ(gui->ActivateProfile(id), S_OK);
        ASSERT_EQ(gui->SetContainer(container), S_OK);
        RunLoop();
        // The view fills the container the bands leave.
        ASSERT_EQ(view->CreateWnd(container), S_OK);
        RECT area{};
        GetClientRect(container, &area);
        MoveWindow(view->GetWindow(), 0, 0, area.right, area.bottom, TRUE);
        InvalidateRect(view->GetWindow(), nullptr, TRUE);
        UpdateWindow(view->GetWindow());
        RunLoop();
    }
    void TearDown() override
    {
        factory = nullptr;
        if (view)
            view->Release();
        calendar = nullptr;
        GuiTestHost::TearDown();
        kv::win::ResetUser();
    }
    // A client point of the view inside the day's cell.
    POINT DayPoint(int month, int day)
    {
        orvane::CCalViewStrategy* layout = view->Layout();
        RECT area{};
        GetClientRect(view->GetWindow(), &area);
        for (int y = 2; layout && y < area.bottom; y += 4)
            for (int x = 2; x < area.right; x += 4) {
                int m = 0, d = -1;
                if (layout->HitTestDay(nullptr, x, y, &m, &d) && m == month && d == day)
                    return POINT{x + 4, y + 4};
            }
        ADD_FAILURE() << "no cell for " << day << "." << month;
        return POINT{-1, -1};
    }
    int DayType(int day, int month)
    {
        int type = -1;
        calendar->GetDay(GUID{}, day, month, 2031, &type, nullptr, nullptr);
        return type;
    }

    static constexpr int kWidth = 720;
    static constexpr int kHeight = 300;
    orvane::CCalFormView* view = nullptr;
    kv::ComPtr<ICalendarSettings> calendar;
    kv::ComPtr<IGuiObjectFactory> factory;
};

TEST_F(CalProfileTest, ItsBandsDockAboveTheViewAsInTheReference)
{
    ExpectDockedAbove({u"Menu", u"Band.Std", u"Band.Std2"}, u"ContextMenu.1");
    const std::string path = gui::test::OutputPath("calendar_profile_bands.png");
    ASSERT_TRUE(KvRenderWindowToPng(main, path.c_str()));
    EXPECT_LE(gui::test::DifferingPixels(path, std::string(ORVANE_TEST_DIR) + "/render/calendar_profile_bands.png"),
              40);
}

TEST_F(CalProfileTest, TheDayTypeSubmenuWorksOnTheRightClickedDay)
{
    auto menu = Element<IGUIContextMenu>(u"ContextMenu.1");
    ASSERT_TRUE(menu);
    struct Case {
        int month, day;
        UINT item;  // numbered through the submenus: 3, 4 and 5 are the day types
        int type;
    } cases[] = {
        {3, 3, 4, CAL_DAY_OFF},      // a Monday made a day off
        {3, 8, 3, CAL_DAY_WORKING},  // a Saturday made a working day
    };
    for (const Case& c : cases) {
        POINT screen = DayPoint(c.month, c.day);
        ClientToScreen(view->GetWindow(), &screen);
        SendMessageW(view->GetWindow(), WM_CONTEXTMENU, WPARAM(view->GetWindow()), MAKELPARAM(screen.x, screen.y));
        kv::win::QueuePopupMenuAnswer(c.item);
        ASSERT_EQ(menu->TrackPopup(main, screen.x, screen.y), S_OK);
        const auto& entries = kv::win::PopupMenuLog().back().entries;
        ASSERT_GE(entries.size(), 2u);
        EXPECT_EQ(entries[1].text, u"Тип дня");
        EXPECT_TRUE(entries[1].submenu);
        EXPECT_EQ(DayType(c.day, c.month), c.type) << c.day << "." << c.month;
    }
    // The days around them keep the week's types.
    EXPECT_EQ(DayType(4, 3), CAL_DAY_WORKING);
    EXPECT_EQ(DayType(9, 3), CAL_DAY_OFF);
}

}  // namespace
