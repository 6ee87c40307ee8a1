// The status bar control, monitors and the pop-up menu log as a framework
// uses them.
#include <kvwin/commctrl.h>
#include <kvwin/user.h>
#include <kvwin/windows.h>

#include <gtest/gtest.h>

namespace {

// Checks the status bar's placement and text, the monitor queries and the record kept of pop-up
// menus. Each test sets up its own windows or screen layout, calls the ordinary window functions
// and compares the results. Screen size, monitors and windows are shared by the whole process, so
// the fixture resets the window manager after each test to keep one layout from reaching the next.
class Screen : public ::testing::Test {
protected:
    void TearDown() override { kv::win::ResetWindowManager(); }
};

TEST_F(Screen, StatusBarKeepsOnePaneAlongTheParentsBottom)
{
    InitCommonControls();
    HWND parent = CreateWindowExW(0, u"STATIC", nullptr, WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                                  nullptr, nullptr);
    // The bar is created with no position or size; the rectangle checked below has to come from
    // the parent's 300 by 200.
    HWND bar = CreateWindowExW(0, STATUSCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0, parent,
                               nullptr, nullptr, nullptr);
    ASSERT_TRUE(bar);
    RECT r{};
    GetWindowRect(bar, &r);
    EXPECT_EQ(r.bottom, 200);
    EXPECT_EQ(r.right - r.left, 300);
    SetWindowPos(parent, nullptr, 0, 0, 250, 150, SWP_NOMOVE | SWP_NOZORDER);
    // The parent is a plain static, so the test passes the size change on itself, as a frame
    // window would. lParam is 0, which means the bar must measure its parent and not trust the
    // message.
    SendMessageW(bar, WM_SIZE, SIZE_RESTORED, 0);
    GetWindowRect(bar, &r);
    EXPECT_EQ(r.bottom, 150);
    EXPECT_EQ(r.right - r.left, 250);

    EXPECT_TRUE(SendMessageW(bar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(u"Готово")));
    EXPECT_FALSE(SendMessageW(bar, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(u"x")));  // one pane only
    char16_t wide[16]{};
    EXPECT_EQ(SendMessageW(bar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(wide)), 6);
    EXPECT_EQ(std::u16string(wide), u"Готово");
    char ansi[16]{};
    EXPECT_EQ(SendMessageW(bar, SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(ansi)), 6);
    // The narrow text is Windows-1251, one byte per letter, so its length is 6 just as in the wide
    // call.
    EXPECT_EQ(std::string(ansi), "\xC3\xEE\xF2\xEE\xE2\xEE");
    RECT pane{};
    ASSERT_TRUE(SendMessageW(bar, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&pane)));
    EXPECT_EQ(pane.left, 0);
    EXPECT_LT(pane.right, 250);  // the grip keeps its corner
}

TEST_F(Screen, MonitorsAnswerForPointsAndRectangles)
{
    // The work area ends 40 short of the screen's 1024, so the checks below can tell which of the
    // two a query uses: the full-screen height is derived from 984, giving 965.
    RECT work{0, 0, 1280, 984};
    kv::win::SetScreen(1280, 1024, &work);
    // The second monitor begins at x = 1280, where the first one ends, as right edges are
    // exclusive.
    kv::win::AddMonitor(RECT{1280, 0, 2560, 1024}, RECT{1280, 0, 2560, 1024});
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CYFULLSCREEN), 984 - 19);
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    EXPECT_EQ(area.bottom, 984);
    RECT desktop{};
    GetWindowRect(GetDesktopWindow(), &desktop);
    EXPECT_EQ(desktop.right, 1280);

    HMONITOR primary = MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONULL);
    HMONITOR second = MonitorFromPoint(POINT{1300, 10}, MONITOR_DEFAULTTONULL);
    ASSERT_TRUE(primary && second);
    EXPECT_NE(primary, second);
    EXPECT_EQ(MonitorFromPoint(POINT{-5, 10}, MONITOR_DEFAULTTONULL), nullptr);
    // The point lies off every monitor: the null default gives nothing, while the nearest one to x
    // = -5 is the primary.
    EXPECT_EQ(MonitorFromPoint(POINT{-5, 10}, MONITOR_DEFAULTTONEAREST), primary);
    EXPECT_EQ(MonitorFromPoint(POINT{9000, 10}, MONITOR_DEFAULTTONEAREST), second);
    // 80 of its 300 columns lie on the primary and 220 on the second, and the larger share wins.
    RECT straddling{1200, 0, 1500, 100};
    EXPECT_EQ(MonitorFromRect(&straddling, MONITOR_DEFAULTTONULL), second);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetMonitorInfoW(second, &info));
    EXPECT_EQ(info.rcWork.left, 1280);
    // The primary flag must be absent here, as this is the added monitor.
    EXPECT_EQ(info.dwFlags, 0u);

    // The reset is itself under test: the width returns to 1024 and the added monitor is gone.
    kv::win::ResetWindowManager();
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(MonitorFromPoint(POINT{1300, 10}, MONITOR_DEFAULTTONULL), nullptr);
}

TEST_F(Screen, PopupMenuLogShowsEntriesAndRefusesGreyedAnswers)
{
    HWND owner = CreateWindowExW(0, u"STATIC", nullptr, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 1, u"Копировать");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING | MF_GRAYED | MF_CHECKED, 2, u"Вставить");
    // Command 2 is the greyed entry. With TPM_RETURNCMD the call returns the chosen command, so 0
    // says that the answer was refused, and the log must record 0 too.
    kv::win::QueuePopupMenuAnswer(2);
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 40, 50, 0, owner, nullptr), 0);
    const auto& record = kv::win::PopupMenuLog().back();
    EXPECT_EQ(record.x, 40);
    EXPECT_EQ(record.y, 50);
    // Stops here on a wrong count, because the lines below index the entries directly.
    ASSERT_EQ(record.entries.size(), 3u);
    EXPECT_TRUE(record.entries[1].separator);
    EXPECT_FALSE(record.entries[2].enabled);
    EXPECT_TRUE(record.entries[2].checked);
    EXPECT_EQ(record.entries[0].text, u"Копировать");
    EXPECT_EQ(record.answer, 0u);
    DestroyMenu(menu);
}

}  // namespace
