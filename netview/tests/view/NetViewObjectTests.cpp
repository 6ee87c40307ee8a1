// The network view as the host sees it: registration and creation, Init over
// the shipped types, the model read back after Init and after the plan's
// change items, zoom keys and scroll bars.
#include "NetViewFixture.h"

#include <kvcom/module.h>
#include <kvcom/text.h>
#include <kvwin/windows.h>

#include <map>

namespace nodrel::view::test {
namespace {

GUID FormId(korvelt::PlanSession& plan)
{
    GUID id{};
    plan.Form()->GetID(&id);
    return id;
}

// Change items must carry this id for the view to take them as news of its job lines. It comes
// from the object view type, so Init must have got as far as reading the types.
GUID ObjectPropertyOf(CNetFormView* view) { return view->ObjectType()->objectPropID; }

// The id of the form's type, not of the form itself as in FormId; view types are looked up by it.
GUID FormTypeId(korvelt::PlanSession& plan)
{
    GUID id{};
    plan.Form()->GetType(&id);
    return id;
}

TEST_F(NetViewFixture, RegisteredUnderItsProgIDsAndCreatedWithoutAggregation)
{
    // The name with a version and the one without lead to the same class.
    for (const char16_t* progID : {u"Stavel4.NetView", u"Stavel4.NetView.1"}) {
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(progID, &clsid), S_OK);
        EXPECT_EQ(clsid, CLSID_QMNetFormView);
    }
    kv::ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_QMNetFormView, CLSCTX_ALL, nullptr, IClassFactory::iid, factory.PutVoid()),
              S_OK);
    kv::ComPtr<IUnknown> object;
    // Under COM's rules an aggregating caller must ask for IUnknown. The request does so, which
    // leaves the outer object as the only reason to refuse it.
    EXPECT_EQ(factory->CreateInstance(site->GetUnknown(), IID_IUnknown, object.PutVoid()), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(factory->CreateInstance(nullptr, IFormViewWindow::iid, object.PutVoid()), S_OK);
    kv::ComPtr<IFormViewWindow> view;
    ASSERT_EQ(object->QueryInterface(IFormViewWindow::iid, view.PutVoid()), S_OK);
    kv::Bstr name;
    EXPECT_EQ(view->GetViewTypeName(&name), S_OK);
    EXPECT_EQ(name.View(), u"Net View");
    EXPECT_EQ(view->GetViewTypeName(nullptr), E_INVALIDARG);

    kv::ComPtr<ISpecifyPropertyPages> pages;
    ASSERT_EQ(object->QueryInterface(ISpecifyPropertyPages::iid, pages.PutVoid()), S_OK);
    // The array handed in is an out parameter: a pointer the caller still
    // owns stays untouched (freeing it would be caught by the checker).
    GUID mine[1]{};
    CAUUID ids{1, mine};
    ASSERT_EQ(pages->GetPages(&ids), S_OK);
    ASSERT_EQ(ids.cElems, 1u);
    EXPECT_EQ(ids.pElems[0], CLSID_QMNetFormViewPropertyInfoPage);
    // The view allocates the array with the COM task allocator and the caller frees it. By now the
    // pointer is no longer the local array passed in.
    CoTaskMemFree(ids.pElems);
    EXPECT_EQ(pages->GetPages(nullptr), E_INVALIDARG);
    kv::ComPtr<IUnknown> dispatch;
    EXPECT_EQ(object->QueryInterface(_INetFormView::iid, dispatch.PutVoid()), S_OK);
}

