/*
 * Shows a recording view on a plan of two masters and drives it with injected mouse and key input.
 * The overrides of RecordingView append one text to a list and do no editing, so tests compare
 * that list with the calls they expect. SetUp prepares the plan and Shown fills the view member,
 * which the ID, point and input helpers then read, so Shown comes first in a test. Rectangles of
 * the model become client points by taking off the scroll offset, and client points become screen
 * points before they are injected.
 */
#include "ViewInputFixture.h"

#include <kvcom/text.h>

namespace tavrin::view::test {

std::string ItemText(const SSelItem& item)
{
    return std::to_string(item.master) + "." + std::to_string(item.line) + "." + std::to_string(item.cell);
}

void RecordingView::BeginEdit(SSelItem item, bool selectAll, char typed) noexcept
{
    // A zero character means that nothing was typed and leaves the quoted part out.
    calls.push_back("BeginEdit " + ItemText(item) + (selectAll ? " all" : "") +
                    (typed ? std::string(" '") + typed + "'" : std::string()));
}

void RecordingView::EndEdit(SSelItem item) noexcept { calls.push_back("EndEdit " + ItemText(item)); }

bool RecordingView::CreateMaster(int masterViewId, int position) noexcept
{
    calls.push_back("CreateMaster " + std::to_string(masterViewId) + " " + std::to_string(position));
    return false;
}

bool RecordingView::CreateLine(int masterViewId, int lineViewId, int position) noexcept
{
    calls.push_back("CreateLine " + std::to_string(masterViewId) + " " + std::to_string(lineViewId) + " " +
                    std::to_string(position));
    return false;
}

void RecordingView::ExecuteCommand(const std::u16string& name) noexcept
{
    calls.push_back("Execute " + kv::ToUtf8(name));
}

bool RecordingView::UpdateCommand(const std::u16string& name) noexcept
{
    calls.push_back("Update " + kv::ToUtf8(name));
    // False keeps the view from going on to the command itself, so DeleteAsksTheCommandFirst sees
    // the update call alone.
    return false;
}

void RecordingView::SetAlignment(int align) noexcept { calls.push_back("SetAlignment " + std::to_string(align)); }

void ViewInput::SetUp()
{
    ViewFixture::SetUp();
    auto group = korvelt::InsertJob(*plan, plan->Jobs(), "1", "Коробка", "5дн");
    // Inserted under the group and not under the plan's jobs, which gives the first master its
    // nested row.
    korvelt::InsertJob(*plan, group.Get(), "2", "Кладка", "5дн");
    korvelt::InsertJob(*plan, plan->Jobs(), "3", "Кровля", "5дн");
    GUID firstId{};
    plan->Master()->GetID(&firstId);
    INSERT_MASTER_STRUCT s{};
    s.iFlags = IMS_CREATE | IMS_INIT | IMS_INSERT | IMS_RETURN_MASTER;
    s.clsid = CLSID_MasterObject;
    s.pwcMasterTypeName = u"План";
    s.pTypeMgr = plan->Types();
    s.iPos = IMP_LAST;
    // IMS_RETURN_MASTER has the new master handed back here, and IMP_LAST puts it behind the
    // first, where MasterId(1) finds it.
    s.ppRetMaster = second.GetAddressOf();
    ASSERT_EQ(plan->Form()->InsertMaster(&s), S_OK);
    kv::ComPtr<IProperty> set;
    kv::ComPtr<ILine> root;
    ASSERT_EQ(second->GetPropertyByName(u"РаботыРесурсы", set.GetAddressOf()), S_OK);
    ASSERT_EQ(set->GetDataSet(root.GetAddressOf()), S_OK);
    korvelt::InsertJob(*plan, root.Get(), "4", "Отделка", "5дн");
    kv::win::ResetUser();
}

void ViewInput::TearDown()
{
    // A test that never called Shown has no view. The window goes first, then both references,
    // before the base closes the host.
    if (view && view->Window())
        DestroyWindow(view->Window());
    view = nullptr;
    second = nullptr;
    ViewFixture::TearDown();
}

kv::ComPtr<RecordingView> ViewInput::Shown(int width, int height)
{
    EXPECT_EQ(kv::CreateObject(&view), S_OK);
    GUID formId{};
    plan->Form()->GetID(&formId);
    view->SetSite(site.Get());
    view->SetDataFormID(formId);
    EXPECT_EQ(view->CreateWnd(main), S_OK);
    EXPECT_EQ(view->Init(CLSID_QMTableFormViewTypeManager, kShippedFormViewType), S_OK);
    MoveWindow(view->Window(), 0, 0, width, height, TRUE);
    ShowWindow(view->Window(), SW_SHOW);
    view->UpdateExtents();
    // Messages left by sizing and showing are handled here, before the test injects its own.
    kv::win::PumpMessages();
    return view;
}

std::string ViewInput::Selection() const
{
    const CTableSelection& s = view->Source().Selection();
    std::string out = std::to_string(int(s.Kind())) + " " + ItemText(s.Current()) + " |";
    for (const SSelItem& item : s.Items())
        out += " " + ItemText(item);
    return out;
}

int ViewInput::MasterId(int index) const { return view->Model().MasterViews()[size_t(index)]->masterViewId; }

std::vector<int> ViewInput::Rows(int masterViewId) const
{
    // An unknown master gives an empty list. Hidden rows are skipped, so an index counts only
    // visible ones.
    std::vector<int> ids;
    if (const model::CMasterView* m = view->Model().FindMasterViewByID(masterViewId))
        for (const auto& row : m->lineViews)
            if (row->IsVisible())
                ids.push_back(row->lineViewId);
    return ids;
}

std::vector<int> ViewInput::Cells(int masterViewId, int lineViewId) const
{
    std::vector<int> ids;
    if (const model::CLineView* row = view->Model().FindLineViewByIDs(masterViewId, lineViewId))
        for (const auto& cell : row->cellViews)
            ids.push_back(cell.GetViewCellID());
    return ids;
}

POINT ViewInput::Screen(int x, int y) const { return kv::win::ClientPoint(view->Window(), x, y); }

POINT ViewInput::CellCentre(int masterViewId, int lineViewId, int viewCellId) const
{
    RECT r{};
    EXPECT_TRUE(view->Model().GetCellRect(masterViewId, lineViewId, viewCellId, &r));
    const POINT offset = view->ScrollOffset();
    // With left 100, right 180 and a horizontal offset of 30 the client x is 140 - 30 = 110.
    return POINT{(r.left + r.right) / 2 - offset.x, (r.top + r.bottom) / 2 - offset.y};
}

void ViewInput::Click(POINT client, kv::win::Button button)
{
    const POINT p = Screen(client.x, client.y);
    kv::win::Click(p.x, p.y, button);
    kv::win::PumpMessages();
}

void ViewInput::CtrlClick(POINT client)
{
    kv::win::KeyDown(VK_CONTROL);
    // The view handles the key press before the click arrives.
    kv::win::PumpMessages();
    Click(client);
    kv::win::KeyUp(VK_CONTROL);
    kv::win::PumpMessages();
}

void ViewInput::Press(UINT key, UINT modifier)
{
    if (modifier)
        kv::win::KeyDown(modifier);
    kv::win::PressKey(key);
    if (modifier)
        kv::win::KeyUp(modifier);
    kv::win::PumpMessages();
}

}  // namespace tavrin::view::test
