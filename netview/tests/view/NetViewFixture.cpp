/*
 * Builds the five-job plan and the network views the tests look at, and carries pending messages
 * and change items through to those views. SetUp opens the host, BuildPlan fills its plan, and
 * MakeView binds a view to the plan's form and initialises it; each step uses what the one before
 * it made. Deliver is the step after an edit: until it runs, a view may still show the old plan.
 */
#include "NetViewFixture.h"

#include <kvcom/module.h>
#include <kvcom/text.h>
#include <kvgdi/gdi.h>
#include <kvwin/user.h>

namespace nodrel::view::test {

void NetViewFixture::SetUp() { OpenViewHost(CLSID_QMNetFormViewTypeManager); }

void NetViewFixture::TearDown()
{
    // The lines belong to the plan, so the references to them go before the host is closed.
    a = b = c = d = e = nullptr;
    CloseViewHost();
}

void NetViewFixture::BuildPlan()
{
    a = korvelt::InsertJob(*plan, plan->Jobs(), "1", "Коробка здания", "5дн");
    b = korvelt::InsertJob(*plan, a.Get(), "2", "Кладка стен", "4дн");
    c = korvelt::InsertJob(*plan, a.Get(), "3", "Перекрытия", "3дн");
    d = korvelt::InsertJob(*plan, plan->Jobs(), "4", "Кровля", "2дн");
    e = korvelt::InsertJob(*plan, plan->Jobs(), "5", "Отделка", "6дн");
    korvelt::AddLink(*plan, b.Get(), c.Get(), korvelt::LinkKind::FinishStart, 0);
    korvelt::AddLink(*plan, b.Get(), d.Get(), korvelt::LinkKind::StartStart, 0);
    korvelt::AddLink(*plan, c.Get(), e.Get(), korvelt::LinkKind::FinishFinish, 0);
    korvelt::AddLink(*plan, d.Get(), e.Get(), korvelt::LinkKind::StartFinish, 0);
    plan->Recalculate();
}

kv::ComPtr<CNetFormView> NetViewFixture::MakeView(int width, int height, bool expand)
{
    kv::ComPtr<CNetFormView> view;
    EXPECT_EQ(kv::CreateObject(&view), S_OK);
    GUID formId{};
    plan->Form()->GetID(&formId);
    // Site and form come before Init, which reaches the plan through them.
    view->SetSite(site.Get());
    view->SetDataFormID(formId);
    EXPECT_EQ(view->CreateWnd(main), S_OK);
    MoveWindow(main, 0, 0, width, height, TRUE);
    MoveWindow(view->Window(), 0, 0, width, height, TRUE);
    EXPECT_EQ(view->Init(CLSID_QMNetFormViewTypeManager, kShippedFormViewType), S_OK);
    if (expand)
        view->LevelDown();
    view->UpdateScrollSizes();
    return view;
}

kv::ComPtr<CNetFormView> NetViewFixture::QuietPlanView(int width, int height)
{
    kv::win::ResetUser();
    kv::win::SetMessageBoxEcho(false);
    BuildPlan();
    auto view = MakeView(width, height);
    Deliver();
    return view;
}

void NetViewFixture::Deliver()
{
    MSG msg{};
    // Messages go first, so that edits made by their handlers are in what Commit delivers.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (IEventService* events = plan->Events())
        events->Commit();
}

INetFormViewTypeManager* NetViewFixture::NetTypes()
{
    kv::ComPtr<IUnknown> manager;
    plan->Types()->GetFormViewTypeManager(CLSID_QMNetFormViewTypeManager, &manager);
    kv::ComPtr<INetFormViewTypeManager> types;
    // Without a manager the result is null.
    if (manager)
        manager->QueryInterface(INetFormViewTypeManager::iid, types.PutVoid());
    // The local reference ends on return: the caller gets a borrowed pointer and must not release
    // it.
    return types.Get();  // the plan keeps it
}

GUID NetViewFixture::IdOf(ILine* line)
{
    GUID id{};
    line->GetID(&id);
    return id;
}

JobNode* NetViewFixture::NodeOf(CNetFormView* view, ILine* line) { return view->Model().FindNode(IdOf(line)); }

}  // namespace nodrel::view::test
