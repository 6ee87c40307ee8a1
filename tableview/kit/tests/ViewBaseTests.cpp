// The common slots of the view base, its event sink and its end.
#include <gtest/gtest.h>

#include <kvcom/guid.h>
#include <kvcom/object.h>
#include <kvcom/ptr.h>

#include "common/testing/RecordingUndo.h"
#include "idl/Host.h"
#include "support/KitHost.h"
#include "support/TestView.h"

namespace tavrin::test {
namespace {

// A view site that only counts its references.
class CCountedSite : public kv::ComImpl<CCountedSite, IViewWindowSite> {
public:
    HRESULT GetMainWindow(HWND*) noexcept override { return E_NOTIMPL; }
    HRESULT GetMainWindowObject(IMainWindow**) noexcept override { return E_NOTIMPL; }
    HRESULT GetDocument(IUnknown**) noexcept override { return E_NOTIMPL; }
    HRESULT GetGUIObjectByName(BSTR, IUnknown**) noexcept override { return E_NOTIMPL; }
    HRESULT GetHost(IFormViewsHolder**) noexcept override { return E_NOTIMPL; }

protected:
    ~CCountedSite() override = default;
};

class ViewBase : public KitHost {
protected:
    // Covers the tests that leave the view alive; one that releases it must clear the pointer. The
    // view goes before the base is taken down.
    void TearDown() override
    {
        if (view)
            view->Release();
        KitHost::TearDown();
    }
    // Kept out of SetUp so that a test can decide whether the host objects are served before the
    // view exists.
    void MakeView() { ASSERT_EQ(kv::CreateObject(&view), S_OK); }