TEST_F(NetViewFixture, HostFrameShowsThePlanAsJobsAndLinks)
{
    BuildPlan();
    // The lookup goes by manager class and form type, as a host does that has no view type chosen
    // yet.
    const GUID viewType = kvview::FirstFormViewType(plan->Document(), CLSID_QMNetFormViewTypeManager,
                                                    FormTypeId(*plan));
    EXPECT_EQ(viewType, kShippedFormViewType);
    // A first view makes the data objects of the cells it asks for, which
    // the lines keep from then on: the count is taken after it.
    {
        kvview::CViewFrame frame(site.Get(), main);
        ASSERT_EQ(frame.Open(CLSID_QMNetFormViewTypeManager, GUID{}, FormId(*plan), viewType), S_OK);
    }
    // The count now includes the data objects that the first frame left on the lines, so the
    // second frame has to come back to exactly this number.
    objectsBefore = kv::LiveObjectCount();
    // Declared outside the block, so the handle can still be tested after the frame has gone.
    HWND window = nullptr;
    {
        kvview::CViewFrame frame(site.Get(), main);
        ASSERT_EQ(frame.Open(CLSID_QMNetFormViewTypeManager, GUID{}, FormId(*plan), viewType), S_OK);
        window = frame.ViewWindow();
        ASSERT_TRUE(IsWindow(window));
        wchar_t className[64]{};
        GetClassNameW(window, reinterpret_cast<LPWSTR>(className), 64);
        // The window layer writes 16-bit characters, so the buffer is read as char16_t whatever
        // the size of wchar_t.
        EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(className)), u"QM_NetView_ViewWnd");
        kv::Bstr title;
        EXPECT_EQ(frame.View()->GetTitle(&title), S_OK);
        EXPECT_EQ(title.View(), u"Сетевой график");
        HACCEL accelerators = nullptr;
        EXPECT_EQ(frame.View()->GetAccelerators(&accelerators), S_OK);
        EXPECT_NE(accelerators, nullptr);
    }
    // Leaving the block destroys the frame, which must take the view's window with it and release
    // every object it made.
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(kv::LiveObjectCount(), objectsBefore);
}

TEST_F(NetViewFixture, InitReadsJobsHierarchyAndLinksOfThePlan)
{
    BuildPlan();
    kv::ComPtr<CNetFormView> view = MakeView();
    CDiagramModel& model = view->Model();
    EXPECT_EQ(model.JobCount(), 5u);
    EXPECT_TRUE(model.HasLinks());
    JobNode* nodeA = NodeOf(view.Get(), a.Get());
    ASSERT_TRUE(nodeA);
    // A has one level of members below it; B and C have none of their own.
    EXPECT_EQ(nodeA->subtreeHeight, 1);
    EXPECT_EQ(model.Parent(NodeOf(view.Get(), b.Get())->vertex), nodeA->vertex);
    EXPECT_EQ(model.Parent(NodeOf(view.Get(), c.Get())->vertex), nodeA->vertex);
    // Top-level jobs hang under the model's root vertex, so they have a parent too.
    EXPECT_EQ(model.Parent(NodeOf(view.Get(), d.Get())->vertex), model.Root());
    // One edge per link line with its type; a recalculation marked the
    // critical ones from the plan's own critical cells.
    std::map<std::pair<JobNode*, JobNode*>, int> types;
    int critical = 0;
    const DiagramGraph& g = model.Graph();
    for (DiagramEdge* link : model.Links()) {
        // The key is the ordered pair of end nodes, so an edge read the wrong way round would not
        // match the expected map.
        types[{g[link->source].node, g[link->target].node}] = link->linkType;
        critical += link->critical;
    }
    const std::map<std::pair<JobNode*, JobNode*>, int> expected = {
        {{NodeOf(view.Get(), b.Get()), NodeOf(view.Get(), c.Get())}, LT_EB},
        {{NodeOf(view.Get(), b.Get()), NodeOf(view.Get(), d.Get())}, LT_BB},
        {{NodeOf(view.Get(), c.Get()), NodeOf(view.Get(), e.Get())}, LT_EE},
        {{NodeOf(view.Get(), d.Get()), NodeOf(view.Get(), e.Get())}, LT_BE},
    };
    EXPECT_EQ(types, expected);
    int criticalLines = 0;
    for (const auto& line : plan->LinkLines()) {
        int flag = 0;
        // Cell 2 of a link line is the plan's critical flag.
        GetCellInt(line.Get(), 2, &flag);
        criticalLines += flag != 0;
    }
    // Keeps the next comparison from passing as 0 == 0 in a plan without critical links.
    EXPECT_GT(criticalLines, 0);
    EXPECT_EQ(critical, criticalLines);
    // The zoom a new view starts with.
    EXPECT_EQ(view->Zoom(), 75);
}

