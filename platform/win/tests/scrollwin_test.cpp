// Window objects made with their own class, the scroll window over them, and
// window handles as 32-bit numbers.
#include <kvwin/scrollwin.h>
#include <kvwin/user.h>
#include <kvwin/windows.h>

#include <gtest/gtest.h>

#include <vector>

namespace kvwin::test {

// Checks a scrolling window that is driven by its own C++ object, and the 32-bit numbers that
// stand for window handles. CScrolled records the number of each message it is given, then leaves
// the message to ProcessScrollMessage. The fixture creates a 200 x 100 view under a 600 x 400
// popup; the tests scroll it by setters or sent messages and compare the offset, the bars and the
// child positions. A view is local to its test body, so its destructor runs before TearDown resets
// the window manager.
class CScrolled : public kv::win::ScrollWindowImpl<CScrolled> {
public:
    std::vector<UINT> seen;
    // The window has to go while this destructor body runs: seen still exists here, so messages
    // sent by DestroyWindow can still be recorded. After an explicit DestroyWindow m_hWnd is
    // already null and nothing is destroyed twice.
    ~CScrolled()
    {
        if (m_hWnd)
            DestroyWindow(m_hWnd);
    }
    bool ProcessWindowMessage(HWND h, UINT msg, WPARAM w, LPARAM l, LRESULT& result) noexcept
    {
        seen.push_back(msg);
        return ProcessScrollMessage(h, msg, w, l, result);
    }
};

class ScrollWindowTest : public ::testing::Test {
protected:
    void TearDown() override { kv::win::ResetWindowManager(); }

    HWND Parent()
    {
        return CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 600, 400, nullptr, nullptr,
                               nullptr, nullptr);
    }

    // A 200 x 100 child without borders.
    HWND Make(CScrolled& view, HWND parent)
    {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_DBLCLKS;
        wc.lpszClassName = u"KvScrollTestClass";
        return view.Create(wc, parent, RECT{0, 0, 200, 100}, u"", WS_CHILD | WS_VISIBLE);
    }
};

TEST_F(ScrollWindowTest, ObjectSeesTheCreationMessagesAndLetsGoAfterDestruction)
{
    CScrolled view;
    HWND h = Make(view, Parent());
    ASSERT_TRUE(h);
    EXPECT_EQ(view.m_hWnd, h);
    EXPECT_EQ(CScrolled::FromHandle(h), &view);
    ASSERT_FALSE(view.seen.empty());
    // Finding WM_NCCREATE in the record shows that the object is attached while CreateWindowExW is
    // still running, not once it has returned.
    EXPECT_NE(std::find(view.seen.begin(), view.seen.end(), UINT(WM_NCCREATE)), view.seen.end());
    EXPECT_NE(std::find(view.seen.begin(), view.seen.end(), UINT(WM_CREATE)), view.seen.end());
    // A second window of the class made without an object gets the default handling.
    HWND plain = CreateWindowExW(0, u"KvScrollTestClass", u"", WS_CHILD, 0, 0, 10, 10, GetParent(h), nullptr,
                                 nullptr, nullptr);
    EXPECT_TRUE(plain);
    // The class name alone ties no object to a window, so the lookup has to give null here rather
    // than the first view.
    EXPECT_EQ(CScrolled::FromHandle(plain), nullptr);
    DestroyWindow(h);
    EXPECT_EQ(view.m_hWnd, nullptr);
}

TEST_F(ScrollWindowTest, OffsetStaysWithinContentAndBarsFollow)
{
    CScrolled view;
    HWND h = Make(view, Parent());
    view.SetScrollSize(1000, 800);
    RECT rc{};
    GetClientRect(h, &rc);
    // Both bars show and take room from the client area.
    EXPECT_LT(rc.right, 200);
    EXPECT_LT(rc.bottom, 100);
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(h, SB_VERT, &si));
    // The range is inclusive, so 800 rows run from 0 to 799. With a page of rc.bottom rows the
    // last position is 799 - rc.bottom + 1 = 800 - rc.bottom, the limit used in the table below.
    EXPECT_EQ(si.nMax, 799);
    EXPECT_EQ(int(si.nPage), rc.bottom);

    struct Case {
        const char* name;
        POINT asked;
        POINT expected;
    } cases[] = {
        {"inside", {100, 50}, {100, 50}},
        {"negative", {-5, -7}, {0, 0}},
        {"past the end", {5000, 5000}, {1000 - rc.right, 800 - rc.bottom}},
    };
    for (const Case& c : cases) {
        view.SetScrollOffset(c.asked.x, c.asked.y);
        EXPECT_EQ(view.ScrollOffset().x, c.expected.x) << c.name;
        EXPECT_EQ(view.ScrollOffset().y, c.expected.y) << c.name;
        // The bar must show the clamped offset, not the one asked for: asking for -7 leaves both
        // at 0.
        EXPECT_EQ(GetScrollPos(h, SB_VERT), c.expected.y) << c.name;
    }
    // A smaller content brings the offset back.
    view.SetScrollSize(100, 50);
    // Content of 100 x 50 fits into the view, which leaves 0 as the one valid offset on both axes.
    EXPECT_EQ(view.ScrollOffset().x, 0);
    EXPECT_EQ(view.ScrollOffset().y, 0);
}

