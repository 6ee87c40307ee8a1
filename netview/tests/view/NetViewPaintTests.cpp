// Painting read back from the window: box geometry, the selection's corner
// squares, the group's red squares, the hot link handle, clip flags, and the
// fixture's pictures against their references.
#include "NetViewFixture.h"

#include "PictureCheck.h"

#include <kvgdi/gdi.h>
#include <kvwin/user.h>

namespace nodrel::view::test {
namespace {

// The whole window is rendered anew for each read, so a colour reflects the window at the moment
// of the call. A point outside the picture gives CLR_INVALID, which equals no RGB value: an
// EXPECT_EQ on it fails, but an EXPECT_NE passes, so a coordinate used with EXPECT_NE must be
// known to lie inside.
COLORREF Pixel(HWND window, int x, int y)
{
    HBITMAP picture = KvRenderWindowToBitmap(window);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, picture);
    const COLORREF colour = GetPixel(dc, x, y);
    // The bitmap must leave the context before both are deleted, since GDI does not delete a
    // bitmap that is still selected.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(picture);
    return colour;
}

class NetViewPaint : public NetViewFixture {
protected:
    // Builds the plan before the view, delivers what is pending, then zooms and paints, so a test
    // starts from a window that is already drawn. Whatever changes the drawing set-up has to run
    // before this call.
    kv::ComPtr<CNetFormView> Shown(int zoom = 75)
    {
        BuildPlan();
        kv::ComPtr<CNetFormView> view = MakeView(900, 500);
        Deliver();
        view->SetZoom(zoom);
        view->RepaintAll();
        UpdateWindow(view->Window());
        return view;
    }
    // A box's corner in window coordinates.
    static POINT Corner(CNetFormView* view, const JobNode* node)
    {
        const RECT box = view->GetBoxRect(node->row, node->column);
        // GetBoxRect counts from the diagram's origin, so the scroll offset comes off to reach
        // window coordinates.
        const POINT offset = view->ScrollOffset();
        return POINT{box.left - offset.x, box.top - offset.y};
    }
};

TEST_F(NetViewPaint, CellsAndBoxesFollowNodeSizeMarginAndScale)
{
    // A view before its first zoom: node 100 x 50, margin 25.
    kv::ComPtr<CNetFormView> view;
    ASSERT_EQ(kv::CreateObject(&view), S_OK);
    const SIZE cell = view->GetCellSize();
    // A cell is the node plus its margin on both sides: 100 + 2 * 25 = 150 wide and 50 + 2 * 25 =
    // 100 high.
    EXPECT_EQ(cell.cx, 150);
    EXPECT_EQ(cell.cy, 100);
    const RECT box = view->GetBoxRect(2, 3);
    // Row comes first, column second: left is 3 * 150 + 25 = 475 and top is 2 * 100 + 25 = 225.
    // Right and bottom add the node's own 100 and 50.
    EXPECT_EQ(box.left, 475);
    EXPECT_EQ(box.top, 225);
    EXPECT_EQ(box.right, 575);
    EXPECT_EQ(box.bottom, 275);
}

TEST_F(NetViewPaint, SelectionGroupsAndTheHotHandleShowOnTheBoxes)
{
    kv::ComPtr<CNetFormView> view = Shown();
    HWND window = view->Window();
    JobNode* group = NodeOf(view.Get(), a.Get());
    JobNode* job = NodeOf(view.Get(), d.Get());
    ASSERT_TRUE(group && job);
    const RECT jobBox = view->GetBoxRect(job->row, job->column);
    const POINT offset = view->ScrollOffset();
    const int L = jobBox.left - offset.x, T = jobBox.top - offset.y, R = jobBox.right - offset.x,
              B = jobBox.bottom - offset.y;
    EXPECT_NE(Pixel(window, L - 3, T - 3), RGB(0, 0, 0)) << "not selected yet";
    // The selection set is changed directly in the model, so the test asks for the repaint itself
    // before it reads pixels.
    view->Model().selectedJobs.insert(job);
    view->RepaintAll();
    UpdateWindow(window);
    // Right and bottom of a RECT lie just past the box, so + 2 there and - 3 at left and top are
    // all the third pixel outside it. With a box from 10 to 110, that is 7 and 112.
    for (POINT p : {POINT{L - 3, T - 3}, POINT{R + 2, T - 3}, POINT{R + 2, B + 2}, POINT{L - 3, B + 2}})
        EXPECT_EQ(Pixel(window, p.x, p.y), RGB(0, 0, 0)) << p.x << "," << p.y;

    // A group of subtree height 1: one red square above its left edge.
    const POINT g = Corner(view.Get(), group);
    EXPECT_EQ(Pixel(window, g.x + 2, g.y - 3), RGB(255, 0, 0));
    // Ten pixels further right along the same row there must be no red, which shows that a second
    // square does not follow the first.
    EXPECT_NE(Pixel(window, g.x + 12, g.y - 3), RGB(255, 0, 0));
    EXPECT_NE(Pixel(window, L + 2, T - 3), RGB(255, 0, 0)) << "no members, no squares";

    // Hovering the successor-list square makes the handle hot (blue).
    const POINT hot = kv::win::ClientPoint(window, R + 8, B - 4);
    kv::win::MouseMove(hot.x, hot.y);
    // The move has to be pumped through the window before the update, or the handle would be read
    // in its old state.
    kv::win::PumpMessages();
    UpdateWindow(window);
    // The pixel read is on the handle but not under the pointer: the pointer is at R + 8, B - 4
    // and the read at R + 10, B - 8.
    EXPECT_EQ(Pixel(window, R + 1 + 9, B - 16 + 8), RGB(0, 0x40, 0xC0));
    const POINT away = kv::win::ClientPoint(window, L + 5, B + 20);
    kv::win::MouseMove(away.x, away.y);
    kv::win::PumpMessages();
    UpdateWindow(window);
    EXPECT_EQ(Pixel(window, R + 1 + 9, B - 16 + 8), RGB(0, 0, 0));
}

TEST_F(NetViewPaint, TextsWiderThanTheirCellSetTheClipFlag)
{
    BuildPlan();
    // The long name is set before the view is made, so the first load already carries it.
    korvelt::SetCell(d.Get(), "Name", "Устройство кровли из металлочерепицы с утеплением и пароизоляцией");
    kv::ComPtr<CNetFormView> view = MakeView(900, 500);
    Deliver();
    view->RepaintAll();
    UpdateWindow(view->Window());
    // The name is the third cell view of the shipped layout.
    const JobNode* longName = NodeOf(view.Get(), d.Get());
    const JobNode* shortName = NodeOf(view.Get(), b.Get());
    // The count is asserted, not just expected, because the lines below index into this vector.
    ASSERT_EQ(longName->cellClipped.size(), 5u);
    EXPECT_TRUE(longName->cellClipped[2]);
    EXPECT_FALSE(shortName->cellClipped[2]);
    // Clipping is kept per cell: the long name leaves the first cell of the same node unflagged.
    EXPECT_FALSE(longName->cellClipped[0]);
    // The texts went through the narrow code page whole.
    EXPECT_NE(longName->CellText(2).find(u"металлочерепицы"), std::u16string::npos);
}

TEST_F(NetViewPaint, FixturePicturesMatchTheirReferences)
{
    // Drawing is installed before the view exists, so that everything painted for the comparison
    // uses it.
    common::test::InstallDrawing();
    kv::ComPtr<CNetFormView> view = Shown(75);
    std::string problem = common::test::CompareWithReference(view->Window(), std::string(NODREL_VIEW_TEST_RENDER) +
                                                                                 "/diagram_75.png",
                                                             "diagram_75.png");
    EXPECT_TRUE(problem.empty()) << problem;

    // Zoom 100 with a selected box and link, and two boxes stacked in one
    // cell (manual placement).
    view->SetZoom(100);
    // This flips the mode rather than setting it, so the manual placement needed below relies on
    // the view starting in automatic placement.
    view->ToggleAutoPlacement();
    JobNode* job = NodeOf(view.Get(), d.Get());
    JobNode* other = NodeOf(view.Get(), e.Get());
    // The node changes its row and column only while hidden, between HideNode and ShowNode. Keep
    // that order when moving a node by hand.
    view->Groups().HideNode(*other);
    other->row = job->row;
    other->column = job->column;
    view->Groups().ShowNode(*other);
    view->Model().selectedJobs.insert(NodeOf(view.Get(), b.Get()));
    for (DiagramEdge* link : view->Model().Links())
        if (link->linkType == LT_EB)
            view->Model().selectedLinks.insert(link);
    view->RepaintAll();
    UpdateWindow(view->Window());
    problem = common::test::CompareWithReference(view->Window(), std::string(NODREL_VIEW_TEST_RENDER) +
                                                                     "/diagram_100.png",
                                                 "diagram_100.png");
    EXPECT_TRUE(problem.empty()) << problem;
}

}  // namespace
}  // namespace nodrel::view::test