TEST_F(NetViewFixture, InitRefusesALinkTypeWithEqualCellsAndAMasterOfAnotherType)
{
    BuildPlan();
    kv::ComPtr<ILinkNetViewTypeInfo> link;
    ASSERT_EQ(NetTypes()->GetLinkViewTypeInfo(kShippedLinkViewType, &link), S_OK);
    // The begin of a link is read from cell 1. With the end cell set to 1 as well, both ends would
    // come from one cell, and Init refuses the type.
    link->SetEndCellID(1);
    {
        kv::ComPtr<CNetFormView> view;
        ASSERT_EQ(kv::CreateObject(&view), S_OK);
        view->SetSite(site.Get());
        view->SetDataFormID(FormId(*plan));
        EXPECT_EQ(view->Init(CLSID_QMNetFormViewTypeManager, kShippedFormViewType), E_INVALIDARG);
        // The type is checked before any job is read, so the model stays empty.
        EXPECT_EQ(view->Model().JobCount(), 0u);
    }
    // The view types belong to the plan and are shared by its views, so the end cell is set back
    // before the next case.
    link->SetEndCellID(3);

    kv::ComPtr<IObjectNetViewTypeInfo> object;
    ASSERT_EQ(NetTypes()->GetObjectViewTypeInfo(kShippedObjectViewType, &object), S_OK);
    GUID master{};
    object->GetDataMasterTypeID(&master);
    // No line of the plan has this type, so the view cannot find the line that holds the jobs. The
    // type itself is well formed, hence E_FAIL here and not E_INVALIDARG.
    object->SetDataMasterTypeID(kv::MakeGuid("11111111-2222-3333-4444-555555555555"));
    kv::ComPtr<CNetFormView> view;
    ASSERT_EQ(kv::CreateObject(&view), S_OK);
    view->SetSite(site.Get());
    view->SetDataFormID(FormId(*plan));
    EXPECT_EQ(view->CreateWnd(main), S_OK);
    EXPECT_EQ(view->Init(CLSID_QMNetFormViewTypeManager, kShippedFormViewType), E_FAIL);
    kv::ComPtr<ILine> jobs;
    EXPECT_EQ(view->GetJobSetLine(&jobs), E_FAIL);
    // The argument is checked first: a null pointer gives E_INVALIDARG even while the line cannot
    // be found.
    EXPECT_EQ(view->GetJobSetLine(nullptr), E_INVALIDARG);
    // A later refresh fails too and leaves a model the next good one repairs.
    kv::ComPtr<IEventSink> sink;
    ASSERT_EQ(view->QueryInterface(IEventSink::iid, sink.PutVoid()), S_OK);
    kv::ComPtr<CTestChanges> changes;
    ASSERT_EQ(kv::CreateObject(&changes), S_OK);
    // The inserted-line item only notes that the model is out of date; the refresh item after it
    // makes the view act, and that is where the error arises.
    changes->Add(plan->Events(), EK_LINE_INSERTED, FormId(*plan), ObjectPropertyOf(view.Get()));
    changes->Add(plan->Events(), EK_VIEWS_REFRESH, GUID{}, GUID{});
    EXPECT_EQ(sink->OnEvents(changes.Get()), E_FAIL);
    EXPECT_EQ(view->Model().JobCount(), 0u);
    object->SetDataMasterTypeID(master);
}

