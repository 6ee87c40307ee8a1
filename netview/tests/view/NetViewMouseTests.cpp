// The mouse on the fixture's diagram, injected through the window layer:
// selecting boxes and links, dragging boxes in manual placement, dragging
// links between side strips (the plan's link lines read back), the
// successor list, deleting, auto-scroll and the drag's end on a failed drop.
//
// The fixture's automatic placement: row 0 holds A (column 0), D (1) and
// E (2); A's members B and C stand in row 1, columns 1 and 2.
#include "NetViewFixture.h"

#include <kvwin/user.h>

namespace nodrel::view::test {
namespace {

enum class Spot { Box, BeginStrip, EndStrip, GroupSquare, ListSquare };

// Gives each test a shown 900 by 500 view of the fixture plan, with the change items of building
// it already delivered, so that what a test sees later comes from its own input. Points are
// computed from the model's present row and column, so they have to be taken again once a box has
// moved.
class NetViewMouse : public NetViewFixture {
protected:
    void SetUp() override
    {
        NetViewFixture::SetUp();
        kv::win::ResetUser();
        BuildPlan();
        view = MakeView(900, 500);
        Deliver();
        window = view->Window();
        ShowWindow(window, SW_SHOW);
        UpdateWindow(window);
    }
    void TearDown() override
    {
        // A test stopped by a failed ASSERT may leave Ctrl down; it must not stay down for the
        // next one.
        kv::win::KeyUp(VK_CONTROL);
        // The view goes before the host that its site belongs to is closed.
        view = nullptr;
        kv::win::ResetUser();
        NetViewFixture::TearDown();
    }
    // A point of a job's box or strip, in screen coordinates.
    POINT At(ILine* job, Spot spot)
    {
        const JobNode* node = NodeOf(view.Get(), job);
        const RECT box = view->GetBoxRect(node->row, node->column);
        const POINT offset = view->ScrollOffset();
        // Box rectangles are in content coordinates. Taking the scroll offset off gives client
        // coordinates: a box at left 240 in a view scrolled by 100 has L = 140. ClientPoint then
        // turns the client point into a screen point.
        const int L = box.left - offset.x, T = box.top - offset.y, R = box.right - offset.x,
                  B = box.bottom - offset.y;
        switch (spot) {
        case Spot::Box:
            return kv::win::ClientPoint(window, (L + R) / 2, (T + B) / 2);
        case Spot::BeginStrip:
            // The strips lie outside the box, the begin strip to its left and the end strip to its
            // right. Each shares its side with a square: the group square at the top left, the
            // list square at the bottom right. The strip points are therefore taken at the other
            // end of the side, low on the left and high on the right.
            return kv::win::ClientPoint(window, L - 8, B - 6);
        case Spot::EndStrip:
            return kv::win::ClientPoint(window, R + 8, T + 4);
        case Spot::GroupSquare:
            return kv::win::ClientPoint(window, L - 8, T + 4);
        default:
            return kv::win::ClientPoint(window, R + 8, B - 4);
        }
    }
    void Press(POINT p)
    {
        kv::win::AdvanceClock(1000);  // no double click of the last press
        kv::win::MouseDown(kv::win::Button::Left, p.x, p.y);
        kv::win::PumpMessages();
    }
    void Release(POINT p)
    {
        kv::win::MouseUp(kv::win::Button::Left, p.x, p.y);
        kv::win::PumpMessages();
    }
    void Drag(POINT from, POINT to)
    {
        Press(from);
        // The pointer stops halfway before it reaches the target: a drag from x = 100 to x = 300
        // also reports x = 200.
        kv::win::MouseMove((from.x + to.x) / 2, (from.y + to.y) / 2);
        kv::win::MouseMove(to.x, to.y);
        kv::win::PumpMessages();
        Release(to);
        // The drop edits the plan; delivering its items here means that plan and diagram agree
        // when Drag returns.
        Deliver();
    }
    // The plan's link lines as (begin, end, type).
    std::vector<std::tuple<GUID, GUID, int>> LinkLines()
    {
        std::vector<std::tuple<GUID, GUID, int>> lines;
        for (const auto& line : plan->LinkLines()) {
            GUID from{}, to{};
            int type = -1;
            // Cells 1 and 3 hold the ids of the jobs at the link's begin and end, cell 4 its type.
            GetCellGuid(line.Get(), 1, &from);
            GetCellGuid(line.Get(), 3, &to);
            GetCellInt(line.Get(), 4, &type);
            lines.emplace_back(from, to, type);
        }
        return lines;
    }
    bool HasLink(ILine* from, ILine* to, int type)
    {
        // The direction counts: a line from D to E is not found when asked for as E to D.
        for (const auto& [f, t, k] : LinkLines())
            if (f == IdOf(from) && t == IdOf(to) && k == type)
                return true;
        return false;
    }
    // This is the model's own set, so a test can also assign a selection without using the mouse.
    std::set<JobNode*, NodeByLineID>& Selected() { return view->Model().selectedJobs; }

