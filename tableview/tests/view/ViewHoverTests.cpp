// The insert bars on the test clock: where they appear after the pointer
// rests over an insert zone, when they hide, what their buttons create, and
// the bar's own window and picture.
#include "ViewInputFixture.h"

#include "gui/tests/support/PngCompare.h"

#include <kvgdi/gdi.h>
#include <kvwin/commctrl.h>

namespace tavrin::view::test {
namespace {

class ViewHover : public ViewInput {
protected:
    // Moves the pointer to a client point and lets the messages through.
    void MoveTo(POINT client)
    {
        const POINT p = Screen(client.x, client.y);
        kv::win::MouseMove(p.x, p.y);
        kv::win::PumpMessages();
    }
    void Rest()
    {
        kv::win::AdvanceClock(kHoverDelay);
        kv::win::PumpMessages();
    }
    // A bar's top-left corner in the view's client coordinates.
    POINT Corner(HWND bar) const
    {
        RECT r{};
        GetWindowRect(bar, &r);
        POINT p{r.left, r.top};
        ScreenToClient(view->Window(), &p);
        return p;
    }
    // The client point of the bar's button.
    void ClickButton(HWND bar)
    {
        HWND toolbar = GetDlgItem(bar, kInsertToolbarId);
        ASSERT_TRUE(toolbar);
        RECT button{};
        ASSERT_TRUE(SendMessageW(toolbar, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&button)));
        POINT p{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
        ClientToScreen(toolbar, &p);
        kv::win::Click(p.x, p.y);
        kv::win::PumpMessages();
    }
    // A point between the two masters, inside the table's width.
    POINT Between() const
    {
        RECT first{}, second{};
        view->Model().GetMasterRect(MasterId(0), &first);
        view->Model().GetMasterRect(MasterId(1), &second);
        const POINT offset = view->ScrollOffset();
        return POINT{(first.left + first.right) / 2 - offset.x, (first.bottom + second.top) / 2 - offset.y};
    }
};

TEST_F(ViewHover, BetweenMastersOfASingleMasterFormIsNoZone)
{
    Shown();
    ASSERT_TRUE(view->Source().IsSingleMasterForm());
    const POINT at = Between();
    MoveTo(at);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
    EXPECT_EQ(view->Hover().barKind, -1);
    Rest();
    EXPECT_FALSE(IsWindowVisible(view->MasterBar()));
    EXPECT_FALSE(IsWindowVisible(view->LineBar()));
}

TEST_F(ViewHover, MasterBarAppearsAfterRestBetweenMastersAndCreatesThere)
{
    Shown();
    // The plan's form holds a single master; a view that no longer finds its
    // form (its model stays) shows the masters as of a form of many.
    view->SetDataFormID(kv::MakeGuid("0B0B0B0B-1111-2222-3333-444444444444"));
    ASSERT_FALSE(view->Source().IsSingleMasterForm());
    const POINT at = Between();
    STableHit hit;
    const POINT offset = view->ScrollOffset();
    view->Model().HitTest(at.x + offset.x, at.y + offset.y, &hit);
    ASSERT_EQ(hit.kind, TH_BETWEEN_MASTERS);
    MoveTo(at);
    EXPECT_FALSE(IsWindowVisible(view->MasterBar())) << "not before the rest";
    Rest();
    EXPECT_TRUE(IsWindowVisible(view->MasterBar()));
    EXPECT_FALSE(IsWindowVisible(view->LineBar()));
    const POINT corner = Corner(view->MasterBar());
    EXPECT_EQ(corner.x, at.x + 20);
    EXPECT_EQ(corner.y, at.y - 10);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));

    // Onto a cell: both hide and the record goes.
    const int row = Rows(MasterId(0))[1];
    MoveTo(CellCentre(MasterId(0), row, Cells(MasterId(0), row)[0]));
    EXPECT_FALSE(IsWindowVisible(view->MasterBar()));
    EXPECT_EQ(view->Hover().barKind, -1);

    MoveTo(at);
    Rest();
    ClickButton(view->MasterBar());
    EXPECT_EQ(view->calls, std::vector<std::string>{"CreateMaster " + std::to_string(MasterId(1)) + " 2"});
    EXPECT_FALSE(IsWindowVisible(view->MasterBar()));
}