TEST_F(NetViewFixture, AnUnreachablePlanFailsTheRefreshAndTheNextOneRepairsTheModel)
{
    BuildPlan();
    kv::ComPtr<CNetFormView> view = MakeView();
    Deliver();
    kv::ComPtr<IEventSink> sink;
    ASSERT_EQ(view->QueryInterface(IEventSink::iid, sink.PutVoid()), S_OK);
    // Makes a new batch for each call, because a batch is read forward and one already used stands
    // at its end.
    const auto batch = [&] {
        kv::ComPtr<CTestChanges> changes;
        kv::CreateObject(&changes);
        changes->Add(plan->Events(), EK_LINE_INSERTED, FormId(*plan), ObjectPropertyOf(view.Get()));
        changes->Add(plan->Events(), EK_VIEWS_REFRESH, GUID{}, GUID{});
        return changes;
    };
    // Without a site the view has no way to the plan, while its window and types remain.
    view->SetSite(nullptr);
    EXPECT_EQ(sink->OnEvents(batch().Get()), E_FAIL);
    // The failed refresh leaves neither links nor hierarchy behind, so nothing stale can be
    // followed in the model.
    EXPECT_TRUE(view->Model().Links().empty());
    EXPECT_TRUE(view->Model().Members(view->Model().Root()).empty()) << "jobs without edges";
    view->SetSite(site.Get());
    // The same kind of batch now succeeds and rebuilds everything: five jobs, of which A, D and E
    // are at the top, and four links.
    EXPECT_EQ(sink->OnEvents(batch().Get()), S_OK);
    EXPECT_EQ(view->Model().JobCount(), 5u);
    EXPECT_EQ(view->Model().Members(view->Model().Root()).size(), 3u);
    EXPECT_EQ(view->Model().Links().size(), 4u);
    // Items without payload, for another form, of other kinds: passed over.
    kv::ComPtr<CTestChanges> odd;
    kv::CreateObject(&odd);
    // This item names no removed line, so there is nothing to take out of the model.
    odd->Add(plan->Events(), EK_LINE_REMOVED, FormId(*plan), ObjectPropertyOf(view.Get()));
    odd->Add(plan->Events(), EK_LINE_INSERTED, kv::MakeGuid("11111111-2222-3333-4444-555555555555"),
             ObjectPropertyOf(view.Get()));
    odd->Add(plan->Events(), 99, FormId(*plan), ObjectPropertyOf(view.Get()));
    const CNetFormView::RefreshCounts before = view->Counts();
    odd->Add(plan->Events(), EK_VIEWS_REFRESH, GUID{}, GUID{});
    EXPECT_EQ(sink->OnEvents(odd.Get()), S_OK);
    EXPECT_EQ(view->Counts().synchronisations, before.synchronisations);
    // The refresh item brings a repaint of its own, even though none of the items before it asked
    // for a synchronisation.
    EXPECT_EQ(view->Counts().repaints, before.repaints + 1);
}