namespace nodrel::view::test {
namespace {

TEST_F(NetViewPaint, ARubberBandFollowsALinkDragWithItsTexts)
{
    common::test::InstallDrawing();
    kv::ComPtr<CNetFormView> view = Shown(75);
    HWND window = view->Window();
    const JobNode* from = NodeOf(view.Get(), c.Get());
    const JobNode* to = NodeOf(view.Get(), d.Get());
    const RECT source = view->GetBoxRect(from->row, from->column), target = view->GetBoxRect(to->row, to->column);
    // Press and release points use box coordinates without taking off the scroll offset, so they
    // hit their targets only while the view is unscrolled. The drag starts right of the source
    // near its top and ends left of the target near its bottom.
    const POINT press = kv::win::ClientPoint(window, source.right + 8, source.top + 4);
    const POINT over = kv::win::ClientPoint(window, target.left - 8, target.bottom - 6);
    kv::win::MouseDown(kv::win::Button::Left, press.x, press.y);
    kv::win::MouseMove(over.x, over.y);
    kv::win::PumpMessages();
    // Without a running drag there would be no band to compare, so the test stops here instead of
    // reporting a picture difference.
    ASSERT_TRUE(view->InLinkDrag());
    UpdateWindow(window);
    const std::string problem = common::test::CompareWithReference(
        window, std::string(NODREL_VIEW_TEST_RENDER) + "/link_drag.png", "link_drag.png");
    EXPECT_TRUE(problem.empty()) << problem;
    kv::win::MouseUp(kv::win::Button::Left, over.x, over.y);
    kv::win::PumpMessages();
    EXPECT_FALSE(view->InLinkDrag());
}

TEST_F(NetViewPaint, ClippedCellsShowTheirWholeTextInATrackingTip)
{
    BuildPlan();
    const std::u16string name = u"Устройство кровли из металлочерепицы с утеплением";
    korvelt::SetCell(d.Get(), "Name", kv::ToUtf8(name));
    // Sixteen digits make the number too wide for its cell as well, which gives the tip a second
    // clipped cell to move to.
    korvelt::SetCell(d.Get(), "Number", "1234567890123456");
    kv::ComPtr<CNetFormView> view = MakeView(900, 500);
    Deliver();
    HWND window = view->Window();
    view->RepaintAll();
    UpdateWindow(window);
    HWND tip = view->ToolTip();
    ASSERT_TRUE(tip);
    EXPECT_EQ(SendMessageW(tip, TTM_GETDELAYTIME, TTDT_INITIAL, 0), 2500);
    const JobNode* node = NodeOf(view.Get(), d.Get());
    const RECT box = view->GetBoxRect(node->row, node->column);
    const int BW = box.right - box.left, BH = box.bottom - box.top;
    // Window and id together pick the tool whose text is asked for. The buffer starts zeroed, so a
    // tip that writes nothing reads as an empty string, and the returned string ends at the first
    // zero.
    const auto tipText = [&] {
        std::vector<char16_t> buffer(256, 0);
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = window;
        tool.uId = kToolTipId;
        tool.lpszText = reinterpret_cast<LPWSTR>(buffer.data());
        SendMessageW(tip, TTM_GETTEXTW, buffer.size(), reinterpret_cast<LPARAM>(&tool));
        return std::u16string(buffer.data());
    };
    // Over the name (per cent 0..100 x 25..75): the whole name, 10 right of
    // the cell's left edge and 18 above its top.
    POINT at = kv::win::ClientPoint(window, box.left + BW / 2, box.top + BH / 2);
    kv::win::MouseMove(at.x, at.y);
    kv::win::PumpMessages();
    EXPECT_TRUE(IsWindowVisible(tip));
    EXPECT_EQ(tipText(), name);
    RECT placed{};
    GetWindowRect(tip, &placed);
    // The name's cell starts at a quarter of the box height, in whole pixels: for a box 50 high,
    // 25 * 50 / 100 = 12, so the tip's top is 12 - 18 = -6, six pixels above the box.
    const POINT expected = kv::win::ClientPoint(window, box.left + 10, box.top + 25 * BH / 100 - 18);
    EXPECT_EQ(placed.left, expected.x);
    EXPECT_EQ(placed.top, expected.y);
    // The neighbouring clipped cell (the number, top left): another text,
    // the tip still shown.
    at = kv::win::ClientPoint(window, box.left + 5, box.top + 3);
    kv::win::MouseMove(at.x, at.y);
    kv::win::PumpMessages();
    EXPECT_TRUE(IsWindowVisible(tip));
    EXPECT_EQ(tipText(), u"1234567890123456");
    // Off the boxes: hidden.
    at = kv::win::ClientPoint(window, 890, 490);
    kv::win::MouseMove(at.x, at.y);
    kv::win::PumpMessages();
    EXPECT_FALSE(IsWindowVisible(tip));
}

TEST_F(NetViewPaint, AnEmptyPlanAndLinksToVanishedJobsPaintWithoutFault)
{
    kv::ComPtr<CNetFormView> view = MakeView(400, 300);
    Deliver();
    view->RepaintAll();
    UpdateWindow(view->Window());
    EXPECT_EQ(view->Model().JobCount(), 0u);
    // The plan is filled while the view is already open, so the jobs reach it through Deliver and
    // not through its first load.
    BuildPlan();
    Deliver();
    ASSERT_EQ(plan->Jobs()->RemoveSubLine(IdOf(d.Get()), nullptr), S_OK);
    Deliver();
    view->RepaintAll();
    UpdateWindow(view->Window());
    // Five jobs, a to e, less the removed d.
    EXPECT_EQ(view->Model().JobCount(), 4u);
    EXPECT_EQ(view->Model().Links().size(), 2u) << "the links of D have no edge";
}

}  // namespace
}  // namespace nodrel::view::test
