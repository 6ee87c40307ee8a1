// The in-place editors as their owner hears them: each case records the
// owner's notifications as one sequence.
#include "common/ui/PopupList.h"
#include "common/ui/SmartEdit.h"

#include <kvwin/user.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace common::test {
namespace {

// One line per message the owner heard: "notify <code> <idFrom>" or
// "command <id> <code>".
std::vector<std::string> g_heard;

// Window procedure of the owner. It turns each notification into text at once, because the NMHDR
// lives on the sender's stack and is gone when the send returns. Other messages get the default
// handling.
LRESULT OwnerProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NOTIFY) {
        auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        g_heard.push_back("notify " + std::to_string(hdr->code) + " " + std::to_string(hdr->idFrom));
        return 0;
    }
    if (msg == WM_COMMAND) {
        g_heard.push_back("command " + std::to_string(LOWORD(wParam)) + " " + std::to_string(HIWORD(wParam)));
        return 0;
    }
    return DefWindowProcW(h, msg, wParam, lParam);
}

// Sets up an owner window that records what it hears, and a button that can take the focus from an
// editor. The record is a global because the window procedure has no access to the fixture, so it
// is emptied before each test.
class InPlaceEditorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kv::win::ResetWindowManager();
        g_heard.clear();
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &OwnerProc;
        wc.lpszClassName = u"EditorOwner";
        RegisterClassExW(&wc);
        owner = CreateWindowExW(0, u"EditorOwner", u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200, nullptr,
                                nullptr, nullptr, nullptr);
        ASSERT_TRUE(owner);
        SetFocus(owner);
        // Something else to click.
        other = CreateWindowExW(0, u"BUTTON", u"x", WS_CHILD | WS_VISIBLE, 200, 100, 50, 20, owner, nullptr, nullptr,
                                nullptr);
    }
    void TearDown() override
    {
        // The owner window has to be gone before its class can be unregistered.
        kv::win::ResetWindowManager();
        UnregisterClassW(u"EditorOwner", nullptr);
    }

    void ShowEdit(CSmartEdit& edit, const char16_t* text)
    {
        // The edit boxes shown through here are popups, so these are screen coordinates.
        RECT rc{20, 20, 120, 40};
        edit.Show(text, rc);
        kv::win::PumpMessages();
    }

    HWND owner = nullptr;
    HWND other = nullptr;
};

// 8209 is 0x2011, IPN_COMMIT, and 500 is kSmartEditId.
const std::string kCommitEdit = "notify 8209 500";

TEST_F(InPlaceEditorsTest, EditCommitsAChangedTextOnceWhetherLeftByClickOrEnter)
{
    struct Case {
        const char* name;
        bool byEnter;
    } const cases[] = {{"click elsewhere", false}, {"Enter", true}};
    // Each case has its own editor, whose destructor takes the window away before the next case
    // starts.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSmartEdit edit;
        ASSERT_TRUE(edit.Create(owner));
        EXPECT_FALSE(IsWindowVisible(edit.m_hWnd));
        ShowEdit(edit, u"10");
        EXPECT_EQ(GetFocus(), edit.m_hWnd);
        // Cleared after the box is shown, so that the record holds just what typing and leaving
        // cause.
        g_heard.clear();
        kv::win::TypeText(u"42");
        kv::win::PumpMessages();
        if (c.byEnter)
            kv::win::PressKey(VK_RETURN);
        else
            SetFocus(other);
        kv::win::PumpMessages();
        // Enter runs Commit twice, once through the loss of the focus and once directly, so a
        // single entry here shows that the second run found nothing new.
        EXPECT_EQ(g_heard, std::vector<std::string>{kCommitEdit});
        EXPECT_EQ(edit.Text(), u"42");
        EXPECT_FALSE(IsWindowVisible(edit.m_hWnd));
    }
}

TEST_F(InPlaceEditorsTest, EscapeAndUnchangedTextsSendNothing)
{
    CSmartEdit edit;
    ASSERT_TRUE(edit.Create(owner));
    ShowEdit(edit, u"10");
    kv::win::TypeText(u"77");
    kv::win::PressKey(VK_ESCAPE);
    kv::win::PumpMessages();
    EXPECT_FALSE(IsWindowVisible(edit.m_hWnd));
    EXPECT_EQ(GetFocus(), owner);

    // The record is not cleared between the two halves, so the check for silence below covers both
    // the cancelled "77" and the unchanged text. The Cyrillic text also has to come back intact
    // from its way through the ANSI code page.
    ShowEdit(edit, u"Значение");
    kv::win::PressKey(VK_RETURN);
    kv::win::PumpMessages();
    EXPECT_TRUE(g_heard.empty());
    EXPECT_EQ(edit.Text(), u"Значение");
}

TEST_F(InPlaceEditorsTest, ChildEditOfStyleZeroIsAVisibleChild)
{
    CSmartEdit edit;
    HWND h = edit.Create(0, owner, owner);
    ASSERT_TRUE(h);
    // Style 0 is replaced by the default child style before the window is made, so these bits come
    // from the editor and not from the caller.
    LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
    EXPECT_TRUE(style & WS_CHILD);
    EXPECT_TRUE(style & WS_VISIBLE);
    EXPECT_EQ(GetParent(h), owner);
}

