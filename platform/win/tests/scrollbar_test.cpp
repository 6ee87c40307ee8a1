// The scroll-bar control under the mouse: arrows scroll a line, the track a
// page, the thumb is dragged with its tracking position readable meanwhile.
#include <kvwin/user.h>
#include <kvwin/windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvwin::test {

namespace {

struct Scroll {
    UINT code;
    int pos;
    int track;  // SIF_TRACKPOS read while the message arrives
};
std::vector<Scroll> g_scrolls;

LRESULT BarParentProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_VSCROLL) {
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_TRACKPOS;
        GetScrollInfo(reinterpret_cast<HWND>(l), SB_CTL, &si);
        g_scrolls.push_back(Scroll{LOWORD(w), short(HIWORD(w)), si.nTrackPos});
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

}  // namespace

TEST(ScrollBarControl, ArrowsTrackAndThumbDragReachTheParent)
{
    WNDCLASSEXW wc{sizeof wc};
    wc.lpfnWndProc = &BarParentProc;
    wc.lpszClassName = u"KvBarParent";
    RegisterClassExW(&wc);
    HWND parent = CreateWindowExW(0, u"KvBarParent", u"", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 200, 300, nullptr,
                                  nullptr, nullptr, nullptr);
    // 16 x 216: buttons of 16, a track of 184; 100 positions with a page of
    // 10 give a thumb of 18 pixels moving over 166 for positions 0..90.
    HWND bar = CreateWindowExW(0, u"SCROLLBAR", u"", WS_CHILD | WS_VISIBLE | SBS_VERT, 0, 0, 16, 216, parent,
                               nullptr, nullptr, nullptr);
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMax = 99;
    si.nPage = 10;
    si.nPos = 0;
    SetScrollInfo(bar, SB_CTL, &si, TRUE);
    g_scrolls.clear();
    auto at = [&](int y) { return kv::win::ClientPoint(bar, 8, y); };

    POINT p = at(4);
    kv::win::Click(p.x, p.y);
    p = at(210);
    kv::win::Click(p.x, p.y);
    p = at(150);
    kv::win::Click(p.x, p.y);
    kv::win::PumpMessages();
    ASSERT_EQ(g_scrolls.size(), 6u);
    EXPECT_EQ(g_scrolls[0].code, UINT(SB_LINEUP));
    EXPECT_EQ(g_scrolls[2].code, UINT(SB_LINEDOWN));
    EXPECT_EQ(g_scrolls[4].code, UINT(SB_PAGEDOWN));
    EXPECT_EQ(g_scrolls[5].code, UINT(SB_ENDSCROLL));

    // Take the thumb (at 16..34 for position 0) by its middle and move it by
    // half its way: position 45.
    g_scrolls.clear();
    p = at(25);
    kv::win::MouseDown(kv::win::Button::Left, p.x, p.y);
    p = at(25 + 83);
    kv::win::MouseMove(p.x, p.y);
    kv::win::PumpMessages();
    ASSERT_FALSE(g_scrolls.empty());
    EXPECT_EQ(g_scrolls.back().code, UINT(SB_THUMBTRACK));
    EXPECT_EQ(g_scrolls.back().pos, 45);
    EXPECT_EQ(g_scrolls.back().track, 45) << "the tracking position is there during the drag";
    kv::win::MouseUp(kv::win::Button::Left, p.x, p.y);
    kv::win::PumpMessages();
    ASSERT_GE(g_scrolls.size(), 3u);
    EXPECT_EQ(g_scrolls[g_scrolls.size() - 2].code, UINT(SB_THUMBPOSITION));
    EXPECT_EQ(g_scrolls[g_scrolls.size() - 2].pos, 45);
    EXPECT_EQ(g_scrolls.back().code, UINT(SB_ENDSCROLL));
    kv::win::ResetWindowManager();
}

}  // namespace kvwin::test