TEST_F(ScrollWindowTest, LinesPagesThumbAndWheelScrollByTheirSteps)
{
    CScrolled view;
    HWND h = Make(view, Parent());
    view.SetScrollSize(1000, 2000);
    // No steps were set, so these are defaults derived from the content: for a height of 2000 a
    // line is a hundredth, 20, and a page a tenth, 200.
    EXPECT_EQ(view.ScrollLine().cy, 20);
    EXPECT_EQ(view.ScrollPage().cy, 200);
    SendMessageW(h, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(view.ScrollOffset().y, 20);
    SendMessageW(h, WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(view.ScrollOffset().y, 220);
    SendMessageW(h, WM_HSCROLL, SB_LINEDOWN, 0);
    // The width of 1000 gives a horizontal line of 10, independent of the vertical 20.
    EXPECT_EQ(view.ScrollOffset().x, 10);
    // One notch towards the user: three lines down; half notches add up.
    SendMessageW(h, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-WHEEL_DELTA)), 0);
    // Three lines of 20 are added to 220. The wheel delta travels as a signed value in the high
    // word, so the cast to WORD keeps the 16 bits of -120.
    EXPECT_EQ(view.ScrollOffset().y, 280);
    SendMessageW(h, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(WHEEL_DELTA / 2)), 0);
    // Half a notch is 60 of 120 and moves nothing yet; the second half completes the notch and
    // takes three lines off, 280 - 60 = 220.
    EXPECT_EQ(view.ScrollOffset().y, 280);
    SendMessageW(h, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(WHEEL_DELTA / 2)), 0);
    EXPECT_EQ(view.ScrollOffset().y, 220);
    SendMessageW(h, WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(view.ScrollOffset().y, 0);
    // Explicit steps replace the defaults.
    view.SetScrollLine(7, 9);
    SendMessageW(h, WM_VSCROLL, SB_LINEDOWN, 0);
    // SB_TOP put the offset at 0, so 9 is exactly one vertical step; the 7 belongs to the
    // horizontal axis.
    EXPECT_EQ(view.ScrollOffset().y, 9);
}

TEST_F(ScrollWindowTest, WheelScrollsSidewaysWhenTheContentIsNotTaller)
{
    CScrolled view;
    HWND h = Make(view, Parent());
    view.SetScrollSize(1000, 50);
    SendMessageW(h, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-WHEEL_DELTA)), 0);
    // A height of 50 leaves nothing to scroll vertically, so the notch becomes three horizontal
    // lines of 1000 / 100 = 10.
    EXPECT_EQ(view.ScrollOffset().x, 30);
    EXPECT_EQ(view.ScrollOffset().y, 0);
}

TEST_F(ScrollWindowTest, ChildrenMoveWithTheContentAndUncoveredStripsRepaint)
{
    CScrolled view;
    HWND h = Make(view, Parent());
    view.SetScrollSize(1000, 800);
    HWND child = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 30, 40, 10, 10, h, nullptr, nullptr,
                                 nullptr);
    // Clears the update region left by creation, so that the region found at the end comes from
    // the scrolling.
    ValidateRect(h, nullptr);
    view.SetScrollOffset(5, 15);
    RECT rc{};
    GetWindowRect(child, &rc);
    MapWindowPoints(nullptr, h, reinterpret_cast<POINT*>(&rc), 2);
    // The child started at 30, 40; scrolling by 5, 15 moves it the opposite way, to 25, 25.
    EXPECT_EQ(rc.left, 25);
    EXPECT_EQ(rc.top, 25);
    RECT update{};
    EXPECT_TRUE(GetUpdateRect(h, &update, FALSE));
}

TEST_F(ScrollWindowTest, HandleNumbersMapBackOnlyWhileTheWindowLives)
{
    HWND a = Parent();
    HWND b = Parent();
    LONG na = HandleToLong(a), nb = HandleToLong(b);
    EXPECT_NE(na, 0);
    EXPECT_NE(na, nb);
    EXPECT_EQ(LongToHandle(na), a);
    EXPECT_EQ(LongToHandle(nb), b);
    DestroyWindow(a);
    EXPECT_EQ(LongToHandle(na), nullptr);
    EXPECT_EQ(LongToHandle(nb), b);
    EXPECT_EQ(HandleToLong(nullptr), 0);
    EXPECT_EQ(LongToHandle(0), nullptr);
    EXPECT_EQ(LongToHandle(12345), nullptr);
    // A new window never takes a number that was handed out before.
    HWND c = Parent();
    // Here na belongs to the destroyed window; reusing it would let an old number reach an
    // unrelated window.
    EXPECT_NE(HandleToLong(c), na);
}

}  // namespace kvwin::test