TEST_F(NetViewFixture, ChangeItemsKeepTheModelInStepOnceARefresh)
{
    BuildPlan();
    kv::ComPtr<CNetFormView> view = MakeView();
    Deliver();
    const CNetFormView::RefreshCounts before = view->Counts();

    // A cell change of a job reads its box's texts again and nothing more.
    korvelt::SetCell(d.Get(), "Name", "Кровля и водосток");
    Deliver();
    // Texts are counted from 0, so index 2 is the third.
    EXPECT_EQ(NodeOf(view.Get(), d.Get())->CellText(2), u"Кровля и водосток") << "the name, third in the box";
    EXPECT_EQ(view->Counts().synchronisations, before.synchronisations);
    EXPECT_EQ(view->Counts().placements, before.placements);

    // One level deeper: E hangs under D, which becomes a group.
    ASSERT_EQ(plan->Jobs()->ChangeLineLevel(IdOf(e.Get()), TRUE, FALSE), S_OK);
    Deliver();
    CDiagramModel& model = view->Model();
    EXPECT_EQ(model.Parent(NodeOf(view.Get(), e.Get())->vertex), NodeOf(view.Get(), d.Get())->vertex);
    EXPECT_EQ(NodeOf(view.Get(), d.Get())->subtreeHeight, 1);

    // Several items, one refresh: one synchronisation, one placement, one repaint.
    auto f = korvelt::InsertJob(*plan, plan->Jobs(), "6", "Фасад", "2дн");
    auto g = korvelt::InsertJob(*plan, plan->Jobs(), "7", "Благоустройство", "2дн");
    korvelt::AddLink(*plan, f.Get(), g.Get(), korvelt::LinkKind::FinishStart, 0);
    Deliver();
    // The counts are taken after the real insertions were delivered. The batch below repeats news
    // the model already has, so only the number of passes can change.
    const CNetFormView::RefreshCounts middle = view->Counts();
    kv::ComPtr<CTestChanges> changes;
    ASSERT_EQ(kv::CreateObject(&changes), S_OK);
    // Three job items and one link item each call for a synchronisation, but the view does the
    // work once, when the refresh item comes.
    for (int i = 0; i < 3; ++i)
        changes->Add(plan->Events(), EK_LINE_INSERTED, FormId(*plan), view->ObjectType()->objectPropID);
    changes->Add(plan->Events(), EK_LINE_INSERTED, FormId(*plan), view->LinkType()->linkPropID);
    changes->Add(plan->Events(), EK_VIEWS_REFRESH, GUID{}, GUID{});
    kv::ComPtr<IEventSink> sink;
    ASSERT_EQ(view->QueryInterface(IEventSink::iid, sink.PutVoid()), S_OK);
    EXPECT_EQ(sink->OnEvents(changes.Get()), S_OK);
    EXPECT_EQ(view->Counts().synchronisations, middle.synchronisations + 1);
    EXPECT_EQ(view->Counts().placements, middle.placements + 1);
    EXPECT_EQ(view->Counts().repaints, middle.repaints + 1);
    // Five jobs and the two new ones; four links and the new one between them.
    EXPECT_EQ(model.JobCount(), 7u);
    EXPECT_EQ(model.Links().size(), 5u);
    // A change of a link line's holder changes nothing.
    kv::ComPtr<CTestChanges> moved;
    ASSERT_EQ(kv::CreateObject(&moved), S_OK);
    moved->Add(plan->Events(), EK_LINE_CHANGED, FormId(*plan), view->LinkType()->linkPropID);
    moved->Add(plan->Events(), EK_VIEWS_REFRESH, GUID{}, GUID{});
    const CNetFormView::RefreshCounts after = view->Counts();
    EXPECT_EQ(sink->OnEvents(moved.Get()), S_OK);
    EXPECT_EQ(view->Counts().synchronisations, after.synchronisations);
    EXPECT_EQ(view->Counts().placements, after.placements);

    // A deleted group takes its vertex, its members and their edges away.
    JobNode* nodeA = NodeOf(view.Get(), a.Get());
    // A is selected first, to show that a deleted job also leaves the selection, which holds
    // pointers to nodes.
    model.selectedJobs.insert(nodeA);
    ASSERT_EQ(plan->Jobs()->RemoveSubLine(IdOf(a.Get()), nullptr), S_OK);
    Deliver();
    // A goes with its members B and C: 7 - 3 = 4.
    EXPECT_EQ(model.JobCount(), 4u);
    EXPECT_EQ(model.FindNode(IdOf(b.Get())), nullptr);
    EXPECT_TRUE(model.selectedJobs.empty());
    // Links to vanished jobs make no edge; their lines still count.
    EXPECT_EQ(model.Links().size(), 2u);
    EXPECT_TRUE(model.HasLinks());
}