    CTestView* view = nullptr;
};

TEST_F(ViewBase, TextsAreEmptyNotNullBeforeInit)
{
    MakeView();
    kv::Bstr title, profile;
    ASSERT_EQ(view->GetTitle(&title), S_OK);
    ASSERT_EQ(view->GetGuiProfileDesc(&profile), S_OK);
    // A null BSTR also counts as an empty string and has length 0, so the length checks alone
    // would not tell the two apart.
    ASSERT_NE(title.Get(), nullptr);
    ASSERT_NE(profile.Get(), nullptr);
    EXPECT_EQ(title.Length(), 0u);
    EXPECT_EQ(profile.Length(), 0u);

    const GUID manager = kv::MakeGuid("5B0F7E40-2C41-4D8E-9A77-1E6C0B9D4F21");
    const GUID type = kv::MakeGuid("5B0F7E41-2C41-4D8E-9A77-1E6C0B9D4F21");
    ASSERT_EQ(view->Init(manager, type), S_OK);
    ASSERT_EQ(view->GetTitle(&title), S_OK);
    ASSERT_EQ(view->GetGuiProfileDesc(&profile), S_OK);
    EXPECT_EQ(title.View(), u"Test form view");
    EXPECT_EQ(profile.View(), u"<Profile/>");
    GUID got{};
    ASSERT_EQ(view->GetViewType(&got), S_OK);
    EXPECT_EQ(got, type);
}

// These slots answer E_INVALIDARG for a null out pointer, whereas the command factory and its
// commands answer E_POINTER.
TEST_F(ViewBase, NullOutPointersAreInvalidArguments)
{
    MakeView();
    EXPECT_EQ(view->GetWindow(nullptr), E_INVALIDARG);
    EXPECT_EQ(view->GetSite(nullptr), E_INVALIDARG);
    EXPECT_EQ(view->GetViewType(nullptr), E_INVALIDARG);
    EXPECT_EQ(view->GetTitle(nullptr), E_INVALIDARG);
    EXPECT_EQ(view->GetGuiProfileDesc(nullptr), E_INVALIDARG);
    EXPECT_EQ(view->GetDataFormID(nullptr), E_INVALIDARG);
    EXPECT_EQ(view->GetClassID(nullptr), E_INVALIDARG);
    // It is the null out pointer that is refused: a null buffer with a valid out pointer succeeds,
    // as the undo test shows.
    EXPECT_EQ(view->GetUndoID(nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(view->GetMenu(nullptr), E_INVALIDARG);
    EXPECT_EQ(view->GetAccelerators(nullptr), E_INVALIDARG);
}

TEST_F(ViewBase, AnswersTheCommonSlots)
{
    MakeView();
    // Both handles start out non-null, so the null checks below prove that the slots write their
    // result.
    HMENU menu = reinterpret_cast<HMENU>(1);
    HACCEL keys = reinterpret_cast<HACCEL>(1);
    ASSERT_EQ(view->GetMenu(&menu), S_OK);
    ASSERT_EQ(view->GetAccelerators(&keys), S_OK);
    EXPECT_EQ(menu, nullptr);
    EXPECT_EQ(keys, nullptr);
    EXPECT_EQ(view->ContextSensitiveHelp(TRUE), E_NOTIMPL);
    EXPECT_EQ(view->IsDirty(), S_FALSE);

    const GUID form = kv::MakeGuid("5B0F7E42-2C41-4D8E-9A77-1E6C0B9D4F21");
    ASSERT_EQ(view->SetDataFormID(form), S_OK);
    GUID got{};
    ASSERT_EQ(view->GetDataFormID(&got), S_OK);
    EXPECT_EQ(got, form);

    CLSID clsid{};
    kv::ComPtr<IPersistUndo> undo;
    // The class ID is asked for through both persist interfaces, since each has its own GetClassID
    // slot and both must name the same class.
    ASSERT_EQ(view->QueryInterface(IPersistUndo::iid, undo.PutVoid()), S_OK);
    ASSERT_EQ(undo->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_TestView);
    kv::ComPtr<IPersistStorage> storage;
    ASSERT_EQ(view->QueryInterface(IPersistStorage::iid, storage.PutVoid()), S_OK);
    ASSERT_EQ(storage->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_TestView);
}

TEST_F(ViewBase, HoldsOneReferenceOnItsSite)
{
    MakeView();
    CCountedSite* site = nullptr;
    ASSERT_EQ(kv::CreateObject(&site), S_OK);
    ASSERT_EQ(view->SetSite(site), S_OK);
    ASSERT_EQ(view->SetSite(site), S_OK);
    // One reference is the test's own and one is the view's. Setting the same site a second time
    // must not add a third.
    EXPECT_EQ(site->RefCount(), 2u);
    kv::ComPtr<IViewWindowSite> got;
    ASSERT_EQ(view->GetSite(&got), S_OK);
    EXPECT_EQ(got.Get(), site);
    // Dropped first so that the count of 1 below is the creation reference alone.
    got = nullptr;
    ASSERT_EQ(view->SetSite(nullptr), S_OK);
    EXPECT_EQ(site->RefCount(), 1u);
    // Having no site is not an error: the call succeeds and hands out null.
    ASSERT_EQ(view->GetSite(&got), S_OK);
    EXPECT_FALSE(got);
    site->Release();
}

TEST_F(ViewBase, TakesOneUndoIdFromTheBuffer)
{
    MakeView();
    int id = -1;
    ASSERT_EQ(view->GetUndoID(nullptr, &id), S_OK);
    // With neither a buffer nor an ID the answer is 0. That 0 is not kept, since the next call,
    // with a buffer, gives 7.
    EXPECT_EQ(id, 0);

    common::testing::RecordingUndo* buffer = nullptr;
    ASSERT_EQ(kv::CreateObject(&buffer, 7), S_OK);
    ASSERT_EQ(view->GetUndoID(buffer, &id), S_OK);
    EXPECT_EQ(id, 7);
    ASSERT_EQ(view->GetUndoID(buffer, &id), S_OK);
    EXPECT_EQ(id, 7);  // kept, not asked again
    // Once an ID is kept, no buffer is needed to get it.
    ASSERT_EQ(view->GetUndoID(nullptr, &id), S_OK);
    EXPECT_EQ(id, 7);
    // A set ID replaces the kept one, and the buffer's 7 does not come back on the next request.
    ASSERT_EQ(view->SetUndoID(12), S_OK);
    ASSERT_EQ(view->GetUndoID(buffer, &id), S_OK);
    EXPECT_EQ(id, 12);
    buffer->Release();
}

TEST_F(ViewBase, WorksWithoutAnEventService)
{
    MakeView();  // nothing serves the event service in this registry
    EXPECT_EQ(view->EventService(), nullptr);
    // Without the service a status text fails, yet the view can still be created, hand out its
    // factory and run a standard command, as the rest of the test shows.
    EXPECT_EQ(view->ShowStatusText(u"Готово"), E_FAIL);
    kv::ComPtr<IGuiObjectFactory> factory;
    ASSERT_EQ(view->GetGuiObjectFactory(&factory), S_OK);
    kv::ComPtr<IUnknown> object;
    ASSERT_EQ(factory->CreateCommand(kv::Bstr(u"EditCopyCommand"), &object), S_OK);
    kv::ComPtr<ICommand> command;
    ASSERT_EQ(object->QueryInterface(ICommand::iid, command.PutVoid()), S_OK);
    EXPECT_EQ(command->Execute(), S_OK);
    EXPECT_EQ(view->calls, std::vector<std::u16string>{u"std:EditCopyCommand"});
}

TEST_F(ViewBase, PostsStatusTextsThroughTheEventService)
{
    // Comes before MakeView so that the event service is already there whenever the view looks for
    // it.
    ServeHostObjects();
    MakeView();
    ASSERT_NE(view->EventService(), nullptr);
    EXPECT_EQ(view->ShowStatusText(u"Готово"), S_OK);
    EXPECT_EQ(view->ShowStatusText(nullptr), E_FAIL);
    // Only one notice: the null text failed without posting anything.
    EXPECT_EQ(Notices(), (std::vector<std::pair<int, std::u16string>>{{EK_STATUS_TEXT, u"Готово"}}));
}

// The view hears change items while it lives; its end unadvises the sink
// (an item after it reaches nobody) and destroys its window.
TEST_F(ViewBase, FinalReleaseUnadvisesAndDestroysTheWindow)
{
    ServeHostObjects();
    MakeView();
    kv::ComPtr<IEventService> events;
    // The test keeps its own pointer to the service, so the second post goes to the same object
    // after the view has gone.
    ASSERT_EQ(CoCreateInstance(CLSID_EventService, nullptr, CLSCTX_ALL, IEventService::iid, events.PutVoid()), S_OK);
    // Delivery is not checked in here. An ASSERT that fails inside the lambda leaves only the
    // lambda, not the test.
    auto post = [&events] {
        kv::ComPtr<IEventItem> item;
        ASSERT_EQ(events->CreateItem(&item), S_OK);
        item->SetKind(EK_FORM_CHANGED);
        ASSERT_EQ(events->PostEvent(item), S_OK);
        events->Commit();
    };
    post();
    // A lower bound, as the view may be notified in more than one batch.
    EXPECT_GE(view->eventBatches, 1);

    ASSERT_EQ(view->CreateWnd(nullptr), S_OK);
    // The handle is kept beyond the view's life. IsWindow accepts a handle whose window is gone
    // and answers FALSE for it.
    HWND window = nullptr;
    ASSERT_EQ(view->GetWindow(&window), S_OK);
    ASSERT_TRUE(IsWindow(window));
    view->Release();
    // Keeps TearDown from releasing the view a second time.
    view = nullptr;
    EXPECT_FALSE(IsWindow(window));
    post();  // a sink left advised would be called on a freed view here
}

}  // namespace
}  // namespace tavrin::test
