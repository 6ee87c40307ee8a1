// Dragging bands with the mouse, as the user does: docked bands float,
// floating ones dock unless Ctrl is held, a cancelled drag changes nothing,
// and the frame shown meanwhile leaves the screen as it was.
#include "support/GuiFakes.h"
#include "support/GuiTestHost.h"
#include "support/PngCompare.h"
#include "support/ProfileFixture.h"

#include <kvcom/text.h>
#include <kvgdi/gdi.h>
#include <kvgdi/wingdi.h>
#include <kvwin/user.h>
#include <kvwin/windows.h>

#include <vector>

namespace gui::test {
namespace {

class BandDrags : public GuiTestHost {
protected:
    void SetUp() override
    {
        GuiTestHost::SetUp();
        factory = new CTestFactory(std::make_shared<CallLog>());
        GUID id{};
        ASSERT_EQ(gui->CreateProfile(&id), S_OK);
        ASSERT_EQ(Load(id, u"Table1ViewProfile", ReadProfileFixture(), factory), S_OK);
        ASSERT_EQ(gui->ActivateProfile(id), S_OK);
        ASSERT_EQ(gui->SetContainer(container), S_OK);
        // Lets the layout settle, so that the rectangles read by the tests are final.
        RunLoop();
        kv::ComPtr<IUnknown> object;
        gui->GetGUIObjectByName(kv::Bstr(u"Band.Std"), &object);
        auto band = object.As<IGUIBand>();
        ASSERT_TRUE(band);
        band->GetWndHandle(&tools);
    }
    RECT Tools() const
    {
        RECT rc{};
        GetWindowRect(tools, &rc);
        return rc;
    }
    // A docked band is a child window and a floating one is not, so the style bit tells the two
    // apart.
    bool Docked() const { return (GetWindowLongPtrW(tools, GWL_STYLE) & WS_CHILD) != 0; }
    // Presses, moves by way of the midpoint, then to the target, and releases. The loop runs after
    // each step, so the drag is seen as separate moves; from (0, 0) to (200, 140) it passes
    // through (100, 70).
    void Drag(POINT from, POINT to)
    {
        kv::win::MouseDown(kv::win::Button::Left, from.x, from.y);
        RunLoop();
        kv::win::MouseMove((from.x + to.x) / 2, (from.y + to.y) / 2);
        RunLoop();
        kv::win::MouseMove(to.x, to.y);
        RunLoop();
        kv::win::MouseUp(kv::win::Button::Left, to.x, to.y);
        RunLoop();
    }
    // The tools band's gripper, or its caption when floating.
    POINT Handle() const
    {
        RECT rc = Tools();
        // The grip point depends on the current state, so Handle has to be asked again after each
        // drag.
        return Docked() ? POINT{rc.left + 4, (rc.top + rc.bottom) / 2} : POINT{rc.left + 20, rc.top + 6};
    }