TEST_F(NetViewFixture, JobCellChangesReadTheBoxesOfTheLinesTheyName)
{
    BuildPlan();
    kv::ComPtr<CNetFormView> view = MakeView();
    Deliver();
    CDiagramModel& model = view->Model();
    // The texts as first read from the plan, to compare with after each case.
    const std::u16string dName = NodeOf(view.Get(), d.Get())->CellText(1);
    const std::u16string eName = NodeOf(view.Get(), e.Get())->CellText(1);
    ASSERT_FALSE(dName.empty());
    kv::ComPtr<IEventSink> sink;
    ASSERT_EQ(view->QueryInterface(IEventSink::iid, sink.PutVoid()), S_OK);
    const struct Case {
        const char* name;
        std::vector<GUID> named;  // one cell item per line; GUID_NULL names none
        bool dRead, eRead;
    } cases[] = {
        {"one line", {IdOf(d.Get())}, true, false},
        {"a line twice and a line that is no job", {IdOf(e.Get()), IdOf(e.Get()), IdOf(plan->Jobs())}, false, true},
        {"an item naming no line", {IdOf(d.Get()), GUID{}}, true, true},
    };
    for (const Case& c : cases) {
        // Both boxes get a marker in place of the text. A box that is read again shows its name,
        // one that is passed over still shows "stale".
        model.SetTexts({{IdOf(d.Get()), {u"", u"stale"}, u""}, {IdOf(e.Get()), {u"", u"stale"}, u""}});
        kv::ComPtr<CTestChanges> changes;
        ASSERT_EQ(kv::CreateObject(&changes), S_OK);
        for (const GUID& line : c.named)
            changes->Add(plan->Events(), EK_CELL_CHANGED, FormId(*plan), view->ObjectType()->objectPropID, line);
        changes->Add(plan->Events(), EK_VIEWS_REFRESH, GUID{}, GUID{});
        EXPECT_EQ(sink->OnEvents(changes.Get()), S_OK) << c.name;
        EXPECT_EQ(NodeOf(view.Get(), d.Get())->CellText(1), c.dRead ? dName : u"stale") << c.name;
        EXPECT_EQ(NodeOf(view.Get(), e.Get())->CellText(1), c.eRead ? eName : u"stale") << c.name;
    }
}

TEST_F(NetViewFixture, LinkLinesReadAsTheirCellsSay)
{
    BuildPlan();
    kv::ComPtr<CNetFormView> view = MakeView();
    Deliver();
    CDiagramModel& model = view->Model();
    // A second link between one pair, with an empty type cell; one to a job
    // outside the view.
    auto links = plan->LinkLines();
    const CLinkNetViewTypeData* type = view->LinkType();
    kv::ComPtr<ILine> line;
    kv::ComPtr<ITypeManager2> types;
    // Only the first manager is needed; null stands for the other.
    ASSERT_EQ(view->GetTypeManagers(&types, nullptr), S_OK);
    INSERT_SUBLINE_STRUCT insert{};
    insert.iFlags = 435;
    insert.guidLineTypeID = type->dataLineTypeID;
    insert.pTypeMgr = types.Get();
    insert.iPos = ISP_LAST;
    insert.ppRetLine = &line;
    ASSERT_EQ(plan->Links()->InsertSubLine(&insert), S_OK);
    SetCellGuid(line.Get(), 1, IdOf(b.Get()));
    SetCellGuid(line.Get(), 3, IdOf(c.Get()));
    kv::ComPtr<ILine> outside;
    // The struct is used again with only the result pointer changed; left as it was, it would have
    // the second insertion write over the first line.
    insert.ppRetLine = &outside;
    ASSERT_EQ(plan->Links()->InsertSubLine(&insert), S_OK);
    SetCellGuid(outside.Get(), 1, IdOf(b.Get()));
    // No job has this id, so the link has a begin in the view but no end.
    SetCellGuid(outside.Get(), 3, kv::MakeGuid("11111111-2222-3333-4444-555555555555"));
    Deliver();
    int pairBC = 0;  // the new line's type cell reads 0 (its integer's initial value)
    const DiagramGraph& g = model.Graph();
    for (DiagramEdge* link : model.Links())
        if (g[link->source].node == NodeOf(view.Get(), b.Get()) && g[link->target].node == NodeOf(view.Get(), c.Get()))
            ++pairBC;
    // The fixture's link and the new one both count: two lines between the same jobs are kept as
    // two edges.
    EXPECT_EQ(pairBC, 2);
    // Four fixture links and the second B-C make five; the line to the unknown job adds no edge.
    EXPECT_EQ(model.Links().size(), 5u);
}

