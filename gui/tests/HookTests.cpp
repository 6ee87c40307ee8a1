// The thread hooks and their routes: keys pressed anywhere reach the menu
// band, a focus change elsewhere closes an open menu, Alt+F4 closes the main
// window, and the mouse move after a keyboard move in a menu is ignored.
#include "support/GuiFakes.h"
#include "support/GuiTestHost.h"
#include "support/ProfileFixture.h"

#include "hooks/HookTables.h"

#include <kvcom/text.h>
#include <kvwin/user.h>
#include <kvwin/windows.h>

#include <vector>

namespace gui::test {
namespace {

class Hooks : public GuiTestHost {
protected:
    void SetUp() override
    {
        GuiTestHost::SetUp();
        factory = new CTestFactory(std::make_shared<CallLog>());
        ASSERT_EQ(gui->CreateProfile(&id), S_OK);
    }
    void LoadTableView()
    {
        ASSERT_EQ(Load(id, u"Table1ViewProfile", ReadProfileFixture(), factory), S_OK);
        ASSERT_EQ(gui->ActivateProfile(id), S_OK);
        menu = BandWindow(u"Menu");
        tools = BandWindow(u"Band.Std");
        ASSERT_TRUE(menu && tools);
    }
    HWND BandWindow(std::u16string_view name)
    {
        kv::ComPtr<IUnknown> object;
        gui->GetGUIObjectByName(kv::Bstr(std::u16string(name)), &object);
        auto band = object.As<IGUIBand>();
        HWND window = nullptr;
        if (band)
            band->GetWndHandle(&window);
        return window;
    }
    // The drop-down windows now shown.
    static HWND OpenDropDown()
    {
        for (HWND w = FindWindowExW(nullptr, nullptr, u"QMFennix Menu Popup", nullptr); w;
             w = FindWindowExW(nullptr, w, u"QMFennix Menu Popup", nullptr))
            if (IsWindowVisible(w))
                return w;
        return nullptr;
    }
    // The next queued message as the thread's message loop receives it
    // (paint requests, which stay until painted, aside).
    static MSG Next()
    {
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message == WM_PAINT)
            ValidateRect(msg.hwnd, nullptr);
        if (msg.message == WM_PAINT)
            msg = MSG{};
        return msg;
    }

