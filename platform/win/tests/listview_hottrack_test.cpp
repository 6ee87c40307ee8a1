// A list view with track select: hovering selects the item under the mouse
// unless the parent answers the hot-track notification non-zero.
#include <kvwin/commctrl.h>
#include <kvwin/user.h>
#include <kvwin/windows.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Moves the mouse over the middle row of a three-row list and checks both the notification and the
// selection that follows. The parent's window procedure records the hot item and takes its answer
// from a global flag, which the test sets before each of its two passes. Parent and list are built
// anew per pass, so a selection made in the first cannot show up in the second.
std::vector<int> g_hotItems;
bool g_swallowHotTrack = false;

LRESULT HotTrackParentProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_NOTIFY && reinterpret_cast<NMHDR*>(l)->code == LVN_HOTTRACK) {
        g_hotItems.push_back(reinterpret_cast<NMLISTVIEW*>(l)->iItem);
        // The answer is returned directly instead of going through DefWindowProcW, because this
        // value decides whether the selection happens.
        return g_swallowHotTrack ? 1 : 0;
    }
    return DefWindowProcW(h, m, w, l);
}

TEST(ListViewHotTrack, HoverSelectsUnlessTheParentSwallowsIt)
{
    WNDCLASSEXW wc{sizeof wc};
    wc.lpfnWndProc = &HotTrackParentProc;
    wc.lpszClassName = u"KvHotTrackParent";
    RegisterClassExW(&wc);
    for (bool swallow : {false, true}) {
        SCOPED_TRACE(swallow ? "swallowed" : "answered 0");
        g_swallowHotTrack = swallow;
        g_hotItems.clear();
        HWND parent = CreateWindowExW(0, u"KvHotTrackParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                      nullptr, nullptr, nullptr);
        HWND lv = CreateWindowExW(0, WC_LISTVIEWW, u"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL, 0, 0, 300,
                                  200, parent, (HMENU)7, nullptr, nullptr);
        SendMessageW(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_TRACKSELECT);
        LVCOLUMNW col{LVCF_TEXT | LVCF_WIDTH, 0, 200, const_cast<LPWSTR>(u"Поле")};
        SendMessageW(lv, LVM_INSERTCOLUMNW, 0, (LPARAM)&col);
        for (int r = 0; r < 3; ++r) {
            LVITEMW it{LVIF_TEXT, r, 0, 0, 0, const_cast<LPWSTR>(u"x")};
            SendMessageW(lv, LVM_INSERTITEMW, 0, (LPARAM)&it);
        }
        // LVM_GETITEMRECT reads the wanted part from the left field and then overwrites the
        // rectangle, so the code must be in place before the call.
        RECT row{LVIR_BOUNDS};
        SendMessageW(lv, LVM_GETITEMRECT, 1, (LPARAM)&row);
        // Half the row's height keeps the point clear of the neighbouring rows.
        POINT p = kv::win::ClientPoint(lv, row.left + 5, (row.top + row.bottom) / 2);
        kv::win::MouseMove(p.x, p.y);
        kv::win::PumpMessages();
        EXPECT_EQ(g_hotItems, std::vector<int>{1});
        // Starting from -1 searches from the first item: 1 means the hovered row was selected, -1
        // that none is.
        EXPECT_EQ(SendMessageW(lv, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED), swallow ? -1 : 1);
        DestroyWindow(parent);
    }
    kv::win::ResetWindowManager();
}

}  // namespace