    kv::ComPtr<CTestFactory> factory;
    HWND tools = nullptr;
};

TEST_F(BandDrags, DockedBandsFloatAndCtrlKeepsThemFloating)
{
    ASSERT_TRUE(Docked());
    Drag(Handle(), POINT{200, 140});
    ASSERT_FALSE(Docked()) << "dropped into the workspace";
    RECT floating = Tools();

    // Held down from before the press until after the drop, so the key counts for the whole drag.
    kv::win::KeyDown(VK_CONTROL);
    RunLoop();
    // Three pixels from the top is a place where the band would dock without Ctrl, as the same
    // drop further down shows.
    Drag(Handle(), POINT{200, 3});
    kv::win::KeyUp(VK_CONTROL);
    RunLoop();
    EXPECT_FALSE(Docked()) << "Ctrl held: no docking";
    // The band did move; otherwise a drag that never started would pass as one that did not dock.
    EXPECT_NE(Tools().top, floating.top);

    Drag(Handle(), POINT{200, 3});
    EXPECT_TRUE(Docked()) << "a new row above the menu";
    RECT container{};
    GetWindowRect(this->container, &container);
    // The workspace starts at or below the band's bottom edge, so docking took room from it
    // instead of covering it.
    EXPECT_GE(container.top, Tools().bottom);
}

TEST_F(BandDrags, ACancelledDragLeavesTheBandAndTheScreenAsTheyWere)
{
    RECT before = Tools();
    POINT from = Handle();
    HDC screen = GetDC(nullptr);
    // Each pixel, row by row, so that (x, y) is found at y * kMainWidth + x. It serves to count
    // what the drag frame changes.
    std::vector<COLORREF> screenBefore;
    for (int y = 0; y < kMainHeight; ++y)
        for (int x = 0; x < kMainWidth; ++x)
            screenBefore.push_back(GetPixel(screen, x, y));
    // A coarser sample, each 7th column and 5th row, for the check after the drag that the screen
    // is as it was.
    std::vector<COLORREF> pixels;
    for (int x = 0; x < kMainWidth; x += 7)
        for (int y = 0; y < kMainHeight; y += 5)
            pixels.push_back(GetPixel(screen, x, y));
    kv::win::MouseDown(kv::win::Button::Left, from.x, from.y);
    RunLoop();
    kv::win::MouseMove(150, 120);
    RunLoop();
    // Meanwhile the frame shows on the screen, 2 pixels wide around the band's size.
    size_t shown = 0;
    HDC now = GetDC(nullptr);
    for (int y = 0; y < kMainHeight; ++y)
        for (int x = 0; x < kMainWidth; ++x)
            shown += GetPixel(now, x, y) != screenBefore[size_t(y) * kMainWidth + x];
    ReleaseDC(nullptr, now);
    // At least half of the frame's top and bottom edges (the rest may lie
    // where the pattern leaves the pixel as it was).
    EXPECT_GT(shown, size_t(before.right - before.left)) << "the frame is visible";
    // The Windows key cancels the drag. The button goes up only afterwards, at the place where the
    // band would otherwise have been dropped.
    kv::win::KeyDown(VK_LWIN);
    RunLoop();
    kv::win::KeyUp(VK_LWIN);
    kv::win::MouseUp(kv::win::Button::Left, 150, 120);
    RunLoop();
    RECT after = Tools();
    EXPECT_TRUE(EqualRect(&before, &after));
    EXPECT_TRUE(Docked());
    size_t at = 0, differing = 0;
    // Must walk columns and rows in the same order as when pixels was filled, because at simply
    // counts along.
    for (int x = 0; x < kMainWidth; x += 7)
        for (int y = 0; y < kMainHeight; y += 5)
            differing += GetPixel(screen, x, y) != pixels[at++];
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(differing, 0u);
}

TEST_F(BandDrags, TheSizingBarOfABandThatIsNotResizeableStaysPut)
{
    // "Band.Std" is not resizeable: the bar along its row's inner edge is disabled.
    RECT tools = Tools(), container{};
    HWND bar = nullptr;
    for (HWND w = FindWindowExW(main, nullptr, u"QMFennix Sizing Bar", nullptr); w;
         w = FindWindowExW(main, w, u"QMFennix Sizing Bar", nullptr)) {
        RECT rc{};
        GetWindowRect(w, &rc);
        // Picks the bar by its place: directly below the tools band, 2 pixels high and as wide as
        // the main window.
        if (rc.top == tools.bottom && rc.bottom == tools.bottom + 2 && rc.left == 0 && rc.right == kMainWidth)
            bar = w;
    }
    ASSERT_TRUE(bar);
    GetWindowRect(this->container, &container);
    int before = container.top;
    EXPECT_EQ(before, tools.bottom + 2);
    // Starts on the bar and pulls 30 pixels down; if the bar gave way, the top of the container
    // would move with it.
    Drag(POINT{200, tools.bottom + 1}, POINT{200, tools.bottom + 31});
    GetWindowRect(this->container, &container);
    EXPECT_EQ(container.top, before);
}

TEST_F(BandDrags, TheTableViewWithItsToolsDockedAtTheLeft)
{
    RECT container{};
    GetWindowRect(this->container, &container);
    // Dropped 3 pixels inside the container's left edge and halfway down, which docks the band as
    // a column at the left.
    Drag(Handle(), POINT{container.left + 3, (container.top + container.bottom) / 2});
    ASSERT_TRUE(Docked());
    RECT tools = Tools();
    // Read again because docking at the left has moved the container.
    GetWindowRect(this->container, &container);
    EXPECT_EQ(tools.left, 0);
    EXPECT_EQ(container.left, tools.right + 2) << "the band, then its sizing bar";
    std::string path = OutputPath("table_view_docked.png");
    ASSERT_TRUE(KvRenderWindowToPng(main, path.c_str()));
    // Up to 40 differing pixels are accepted against the stored picture.
    EXPECT_LE(DifferingPixels(path, std::string(GUI_TEST_RENDER) + "/table_view_docked.png"), 40);
}

// Adds nothing to the host, so its test loads a profile of its own with a single band docked at
// the left.
class SizingBarDrags : public GuiTestHost {};

TEST_F(SizingBarDrags, TheFrameShowsTheBarWhileTheBandsWaitForTheDrop)
{
    auto factory = kv::ComPtr<CTestFactory>(new CTestFactory(std::make_shared<CallLog>()));
    GUID id{};
    ASSERT_EQ(gui->CreateProfile(&id), S_OK);
    ASSERT_EQ(Load(id, u"Left", uR"(<Profile Name="Left" Version="1"><Band ID="StandardBand" IntName="Side">)"
                               uR"(<Parameters><Parameter Name="Dock" Value="L"/></Parameters></Band></Profile>)",
                   factory),
              S_OK);
    ASSERT_EQ(gui->ActivateProfile(id), S_OK);
    ASSERT_EQ(gui->SetContainer(container), S_OK);
    RunLoop();
    HWND bar = FindWindowExW(main, nullptr, u"QMFennix Sizing Bar", nullptr);
    ASSERT_TRUE(bar);
    RECT barRect{}, before{};
    GetWindowRect(bar, &barRect);
    GetWindowRect(container, &before);
    ASSERT_EQ(before.left, barRect.right) << "the column, its bar, the workspace";

    HDC screen = GetDC(nullptr);
    // Halfway down the bar, so the row of pixels crosses the column, the bar and the workspace.
    const int y = (barRect.top + barRect.bottom) / 2;
    auto screenRow = [&](int x0, int x1) {
        std::vector<COLORREF> row;
        for (int x = x0; x < x1; ++x)
            row.push_back(GetPixel(screen, x, y));
        return row;
    };
    // Taken before any input; the row must look like this again after the drop.
    const std::vector<COLORREF> still = screenRow(0, kMainWidth);
    // The user comes to the bar first (the first move after a window shows
    // is taken out by the hooks).
    kv::win::MouseMove(barRect.left, y);
    RunLoop();
    kv::win::MouseDown(kv::win::Button::Left, barRect.left, y);
    RunLoop();
    kv::win::MouseMove(barRect.left + 30, y);
    RunLoop();
    RECT meanwhile{};
    GetWindowRect(container, &meanwhile);
    // During the drag just the frame moves; the container keeps its left edge until the button is
    // released.
    EXPECT_EQ(meanwhile.left, before.left) << "nothing moves before the drop";
    std::vector<COLORREF> shown = screenRow(0, kMainWidth);
    // The frame's checkered pattern inverts every other pixel of the bar's 2-pixel width.
    auto inverted = [&](int x) { return shown[size_t(x)] != still[size_t(x)] || shown[size_t(x + 1)] != still[size_t(x + 1)]; };
    // The bar was gripped at its left edge, so a move of 30 pixels puts the frame's left edge at
    // barRect.left + 30. Looking at two neighbouring pixels finds the pattern whichever of them it
    // inverts.
    EXPECT_TRUE(inverted(barRect.left + 30)) << "the frame where the bar goes";
    EXPECT_FALSE(inverted(barRect.left)) << "and not where it was";
    kv::win::MouseUp(kv::win::Button::Left, barRect.left + 30, y);
    RunLoop();
    RECT after{};
    GetWindowRect(container, &after);
    // The drop moves the workspace by exactly the distance dragged.
    EXPECT_EQ(after.left, before.left + 30);
    // The whole row can match although the column is now wider, so any pixel still inverted by the
    // frame would show up here.
    EXPECT_EQ(screenRow(0, kMainWidth), still) << "the frame is gone";
    ReleaseDC(nullptr, screen);
}

}  // namespace
}  // namespace gui::test