    GUID id{};
    kv::ComPtr<CTestFactory> factory;
    HWND menu = nullptr;
    HWND tools = nullptr;
};

TEST_F(Hooks, AltF4InABandClosesTheMainWindowAndTheBandNeverSeesIt)
{
    LoadTableView();
    PostMessageW(tools, WM_SYSKEYDOWN, VK_F4, 0);
    EXPECT_EQ(Next().message, UINT(WM_NULL));
    MSG close = Next();
    EXPECT_EQ(close.message, UINT(WM_CLOSE));
    EXPECT_EQ(close.hwnd, main);
}

TEST_F(Hooks, FocusElsewhereClosesTheMenuButItsOwnDropDownKeepsItOpen)
{
    LoadTableView();
    SendMessageW(menu, WM_SYSKEYDOWN, VK_F10, 0);
    HWND drop = OpenDropDown();
    ASSERT_TRUE(drop);
    SetFocus(menu);
    SetFocus(drop);
    RunLoop();
    EXPECT_TRUE(IsWindowVisible(drop)) << "the focus went to the menu's own drop-down";

    // A key typed before the click is handled before the click goes on.
    SetFocus(menu);
    PostMessageW(container, WM_CHAR, 'x', 0);
    SetFocus(container);
    EXPECT_FALSE(IsWindowVisible(drop));
    EXPECT_EQ(Next().message, UINT(0)) << "the queue was drained at once";
}

TEST_F(Hooks, AMenuPointClosingItsDropDownClosesTheWholeMenu)
{
    LoadTableView();
    SendMessageW(menu, WM_SYSKEYDOWN, VK_F10, 0);
    HWND drop = OpenDropDown();
    ASSERT_TRUE(drop);
    SendMessageW(drop, GM_CLOSEMENUS, 0, 0);
    RunLoop();
    EXPECT_FALSE(IsWindowVisible(drop));
    EXPECT_FALSE(OpenDropDown());
}

TEST_F(Hooks, TheMouseMoveAfterVkLeftIsIgnored)
{
    LoadTableView();
    auto movesQueued = [&] {
        std::vector<int> moves;
        for (MSG msg = Next(); msg.message; msg = Next())
            if (msg.message == WM_MOUSEMOVE)
                moves.push_back(LOWORD(msg.lParam));
        return moves;
    };
    PostMessageW(container, WM_KEYDOWN, VK_LEFT, 0);
    PostMessageW(container, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(movesQueued(), std::vector<int>{});
    PostMessageW(container, WM_MOUSEMOVE, 0, MAKELPARAM(7, 5));
    EXPECT_EQ(movesQueued(), std::vector<int>{7}) << "only the first move is ignored";
    PostMessageW(container, WM_KEYDOWN, VK_RIGHT, 0);
    PostMessageW(container, WM_MOUSEMOVE, 0, MAKELPARAM(8, 5));
    EXPECT_EQ(movesQueued(), std::vector<int>{8}) << "VK_LEFT only";
}

TEST_F(Hooks, KeysThroughTheFilterReachTheMenuBandOnly)
{
    // Without a menu band nothing is handled.
    ASSERT_EQ(Load(id, u"P", uR"(<Profile Name="P" Version="1"><Band ID="StandardBand" IntName="Tools"/></Profile>)", factory), S_OK);
    ASSERT_EQ(gui->ActivateProfile(id), S_OK);
    MSG key{container, WM_KEYDOWN, 'P', 0, 0, {0, 0}};
    EXPECT_FALSE(CallMsgFilterW(&key, MSGF_USER));

    GUID table{};
    ASSERT_EQ(gui->CreateProfile(&table), S_OK);
    ASSERT_EQ(Load(table, u"Table1ViewProfile", ReadProfileFixture(), factory), S_OK);
    ASSERT_EQ(gui->ActivateProfile(table), S_OK);
    kv::win::KeyDown(VK_CONTROL);
    RunLoop();
    EXPECT_TRUE(CallMsgFilterW(&key, MSGF_USER));  // Ctrl+P of "Печать..." with its drop-down closed
    MSG up{container, WM_KEYUP, 'P', 0, 0, {0, 0}};
    CallMsgFilterW(&up, MSGF_USER);
    kv::win::KeyUp(VK_CONTROL);
    EXPECT_EQ(factory->Command("FilePrintCommand")->executed, 1);
    EXPECT_FALSE(OpenDropDown());
}

TEST_F(Hooks, F10WithTheFocusInTheContainerOpensTheMenuBar)
{
    LoadTableView();
    SetFocus(container);
    PostMessageW(container, WM_SYSKEYDOWN, VK_F10, 0);
    RunLoop();
    EXPECT_TRUE(OpenDropDown());
}

// Records what the message filter hands on.
class FilterRecorder : public kv::ComImpl<FilterRecorder, IMsgHookRecipient> {
public:
    int OnFilterMessage(HWND, UINT message, WPARAM, LPARAM) noexcept override
    {
        seen.push_back(message);
        return 0;
    }
    std::vector<UINT> seen;

protected:
    ~FilterRecorder() override = default;
};

TEST_F(Hooks, AfterContextHelpTheFirstClickThroughTheFilterIsKeptBack)
{
    LoadTableView();
    ASSERT_EQ(gui->ActivateContextHelp(), S_OK);
    EXPECT_EQ(GetClassLongPtrW(container, GCLP_HCURSOR), reinterpret_cast<LONG_PTR>(LoadCursorW(nullptr, IDC_HELP)));
    // The framework's filter gives way to a recorder on this thread. The
    // library loaded through the registry keeps hook tables of its own, so
    // the recorder's table (this program's copy) is armed as the framework
    // arms its own.
    gui->Unsubscribe();
    kv::ComPtr<FilterRecorder> recorder;
    ASSERT_EQ(kv::CreateObject(recorder.ReleaseAndGetAddressOf()), S_OK);
    dwnd::AddFilterHook(recorder.Get());
    dwnd::ArmContextHelpClick();
    MSG move{container, WM_MOUSEMOVE, 0, 0, 0, {0, 0}};
    MSG click{container, WM_LBUTTONDOWN, MK_LBUTTON, 0, 0, {0, 0}};
    CallMsgFilterW(&move, MSGF_USER);
    CallMsgFilterW(&click, MSGF_USER);
    ASSERT_EQ(gui->UnActivateContextHelp(), S_OK);
    CallMsgFilterW(&click, MSGF_USER);
    MSG other{container, WM_LBUTTONDOWN, MK_LBUTTON, 0, 0, {0, 0}};
    CallMsgFilterW(&other, 0x2000);  // another filter code: not the framework's
    EXPECT_EQ(recorder->seen, (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONDOWN}))
        << "the first click is kept back, the second goes on";
    dwnd::RemoveFilterHook();
}

}  // namespace
}  // namespace gui::test