TEST_F(ViewHover, PointerThatMovedOnDuringTheRestShowsNoBar)
{
    Shown();
    const int m = MasterId(0), row = Rows(m)[2];
    RECT line{};
    view->Model().GetLineRect(m, row, &line);
    const POINT top{(line.left + line.right) / 2 - view->ScrollOffset().x, line.top + 1 - view->ScrollOffset().y};
    STableHit hit;
    view->Model().HitTest(top.x + view->ScrollOffset().x, top.y + view->ScrollOffset().y, &hit);
    ASSERT_EQ(hit.kind, TH_LINE_TOP);
    MoveTo(top);
    EXPECT_EQ(view->Hover().barKind, 1);
    EXPECT_EQ(view->Hover().position, 2);
    // The pointer leaves the view's window for a point of no zone: no move
    // reaches the view, and the timer finds the pointer elsewhere.
    const POINT away = Screen(top.x + 3, top.y);
    SetCursorPos(away.x, away.y);
    Rest();
    EXPECT_FALSE(IsWindowVisible(view->LineBar()));
}

TEST_F(ViewHover, LineBarButtonReachesTheViewAsItsCommand)
{
    Shown();
    const int m = MasterId(0), row = Rows(m)[2];
    RECT line{};
    view->Model().GetLineRect(m, row, &line);
    const POINT offset = view->ScrollOffset();
    const POINT bottom{(line.left + line.right) / 2 - offset.x, line.bottom - 1 - offset.y};
    STableHit hit;
    view->Model().HitTest(bottom.x + offset.x, bottom.y + offset.y, &hit);
    ASSERT_EQ(hit.kind, TH_LINE_BOTTOM);
    MoveTo(bottom);
    Rest();
    ASSERT_TRUE(IsWindowVisible(view->LineBar()));
    EXPECT_FALSE(IsWindowVisible(view->MasterBar()));
    ClickButton(view->LineBar());
    EXPECT_EQ(view->calls, std::vector<std::string>{"CreateLine " + std::to_string(m) + " " + std::to_string(row) +
                                                    " 3"});

    // A command whose bar kind was not recorded does nothing; a read-only
    // view answers neither.
    SendMessageW(view->Window(), WM_COMMAND, kCreateMasterCommand, 0);
    view->SetReadOnly(1);
    MoveTo(bottom);
    SendMessageW(view->Window(), WM_COMMAND, kCreateLineCommand, 0);
    SendMessageW(view->Window(), WM_COMMAND, kCreateMasterCommand, 0);
    EXPECT_EQ(view->calls.size(), 1u);
}

TEST_F(ViewHover, BarIsItsToolBarWithATwoPixelFrame)
{
    Shown();
    for (HWND bar : {view->MasterBar(), view->LineBar()}) {
        ASSERT_TRUE(bar);
        char16_t name[64] = {};
        GetClassNameW(bar, name, 64);
        EXPECT_EQ(std::u16string(name), u"InsertWindowClass");
        HWND toolbar = GetDlgItem(bar, kInsertToolbarId);
        ASSERT_TRUE(toolbar);
        RECT outer{}, inner{};
        GetWindowRect(bar, &outer);
        GetWindowRect(toolbar, &inner);
        EXPECT_EQ(outer.right - outer.left, inner.right - inner.left + 4);
        EXPECT_EQ(outer.bottom - outer.top, inner.bottom - inner.top + 4);
        EXPECT_EQ(inner.left - outer.left, 2);
        EXPECT_EQ(inner.top - outer.top, 2);
    }
    EXPECT_EQ(GetDlgCtrlID(view->MasterBar()), kMasterBarId);
    EXPECT_EQ(GetDlgCtrlID(view->LineBar()), kLineBarId);

    ShowWindow(view->LineBar(), SW_SHOW);
    const std::string rendered = gui::test::OutputPath("tavrin_line_bar.png");
    ASSERT_TRUE(KvRenderWindowToPng(view->LineBar(), rendered.c_str()));
    EXPECT_LE(gui::test::DifferingPixels(rendered, std::string(TAVRIN_VIEW_RENDER) + "/line_bar.png"), 4);
}

}  // namespace
}  // namespace tavrin::view::test