TEST_F(NetViewFixture, ZoomKeysAndAcceleratorsStayBetweenFiftyAndTwoHundred)
{
    BuildPlan();
    kv::ComPtr<CNetFormView> view = MakeView();
    HWND window = view->Window();
    // A step is 25: 175 goes to 200 and 75 to 50. From 180 a full step would give 205, so the zoom
    // stops at 200, and at either limit the command changes nothing.
    struct Case {
        int from;
        UINT command;
        int to;
    } cases[] = {{175, ID_NET_ZOOM_IN, 200}, {200, ID_NET_ZOOM_IN, 200}, {180, ID_NET_ZOOM_IN, 200},
                 {75, ID_NET_ZOOM_OUT, 50},  {50, ID_NET_ZOOM_OUT, 50},   {100, ID_NET_ZOOM_IN, 125}};
    for (const Case& c : cases) {
        view->SetZoom(c.from);
        // Keys reach the window as WM_COMMAND with the command's id, so sending that message tests
        // the accelerators' effect without any key input.
        SendMessageW(window, WM_COMMAND, c.command, 0);
        EXPECT_EQ(view->Zoom(), c.to) << c.from;
    }
    // 12-point Tahoma at 96 dpi, zoom 100, the shipped layout's smallest
    // cell 25 %: node height 80, width 176, margin 40.
    view->SetZoom(100);
    EXPECT_EQ(view->Geometry().NodeHeight(), 80);
    EXPECT_EQ(view->Geometry().NodeWidth(), 176);
    EXPECT_EQ(view->Geometry().Margin(), 40);
}

TEST_F(NetViewFixture, ScrollBarsFollowTheDiagramAndPageUpStopsAtTheTop)
{
    BuildPlan();
    kv::ComPtr<CNetFormView> view = MakeView(2000, 2000);
    HWND window = view->Window();
    const auto bars = [&] {
        const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
        return std::pair<bool, bool>((style & WS_HSCROLL) != 0, (style & WS_VSCROLL) != 0);
    };
    // The whole diagram fits into 2000 by 2000, so neither bar is shown.
    EXPECT_EQ(bars(), std::make_pair(false, false));
    // Every job in its own column: wider than the window, not taller.
    const SIZE cell = view->GetCellSize();
    int column = 0;
    // The cells are written straight into the nodes, without a placement run: A, D and E get
    // columns 0, 1 and 2 of row 0.
    for (DiagramVertex v : view->Model().Members(view->Model().Root())) {
        JobNode* node = view->Model().Graph()[v].node;
        node->row = 0;
        node->column = column++;
    }
    // Three columns do not fit into a width of two cells, while five cells of height are more than
    // the rows need, so only the horizontal bar appears.
    MoveWindow(window, 0, 0, cell.cx * 2, cell.cy * 5, TRUE);
    view->UpdateScrollSizes();
    EXPECT_EQ(bars(), std::make_pair(true, false));

    // The horizontal bar takes its height from the window, so that is added to leave about 400
    // pixels for the diagram.
    MoveWindow(window, 0, 0, cell.cx, 400 + GetSystemMetrics(SM_CYHSCROLL), TRUE);
    for (DiagramVertex v : view->Model().Members(view->Model().Root()))
        view->Model().Graph()[v].node->row = 10;
    view->UpdateScrollSizes();
    // The offset of 30 is less than a page, so a full page up would go above the top; the view
    // must stop at 0.
    view->SetScrollOffset(0, 30, true);
    ASSERT_EQ(view->ScrollOffset().y, 30);
    SendMessageW(window, WM_COMMAND, ID_NET_PAGE_UP, 0);
    EXPECT_EQ(view->ScrollOffset().y, 0);
    // Scrolling down first gives the Home command a way to go back.
    SendMessageW(window, WM_COMMAND, ID_NET_PAGE_DOWN, 0);
    EXPECT_GT(view->ScrollOffset().y, 0);
    SendMessageW(window, WM_COMMAND, ID_NET_HOME, 0);
    EXPECT_EQ(view->ScrollOffset().y, 0);
}

}  // namespace
}  // namespace nodrel::view::test