    kv::ComPtr<CNetFormView> view;
    HWND window = nullptr;
};

TEST_F(NetViewMouse, PressesSelectBoxesAsCtrlSays)
{
    JobNode* nodeD = NodeOf(view.Get(), d.Get());
    JobNode* nodeE = NodeOf(view.Get(), e.Get());
    ASSERT_EQ(nodeD->row, 0);
    ASSERT_EQ(nodeD->column, 1);
    // The selection and the drag are both checked before the release, because the press alone has
    // to bring them about.
    Press(At(d.Get(), Spot::Box));
    EXPECT_EQ(Selected().size(), 1u);
    EXPECT_TRUE(Selected().count(nodeD));
    EXPECT_TRUE(view->InBoxDrag());
    Release(At(d.Get(), Spot::Box));
    EXPECT_FALSE(view->InBoxDrag());

    // With Ctrl a press toggles one job and leaves the others: the selection goes from {D} to {D,
    // E} and, after the press on D, to {E}.
    kv::win::KeyDown(VK_CONTROL);
    Press(At(e.Get(), Spot::Box));
    Release(At(e.Get(), Spot::Box));
    EXPECT_EQ(Selected().size(), 2u);
    Press(At(d.Get(), Spot::Box));
    EXPECT_FALSE(view->InBoxDrag()) << "a Ctrl press on a selected box starts no drag";
    Release(At(d.Get(), Spot::Box));
    EXPECT_EQ(Selected().size(), 1u);
    EXPECT_TRUE(Selected().count(nodeE));
    kv::win::KeyUp(VK_CONTROL);

    // Empty space: every job deselected.
    const POINT empty = kv::win::ClientPoint(window, 890, 490);
    // The point is 10 pixels in from the right and bottom edges of the 900 by 500 window, away
    // from the boxes and routes.
    Press(empty);
    Release(empty);
    EXPECT_TRUE(Selected().empty());
}

TEST_F(NetViewMouse, APressBesideARouteSelectsTheLinkAndEmptySpaceDeselects)
{
    // The end-to-begin link B -> C runs from B's right middle candidate.
    DiagramEdge* link = nullptr;
    // B to C is the plan's only finish-to-start link, so its type is enough to find it.
    for (DiagramEdge* l : view->Model().Links())
        if (l->linkType == LT_EB)
            link = l;
    ASSERT_TRUE(link);
    ASSERT_EQ(link->route.size(), 4u);
    const POINT offset = view->ScrollOffset();
    const POINT a0 = link->route[0], a1 = link->route[1];
    // The first segment must be horizontal: only then is a vertical shift of the pointer its
    // distance from the line.
    ASSERT_EQ(a0.y, a1.y);
    const int x = (a0.x + a1.x) / 2 - offset.x, y = a0.y - offset.y;
    // The point is above the middle of the first segment, away from the boxes at the route's ends.
    // Two pixels off the line still hit the link.
    const POINT near = kv::win::ClientPoint(window, x, y - 2);
    Press(near);
    Release(near);
    EXPECT_TRUE(view->Model().selectedLinks.count(link));
    const POINT empty = kv::win::ClientPoint(window, 890, 490);
    kv::win::KeyDown(VK_CONTROL);
    Press(empty);
    Release(empty);
    kv::win::KeyUp(VK_CONTROL);
    EXPECT_EQ(view->Model().selectedLinks.size(), 1u) << "a Ctrl click on empty space changes nothing";
    Press(empty);
    Release(empty);
    EXPECT_TRUE(view->Model().selectedLinks.empty());
    // One pixel further up than the press that selected the link, and the route is missed. The two
    // presses together fix the reach at two pixels on this side.
    const POINT far = kv::win::ClientPoint(window, x, y - 3);
    Press(far);
    Release(far);
    EXPECT_TRUE(view->Model().selectedLinks.empty());
}

TEST_F(NetViewMouse, DraggedBoxesMoveTogetherOnlyWhereAllFit)
{
    // Only manual placement lets a dragged box stay in a new cell; the next test shows a drop
    // under automatic placement.
    view->ToggleAutoPlacement();
    ASSERT_FALSE(view->AutoPlacement());
    JobNode* nodeA = NodeOf(view.Get(), a.Get());
    JobNode* nodeD = NodeOf(view.Get(), d.Get());
    JobNode* nodeE = NodeOf(view.Get(), e.Get());
    // The press that starts the drag lands on D, which is already selected, so it keeps the whole
    // selection and all three boxes go along.
    Selected() = {nodeA, nodeD, nodeE};
    const SIZE cell = view->GetCellSize();
    const POINT start = At(d.Get(), Spot::Box);
    // One cell to the left would put A in column -1. D and E would have had room in columns 0 and
    // 1, but they stay as well: the move is made for all boxes or for none.
    Drag(start, POINT{start.x - cell.cx, start.y});
    EXPECT_EQ(nodeA->column, 0);
    EXPECT_EQ(nodeD->column, 1);
    EXPECT_EQ(nodeE->column, 2);

    // The start point still lies on D, since the first drag moved nothing. One row down fits for
    // all three boxes, so they go from row 0 to row 1 and keep their columns.
    Drag(start, POINT{start.x, start.y + cell.cy});
    EXPECT_EQ(nodeA->row, 1);
    EXPECT_EQ(nodeD->row, 1);
    EXPECT_EQ(nodeE->row, 1);
    EXPECT_EQ(nodeD->column, 1);
    for (JobNode* n : {nodeA, nodeD, nodeE})
        EXPECT_EQ(n->stackIndex, 0) << "on top of its new cell";
    // D lands in row 1, column 1, where B stood alone. The dropped box takes index 0, the top of
    // the stack, and B moves down to index 1.
    EXPECT_EQ(NodeOf(view.Get(), b.Get())->stackIndex, 1);
    EXPECT_FALSE(view->InBoxDrag());
}

TEST_F(NetViewMouse, BoxesFollowThePointerAndFallBackInAutomaticPlacement)
{
    JobNode* nodeD = NodeOf(view.Get(), d.Get());
    const POINT start = At(d.Get(), Spot::Box);
    Press(start);
    kv::win::MouseMove(start.x + 40, start.y + 30);
    kv::win::PumpMessages();
    const RECT dragged = view->GetDragBoxRect(*nodeD);
    // Row and column still name the home cell while the drag lasts, so GetBoxRect gives the place
    // the box started from and the difference is the pointer's way, 40 by 30.
    const RECT home = view->GetBoxRect(nodeD->row, nodeD->column);
    EXPECT_EQ(dragged.left - home.left, 40);
    EXPECT_EQ(dragged.top - home.top, 30);
    // Automatic placement owns the cells, so the drop leaves D in row 0, column 1.
    Release(POINT{start.x + 40, start.y + 30});
    EXPECT_EQ(nodeD->row, 0);
    EXPECT_EQ(nodeD->column, 1);
}

TEST_F(NetViewMouse, LinkDragsBetweenStripsInsertLinkLines)
{
    const size_t before = plan->LinkLines().size();
    // The two strips decide the link type: from an end strip to a begin strip makes an
    // end-to-begin link, and the job where the drag starts becomes the predecessor.
    Drag(At(c.Get(), Spot::EndStrip), At(d.Get(), Spot::BeginStrip));
    EXPECT_TRUE(HasLink(c.Get(), d.Get(), LT_EB));
    EXPECT_EQ(plan->LinkLines().size(), before + 1);
    // The diagram shows it once the change items arrived.
    bool shown = false;
    const DiagramGraph& g = view->Model().Graph();
    // The edge is looked for by its two end nodes, because the new link's position in the list is
    // not known here.
    for (DiagramEdge* link : view->Model().Links())
        shown |= g[link->source].node == NodeOf(view.Get(), c.Get()) &&
                 g[link->target].node == NodeOf(view.Get(), d.Get());
    EXPECT_TRUE(shown);

    // The opposite pair of strips, begin to end, gives the opposite type.
    Drag(At(b.Get(), Spot::BeginStrip), At(e.Get(), Spot::EndStrip));
    EXPECT_TRUE(HasLink(b.Get(), e.Get(), LT_BE));

    // The own strip, or another job's box: nothing.
    const size_t now = plan->LinkLines().size();
    // Neither drop makes a link: the first ends on the job it came from, the second on the middle
    // of a box, and only a strip of another job is a target.
    Drag(At(a.Get(), Spot::EndStrip), At(a.Get(), Spot::BeginStrip));
    Drag(At(a.Get(), Spot::EndStrip), At(e.Get(), Spot::Box));
    EXPECT_EQ(plan->LinkLines().size(), now);
    EXPECT_FALSE(view->InLinkDrag());

    // A second link between D and E, either way: the warning, nothing added.
    kv::win::QueueMessageBoxAnswer(IDOK);
    // The answer had to be queued before this drag, since the drop itself brings up the message
    // box. The fixture already links D to E, so E to D is refused although it has another
    // direction and type.
    Drag(At(e.Get(), Spot::EndStrip), At(d.Get(), Spot::BeginStrip));
    EXPECT_EQ(plan->LinkLines().size(), now);
    // Without an entry in the log, back() below would have nothing to refer to.
    ASSERT_FALSE(kv::win::MessageBoxLog().empty());
    EXPECT_EQ(kv::win::MessageBoxLog().back().text,
              u"Двойная связь задачи-предшественника с одной задачей-последователем не допускается");
    EXPECT_EQ(kv::win::MessageBoxLog().back().caption, u"Предупреждение");
}

TEST_F(NetViewMouse, TheGroupSquareOfAPlainJobAndReadOnlyViews)
{
    Press(At(d.Get(), Spot::GroupSquare));
    EXPECT_TRUE(view->InLinkDrag()) << "a job without members drags a link from its begin side";
    EXPECT_EQ(GetCursor(), LoadCursorW(ResourceModule(), MAKEINTRESOURCEW(IDC_LINK_CURSOR)));
    // Releasing on the same job ends the drag without a link.
    Release(At(d.Get(), Spot::GroupSquare));

    // In a read-only view the same presses do nothing: the end strip starts no link drag and the
    // list square opens no list.
    view->SetReadOnly(1);
    Press(At(d.Get(), Spot::EndStrip));
    EXPECT_FALSE(view->InLinkDrag());
    Release(At(d.Get(), Spot::EndStrip));
    Press(At(d.Get(), Spot::ListSquare));
    Release(At(d.Get(), Spot::ListSquare));
    EXPECT_FALSE(IsWindowVisible(view->SuccessorList()));
}

TEST_F(NetViewMouse, TheSuccessorListListsTheOtherJobsAndLinksTheChoice)
{
    RECT work{0, 0, 1024, 768};
    // A fixed work area gives the list room to the right of D, so the first placement is not
    // shifted.
    kv::win::SetScreen(1024, 768, &work);
    Press(At(d.Get(), Spot::ListSquare));
    Release(At(d.Get(), Spot::ListSquare));
    HWND list = view->SuccessorList();
    ASSERT_TRUE(IsWindowVisible(list));
    // Five jobs less D itself, for which the list was opened.
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 4);
    RECT placed{};
    GetWindowRect(list, &placed);
    const JobNode* nodeD = NodeOf(view.Get(), d.Get());
    const RECT box = view->GetBoxRect(nodeD->row, nodeD->column);
    // The list hangs from the bottom right corner of the box, compared in screen coordinates
    // because GetWindowRect gives those.
    const POINT corner = kv::win::ClientPoint(window, box.right, box.bottom);
    EXPECT_EQ(placed.left, corner.x);
    EXPECT_EQ(placed.top, corner.y);
    EXPECT_EQ(placed.right - placed.left, 100);

