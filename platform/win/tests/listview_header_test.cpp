// A report list view's column titles: a click on one notifies the parent
// with LVN_COLUMNCLICK and its column, and the list's header keeps a sort
// arrow per column (HDM_SETITEM / HDM_GETITEM with HDF_SORTUP, HDF_SORTDOWN).
#include <kvwin/commctrl.h>
#include <kvwin/headerctrl.h>
#include <kvwin/user.h>
#include <kvwin/windows.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Builds a three-column report list under a parent that records title clicks, then clicks in and
// around the titles and works the header by messages. The parent's window procedure fills a global
// list of column numbers, which the test clears before any window exists and reads after pumping
// the queue. The second half reads and writes header items directly, without the mouse.
std::vector<int> g_clickedColumns;

LRESULT ColumnClickParentProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    // The message still goes on to DefWindowProcW after the column is noted, so recording does not
    // change the answer.
    if (m == WM_NOTIFY && reinterpret_cast<NMHDR*>(l)->code == LVN_COLUMNCLICK)
        g_clickedColumns.push_back(reinterpret_cast<NMLISTVIEW*>(l)->iSubItem);
    return DefWindowProcW(h, m, w, l);
}

TEST(ListViewHeader, TitleClicksAndSortArrows)
{
    WNDCLASSEXW wc{sizeof wc};
    wc.lpfnWndProc = &ColumnClickParentProc;
    wc.lpszClassName = u"KvColumnClickParent";
    RegisterClassExW(&wc);
    g_clickedColumns.clear();
    HWND parent = CreateWindowExW(0, u"KvColumnClickParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                  nullptr, nullptr, nullptr);
    HWND lv = CreateWindowExW(0, WC_LISTVIEWW, u"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 300, 200, parent,
                              (HMENU)7, nullptr, nullptr);
    // Three columns of 80 cover x from 0 to 239, which fixes where the clicks below land.
    for (int c = 0; c < 3; ++c) {
        LVCOLUMNW col{LVCF_TEXT | LVCF_WIDTH, 0, 80, const_cast<LPWSTR>(u"Поле")};
        SendMessageW(lv, LVM_INSERTCOLUMNW, WPARAM(c), (LPARAM)&col);
    }
    LVITEMW it{LVIF_TEXT, 0, 0, 0, 0, const_cast<LPWSTR>(u"x")};
    SendMessageW(lv, LVM_INSERTITEMW, 0, (LPARAM)&it);

    // Title of column 1, title of column 2, an item row, right of the titles.
    const POINT clicks[] = {{120, 5}, {170, 5}, {20, 30}, {280, 5}};
    for (POINT at : clicks) {
        const POINT p = kv::win::ClientPoint(lv, at.x, at.y);
        kv::win::Click(p.x, p.y);
    }
    kv::win::PumpMessages();
    EXPECT_EQ(g_clickedColumns, (std::vector<int>{1, 2}));

    HWND header = reinterpret_cast<HWND>(SendMessageW(lv, LVM_GETHEADER, 0, 0));
    ASSERT_TRUE(header);
    // Asking twice must give the same handle, so a caller may keep it.
    EXPECT_EQ(SendMessageW(lv, LVM_GETHEADER, 0, 0), reinterpret_cast<LRESULT>(header));
    EXPECT_EQ(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 3);
    HDITEMW item{};
    // The mask limits the write to the format; the width of 80 read back below shows that the rest
    // of the item was left alone.
    item.mask = HDI_FORMAT;
    item.fmt = HDF_STRING | HDF_SORTDOWN;
    EXPECT_TRUE(SendMessageW(header, HDM_SETITEM, 1, reinterpret_cast<LPARAM>(&item)));
    struct Case {
        int column, sort;
    } cases[] = {{0, 0}, {1, HDF_SORTDOWN}, {2, 0}};
    for (const Case& c : cases) {
        HDITEMW read{};
        read.mask = HDI_FORMAT | HDI_WIDTH;
        ASSERT_TRUE(SendMessageW(header, HDM_GETITEM, WPARAM(c.column), reinterpret_cast<LPARAM>(&read)));
        EXPECT_EQ(read.fmt & (HDF_SORTUP | HDF_SORTDOWN), c.sort) << c.column;
        EXPECT_EQ(read.cxy, 80);
    }
    HDITEMW none{};
    none.mask = HDI_FORMAT;
    // Valid items are 0 to 2, so index 3, equal to the count, must fail.
    EXPECT_FALSE(SendMessageW(header, HDM_GETITEM, 3, reinterpret_cast<LPARAM>(&none)));
    DestroyWindow(parent);
    kv::win::ResetWindowManager();
}

}  // namespace