TEST_F(InPlaceEditorsTest, EditorWindowsGoWithTheirObjects)
{
    HWND edit = nullptr, list = nullptr;
    {
        // The inner scope ends the editors' lives while their owner still exists, so it is their
        // destructors that must remove the windows.
        CSmartEdit e;
        CPopupList l;
        edit = e.Create(owner);
        list = l.Create(owner);
        ASSERT_TRUE(edit && list);
    }
    EXPECT_FALSE(IsWindow(edit));
    EXPECT_FALSE(IsWindow(list));
}

// The list is a member of the fixture and is destroyed after TearDown has reset the windows. Its
// destructor therefore meets a window that is already gone.
class PopupListTest : public InPlaceEditorsTest {
protected:
    void Open(bool withSelection)
    {
        ASSERT_TRUE(list.Create(owner));
        // The list box is made without LBS_SORT, so the entries keep this order and index 1 below
        // is "два".
        for (const char16_t* s : {u"один", u"два"})
            SendMessageW(list.m_hWnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        if (withSelection)
            SendMessageW(list.m_hWnd, LB_SETCURSEL, 1, 0);
        MoveWindow(list.m_hWnd, 50, 50, 120, 80, TRUE);
        ShowWindow(list.m_hWnd, SW_SHOW);
        SetFocus(list.m_hWnd);
        kv::win::PumpMessages();
        // Opening the list may itself cause messages, which the tests do not want in their
        // sequences.
        g_heard.clear();
    }
    void DoubleClickInside()
    {
        POINT p = kv::win::ClientPoint(list.m_hWnd, 10, 5);
        kv::win::DoubleClick(p.x, p.y);
        kv::win::PumpMessages();
    }
    CPopupList list;
};

TEST_F(PopupListTest, WithoutSelectionEnterAndDoubleClickDoNothing)
{
    Open(false);
    kv::win::PressKey(VK_RETURN);
    kv::win::PumpMessages();
    // The message is sent directly because a real double click would first select the entry under
    // the pointer. Its coordinates lie outside the 120 by 80 list, and the handler does not read
    // them.
    SendMessageW(list.m_hWnd, WM_LBUTTONDBLCLK, 0, MAKELPARAM(200, 200));
    kv::win::PumpMessages();
    EXPECT_TRUE(g_heard.empty());
    EXPECT_TRUE(IsWindowVisible(list.m_hWnd));
}

TEST_F(PopupListTest, AChoiceTellsTheOwnerHiddenCommitAndCommandInOrder)
{
    Open(true);
    SendMessageW(list.m_hWnd, WM_LBUTTONDBLCLK, 0, MAKELPARAM(10, 5));
    kv::win::PumpMessages();
    // 8210 is 0x2012, IPN_HIDDEN. It comes first because the list gives up the focus before it
    // reports the choice; then follow IPN_COMMIT and the command with kPopupListChosen, 2.
    EXPECT_EQ(g_heard, (std::vector<std::string>{"notify 8210 501", "notify 8209 501", "command 501 2"}));
    EXPECT_FALSE(IsWindowVisible(list.m_hWnd));
}

TEST_F(PopupListTest, EscapeHidesWithoutAChoice)
{
    Open(true);
    kv::win::PressKey(VK_ESCAPE);
    kv::win::PumpMessages();
    // The entry at index 1 is still selected, yet neither a commit nor a command may follow the
    // hiding.
    EXPECT_EQ(g_heard, (std::vector<std::string>{"notify 8210 501"}));
}

TEST_F(PopupListTest, OnlyTheRightAndBottomEdgesSize)
{
    Open(false);
    RECT wr{};
    // WM_NCHITTEST takes screen coordinates, so the points are derived from the window rectangle.
    // Its right and bottom lie just outside the window: with right at 170 the last pixel is 169,
    // and right - 2 is 168, still on the frame.
    GetWindowRect(list.m_hWnd, &wr);
    struct Case {
        const char* name;
        int x, y;
        LRESULT expected;
    } const cases[] = {
        {"left edge", wr.left + 1, (wr.top + wr.bottom) / 2, HTCLIENT},
        {"top edge", (wr.left + wr.right) / 2, wr.top + 1, HTCLIENT},
        {"top-left corner", wr.left + 1, wr.top + 1, HTCLIENT},
        {"top-right corner", wr.right - 2, wr.top + 1, HTCLIENT},
        {"bottom-left corner", wr.left + 1, wr.bottom - 2, HTCLIENT},
        {"right edge", wr.right - 2, (wr.top + wr.bottom) / 2, HTRIGHT},
        {"bottom edge", (wr.left + wr.right) / 2, wr.bottom - 2, HTBOTTOM},
        {"bottom-right corner", wr.right - 2, wr.bottom - 2, HTBOTTOMRIGHT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SendMessageW(list.m_hWnd, WM_NCHITTEST, 0, MAKELPARAM(c.x, c.y)), c.expected);
    }
}

}  // namespace
}  // namespace common::test