    // The first item is A ("1 Коробка здания"): D -> A, end to begin.
    SendMessageW(list, LB_SETCURSEL, 0, 0);
    NMHDR chosen{list, UINT_PTR(kSuccessorListId), 0x2011};
    ShowWindow(list, SW_HIDE);  // as the list does before it reports the choice
    // LB_SETCURSEL only changes the selection and notifies nobody, so the test sends the list's
    // notice itself. The handler takes the chosen job from the list, hidden by then.
    SendMessageW(window, WM_NOTIFY, kSuccessorListId, reinterpret_cast<LPARAM>(&chosen));
    EXPECT_TRUE(HasLink(d.Get(), a.Get(), LT_EB));

    // A box at the right edge of the work area: the list ends there.
    RECT narrow{0, 0, corner.x + 40, 768};
    kv::win::SetScreen(1024, 768, &narrow);
    Press(At(d.Get(), Spot::ListSquare));
    Release(At(d.Get(), Spot::ListSquare));
    GetWindowRect(list, &placed);
    // Only 40 pixels are left to the right of the corner and the list is 100 wide, so it would
    // stand out by 60. It is moved left until its right edge meets that of the work area.
    EXPECT_EQ(placed.right, narrow.right);
}

TEST_F(NetViewMouse, DeletingRemovesTheSelectedJobLinesThenTheLinkLine)
{
    Selected() = {NodeOf(view.Get(), d.Get()), NodeOf(view.Get(), e.Get())};
    // The link is put into the selection directly, so jobs and a link are selected together and
    // one command has to delete both kinds.
    view->Model().selectedLinks.insert(view->Model().Links().front());
    const size_t links = plan->LinkLines().size();
    view->DeleteSelection();
    EXPECT_EQ(plan->JobLines().size(), 3u);
    // Only the selected link line goes. Links that ended at D or E keep their lines in the plan,
    // so the count falls by exactly one.
    EXPECT_EQ(plan->LinkLines().size(), links - 1);
    // The plan has changed already, but the model drops the two jobs only when the change items
    // arrive.
    Deliver();
    EXPECT_EQ(view->Model().JobCount(), 3u);
}

TEST_F(NetViewMouse, ADragHeldAtTheRightEdgeScrollsAndWidensTheContent)
{
    const SIZE cell = view->GetCellSize();
    // The window is two cells wide while the diagram takes up three columns, so there is content
    // beyond the right edge to scroll to.
    MoveWindow(window, 0, 0, cell.cx * 2, cell.cy * 3, TRUE);
    view->UpdateScrollSizes();
    const POINT start = At(a.Get(), Spot::Box);
    Press(start);
    RECT client{};
    GetClientRect(window, &client);
    // Ten pixels inside the right edge is near enough to start auto-scroll while the button is
    // held.
    const POINT edge = kv::win::ClientPoint(window, client.right - 10, cell.cy / 2 + 10);
    kv::win::MouseMove(edge.x, edge.y);
    kv::win::PumpMessages();
    EXPECT_TRUE(view->AutoScrollTimerRunning());
    EXPECT_EQ(view->AutoScrollDirections().x, 1);
    const int before = view->ScrollOffset().x;
    // The content size is kept from before the timer runs, to show below that scrolling past the
    // old end made it larger.
    const SIZE wide = view->WindowObject().ScrollSize();
    for (int i = 0; i < 8; ++i) {
        // The timer follows the injected clock, so each turn advances it and then pumps the
        // messages that have become due. The pointer itself stays still.
        kv::win::AdvanceClock(100);
        kv::win::PumpMessages();
    }
    EXPECT_GT(view->ScrollOffset().x, before);
    // Auto-scroll moves by half a cell width at a time, so the distance covered is a whole number
    // of such steps.
    EXPECT_EQ((view->ScrollOffset().x - before) % (cell.cx / 2), 0);
    EXPECT_GT(view->WindowObject().ScrollSize().cx, wide.cx) << "the end widens the content";
    Release(edge);
    EXPECT_FALSE(view->AutoScrollTimerRunning());
    EXPECT_EQ(view->AutoScrollDirections().x, kNoAutoScroll);
}

TEST_F(NetViewMouse, AFailedDropStillEndsTheDrag)
{
    const SIZE cell = view->GetCellSize();
    const POINT start = At(c.Get(), Spot::EndStrip);
    Press(start);
    RECT client{};
    GetClientRect(window, &client);
    // The pointer goes to D by way of the right edge, closer to it than in the test above, so the
    // release also has to leave auto-scroll switched off.
    kv::win::MouseMove(kv::win::ClientPoint(window, client.right - 5, cell.cy / 2).x,
                       kv::win::ClientPoint(window, client.right - 5, cell.cy / 2).y);
    const POINT target = At(d.Get(), Spot::BeginStrip);
    kv::win::MouseMove(target.x, target.y);
    kv::win::PumpMessages();
    // The plan can no longer be reached: the link cannot be made.
    view->SetSite(nullptr);
    // The drop fails for want of a plan, yet the link drag, the timer and both directions must be
    // reset as after a good one. Otherwise the view would go on dragging with no button held.
    Release(target);
    EXPECT_FALSE(view->InLinkDrag());
    EXPECT_FALSE(view->AutoScrollTimerRunning());
    EXPECT_EQ(view->AutoScrollDirections().x, kNoAutoScroll);
    EXPECT_EQ(view->AutoScrollDirections().y, kNoAutoScroll);
    view->SetSite(site.Get());
}

// Uses the plain fixture because the plan needs its extra link before the view is initialised.
TEST_F(NetViewFixture, ACycleFailsInitAndAGroupToggleWithoutChangingTheSelection)
{
    BuildPlan();
    kv::ComPtr<ITypeManager2> types;
    ASSERT_EQ(plan->Document()->GetTypeManager(&types), S_OK);
    // Appends a link line through the host's own interface, fills in both ends and the type, and
    // returns the line's id so that the caller can remove it again.
    const auto addLink = [&](ILine* from, ILine* to, int type) {
        kv::ComPtr<ILine> line;
        INSERT_SUBLINE_STRUCT insert{};
        insert.iFlags = 435;
        insert.guidLineTypeID = kv::MakeGuid("9451A1E6-6E49-420C-A0DF-6D840E6318BE");
        insert.pTypeMgr = types.Get();
        insert.iPos = ISP_LAST;
        insert.ppRetLine = &line;
        EXPECT_EQ(plan->Links()->InsertSubLine(&insert), S_OK);
        SetCellGuid(line.Get(), 1, IdOf(from));
        SetCellGuid(line.Get(), 3, IdOf(to));
        SetCellInt(line.Get(), 4, type);
        return IdOf(line.Get());
    };
    GUID formId{};
    plan->Form()->GetID(&formId);
    // Stops short of Init, whose result differs between the two cases; MakeView would expect it to
    // succeed.
    const auto newView = [&] {
        kv::ComPtr<CNetFormView> view;
        EXPECT_EQ(kv::CreateObject(&view), S_OK);
        view->SetSite(site.Get());
        view->SetDataFormID(formId);
        EXPECT_EQ(view->CreateWnd(main), S_OK);
        MoveWindow(view->Window(), 0, 0, 800, 600, TRUE);
        return view;
    };
    // E -> D end to begin closes a loop with D -> E among the shown jobs.
    const GUID loop = addLink(e.Get(), d.Get(), LT_EB);
    {
        kv::ComPtr<CNetFormView> view = newView();
        // Init fails only after the plan has been read, so the model holds all five jobs and the
        // four fixture links plus the new one.
        EXPECT_EQ(view->Init(CLSID_QMNetFormViewTypeManager, kShippedFormViewType), E_FAIL);
        EXPECT_EQ(view->Model().JobCount(), 5u) << "the synchronised model stays";
        EXPECT_EQ(view->Model().Links().size(), 5u);
    }
    // Without the loop the next view can be initialised; the line is named by the id addLink
    // returned.
    ASSERT_EQ(plan->Links()->RemoveSubLine(loop, nullptr), S_OK);

    // A member's end to its own group's start: a cycle once the group opens.
    addLink(c.Get(), a.Get(), LT_EB);
    kv::ComPtr<CNetFormView> view = newView();
    // A new view shows the top level only. With A closed, both ends of the link from C to A fall
    // on A, so there is no cycle among the shown jobs yet.
    ASSERT_EQ(view->Init(CLSID_QMNetFormViewTypeManager, kShippedFormViewType), S_OK);
    JobNode* nodeA = NodeOf(view.Get(), a.Get());
    JobNode* nodeD = NodeOf(view.Get(), d.Get());
    view->Model().selectedJobs.insert(nodeD);
    view->RepaintAll();
    UpdateWindow(view->Window());
    const RECT box = view->GetBoxRect(nodeA->row, nodeA->column);
    // This is the group square's place as in Spot::GroupSquare, 8 pixels left of the box and 4
    // below its top. No scroll offset is taken off, as the view is new and unscrolled.
    const POINT square = kv::win::ClientPoint(view->Window(), box.left - 8, box.top + 4);
    kv::win::MouseDown(kv::win::Button::Left, square.x, square.y);
    kv::win::PumpMessages();
    kv::win::MouseUp(kv::win::Button::Left, square.x, square.y);
    kv::win::PumpMessages();
    // Opening A fails on the cycle, and the press must not count as a click on A either: D stays
    // the only selected job and no drag is left running.
    EXPECT_EQ(view->Model().selectedJobs.size(), 1u);
    EXPECT_TRUE(view->Model().selectedJobs.count(nodeD));
    EXPECT_FALSE(view->InBoxDrag());
    EXPECT_FALSE(view->InLinkDrag());
}

}  // namespace
}  // namespace nodrel::view::test
