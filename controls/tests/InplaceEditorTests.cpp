// The in-place editor's window as the grid and the tab pane create it.
#include <gtest/gtest.h>

#include <kvgdi/wingdi.h>
#include <kvwin/commctrl.h>

#include "InplaceEditor.h"
#include "common/ui/InPlaceEditors.h"
#include "support/ControlHost.h"

namespace hestrum::test {
namespace {

// Drives the editor as a real child window. Create() takes the parent and the window to notify
// separately, and Show() sets the text, the rectangle and the focus for one edit. Losing the focus
// or pressing Return commits, which sends a notice only if the text differs from the one being
// edited, while Esc gives the change up. The tests read the outcome from the notices a ControlHost
// records.
TEST(InplaceEditor, StyleZeroMakesAVisibleChildWithTheDefaultFont)
{
    ControlHost host;
    CInplaceEditor editor;
    HWND hwnd = editor.Create(0, host.m_hWnd, host.m_hWnd);
    ASSERT_NE(hwnd, nullptr);
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    EXPECT_TRUE(style & WS_CHILD);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_TRUE(style & WS_CLIPSIBLINGS);
    EXPECT_EQ(GetParent(hwnd), host.m_hWnd);
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(SendMessageW(hwnd, WM_GETFONT, 0, 0)), GetStockObject(DEFAULT_GUI_FONT));
    RECT rc{};
    GetWindowRect(hwnd, &rc);
    // Created without a size; the rectangle comes with Show().
    EXPECT_EQ(rc.right - rc.left, 0);
}

TEST(InplaceEditor, TheGridsEditorStartsHiddenAndShowsSelectedOnItsRectangle)
{
    ControlHost host;
    CInplaceEditor editor;
    // An explicit style is used without adding WS_VISIBLE, so this window stays hidden until
    // Show(), unlike the one made with style 0.
    HWND hwnd = editor.Create(WS_CHILD | ES_MULTILINE | ES_AUTOVSCROLL, host.m_hWnd, host.m_hWnd);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_TRUE(GetWindowLongPtrW(hwnd, GWL_STYLE) & ES_MULTILINE);

    editor.Show(u"ячейка", RECT{10, 20, 110, 40}, 2);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_EQ(GetFocus(), hwnd);
    char16_t text[16]{};
    GetWindowTextW(hwnd, text, 16);
    EXPECT_EQ(std::u16string(text), u"ячейка");
    // The starting values differ from the expected 0 and 6, so a message that went unanswered
    // would fail the test.
    DWORD start = 1, end = 0;
    SendMessageW(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 6u);
    // The low word is the left margin, here the 2 given to Show().
    EXPECT_EQ(LOWORD(SendMessageW(hwnd, EM_GETMARGINS, 0, 0)), 2);
    RECT rc{};
    GetWindowRect(hwnd, &rc);
    EXPECT_EQ(rc.right - rc.left, 100);
    EXPECT_EQ(rc.bottom - rc.top, 20);
}

TEST(InplaceEditor, CommittingAnUnchangedTextSendsNothingAndAChangedOneNotifiesTheNotifyWindow)
{
    ControlHost host;
    ControlHost other;  // the parent differs from the window notified
    CInplaceEditor editor;
    HWND hwnd = editor.Create(WS_CHILD | ES_AUTOHSCROLL, other.m_hWnd, host.m_hWnd);
    ASSERT_NE(hwnd, nullptr);

    editor.Show(u"abc", RECT{0, 0, 80, 20}, 0);
    SetFocus(host.m_hWnd);  // losing the focus commits and hides
    EXPECT_TRUE(host.notices.empty());
    EXPECT_TRUE(other.notices.empty());
    EXPECT_FALSE(IsWindowVisible(hwnd));

    editor.Show(u"abc", RECT{0, 0, 80, 20}, 0);
    SendMessageW(hwnd, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(host.notices.empty());

    editor.Show(u"abc", RECT{0, 0, 80, 20}, 0);
    // Changes the text behind the editor's back, as typing would; the commit compares it with the
    // "abc" given to Show().
    SetWindowTextW(hwnd, u"abd");
    SendMessageW(hwnd, WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_EQ(host.notices.size(), 1u);
    EXPECT_EQ(host.notices[0].from, hwnd);
    // No ID is passed to Create(), so the 500 comes from the editor itself.
    EXPECT_EQ(host.notices[0].idFrom, UINT_PTR(500));
    EXPECT_EQ(host.notices[0].code, int(common::IPN_COMMIT));
    EXPECT_TRUE(other.notices.empty());

    // Esc takes the current text as committed: nothing is sent.
    editor.Show(u"abd", RECT{0, 0, 80, 20}, 0);
    SetWindowTextW(hwnd, u"xyz");
    SendMessageW(hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
    // Notices add up over the whole test, so a count still at 1 means that Esc added none.
    EXPECT_EQ(host.notices.size(), 1u);
}

}  // namespace
}  // namespace hestrum::test
