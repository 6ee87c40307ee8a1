// The table view as the host sees it: created by the host's view frame
// through the registry, its contract slots, its settings and its window.
#include "ViewFixture.h"

#include "common/testing/OwnRegistry.h"

#include <kvcom/module.h>
#include <kvcom/registry.h>
#include <kvcom/text.h>
#include <kvwin/windows.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tavrin::view::test {
namespace {

// The tests reach the table view by two routes. In the first, a CViewFrame creates it by class ID
// from the GUIDs read off the plan's form and its first registered view type, and closes it when
// the frame goes out of scope. In the second, MakeView gives a view object whose model and window
// are inspected directly. Leak checks compare the live object count with one taken earlier, so
// references must be dropped before the count is read.
GUID FormId(korvelt::PlanSession& plan)
{
    GUID id{};
    plan.Form()->GetID(&id);
    return id;
}

GUID FormTypeId(korvelt::PlanSession& plan)
{
    GUID id{};
    plan.Form()->GetType(&id);
    return id;
}

TEST_F(ViewFixture, HostFrameCreatesTheRegisteredViewAndReleasesItCleanly)
{
    const GUID formViewType = kvview::FirstFormViewType(plan->Document(), CLSID_QMTableFormViewTypeManager,
                                                        FormTypeId(*plan));
    EXPECT_EQ(formViewType, kShippedFormViewType);
    // Kept outside the block so that the handle can still be tested after the frame is gone.
    HWND window = nullptr;
    {
        // Every reference taken below lives in this block. One that outlived it would keep the
        // live object count above objectsBefore.
        kvview::CViewFrame frame(site.Get(), main);
        ASSERT_EQ(frame.Open(CLSID_QMTableFormViewTypeManager, GUID{}, FormId(*plan), formViewType), S_OK);
        IFormViewWindow* view = frame.View();
        window = frame.ViewWindow();
        ASSERT_TRUE(IsWindow(window));

        kv::Bstr text;
        EXPECT_EQ(view->GetViewTypeName(&text), S_OK);
        EXPECT_EQ(text.View(), u"Table View");
        EXPECT_EQ(view->GetViewTypeName(nullptr), E_POINTER);
        EXPECT_EQ(view->GetTitle(&text), S_OK);
        EXPECT_EQ(text.View(), u"План работ");

        kv::ComPtr<_ITableFormView> dispatch;
        ASSERT_EQ(view->QueryInterface(_ITableFormView::iid, dispatch.PutVoid()), S_OK);
        // The handle crosses the dispatch interface as a LONG, so it has to be mapped back before
        // it can be compared with the frame's window.
        LONG number = 0;
        EXPECT_EQ(dispatch->get_hWnd(&number), S_OK);
        EXPECT_EQ(LongToHandle(number), window);
        EXPECT_EQ(dispatch->get_hWnd(nullptr), E_POINTER);

        // Both factories are held at once, so differing pointers prove two objects; had the first
        // been released, its address could have been reused.
        kv::ComPtr<IGuiObjectFactory> first, second;
        EXPECT_EQ(view->GetGuiObjectFactory(&first), S_OK);
        EXPECT_EQ(view->GetGuiObjectFactory(&second), S_OK);
        EXPECT_NE(first.Get(), second.Get());
        EXPECT_EQ(view->GetGuiObjectFactory(nullptr), E_POINTER);

        // An unknown type: refused, and the view keeps its title.
        EXPECT_EQ(view->Init(CLSID_QMTableFormViewTypeManager, kv::MakeGuid("11111111-2222-3333-4444-555555555555")),
                  E_INVALIDARG);
        EXPECT_EQ(view->GetTitle(&text), S_OK);
        EXPECT_EQ(text.View(), u"План работ");

        // The host lists its views per data form.
        kv::ComPtr<IFormViewsHolder> holder;
        ASSERT_EQ(site->GetHost(&holder), S_OK);
        // The holder allocates the ID array and the caller frees it with CoTaskMemFree once the
        // IDs are read.
        CountedLongs ids{};
        ASSERT_EQ(holder->GetFormViewsID(FormId(*plan), &ids), S_OK);
        ASSERT_EQ(ids.cElems, 1u);
        kv::ComPtr<IViewWindow> listed;
        EXPECT_EQ(holder->GetFormViewByID(ids.pElems[0], &listed), S_OK);
        EXPECT_EQ(static_cast<IUnknown*>(listed.Get()) != nullptr, true);
        CoTaskMemFree(ids.pElems);
        // Without a GUI root no GUI object is found.
        kv::ComPtr<IUnknown> menu;
        kv::Bstr name(u"ContextMenu.1");
        EXPECT_EQ(site->GetGUIObjectByName(name, &menu), E_FAIL);
    }
    EXPECT_FALSE(IsWindow(window));
    // The number form of a destroyed window must map to null, just as the live one mapped to the
    // window above.
    EXPECT_EQ(LongToHandle(HandleToLong(window)), nullptr);
    EXPECT_EQ(kv::LiveObjectCount(), objectsBefore);
}

// Given a window for the GUI, the frame loads the view's own profile
// ("Table1ViewProfile"): its context menu is found by name, and closing keeps
// the bands' layout under that name in the settings store. A second run that
// changes nothing leaves the store's file as it was.
TEST_F(ViewFixture, HostFrameShowsTheViewsOwnProfileAndRewritesItsLayoutOnlyWhenChanged)
{
    // The process ID in the name keeps test runs side by side from sharing one settings file.
    const std::filesystem::path settings =
        std::filesystem::temp_directory_path() / ("kvview-settings-" + std::to_string(::getpid()) + ".txt");
    // In place before the first frame opens and until the last one closes, because closing is what
    // writes the layout.
    common::testing::OwnRegistry own(settings.string());
    const GUID formViewType = kvview::FirstFormViewType(plan->Document(), CLSID_QMTableFormViewTypeManager,
                                                        FormTypeId(*plan));
    // Each call opens and closes a whole frame, and the third argument is the window for the GUI.
    // A failed ASSERT leaves only this lambda, not the test.
    const auto showAndClose = [&] {
        kvview::CViewFrame frame(site.Get(), main, main);
        ASSERT_EQ(frame.Open(CLSID_QMTableFormViewTypeManager, GUID{}, FormId(*plan), formViewType), S_OK);
        ASSERT_TRUE(frame.Gui());
        kv::ComPtr<IUnknown> menu;
        EXPECT_EQ(site->GetGUIObjectByName(kv::Bstr(u"ContextMenu.1"), &menu), S_OK);
        EXPECT_TRUE(menu);
    };
    const auto fileText = [&] {
        std::ifstream in(settings, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    showAndClose();
    // The GUI's status bar stays with the thread (one per thread, by its
    // class's design); a second run leaves nothing more behind.
    const auto liveAfterFirstRun = kv::LiveObjectCount();
    // Starts at zero so that the non-zero check below shows a value was really read from the
    // store.
    DWORD resolution = 0;
    EXPECT_TRUE(kv::RegReadDword(HKEY_CURRENT_USER, u"Software\\Stavel4\\Profiles\\Table1ViewProfile",
                                 u"Resolution", resolution));
    EXPECT_NE(resolution, 0u);
    const std::string written = fileText();
    // Equal text alone would also pass if the file were rewritten with the same bytes; the write
    // time catches that.
    const auto stamp = std::filesystem::last_write_time(settings);
    showAndClose();
    EXPECT_EQ(fileText(), written);
    EXPECT_EQ(std::filesystem::last_write_time(settings), stamp);
    EXPECT_EQ(kv::LiveObjectCount(), liveAfterFirstRun);
}

TEST_F(ViewFixture, ClassFactoryRefusesAggregation)
{
    kv::ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_QMTableFormView, CLSCTX_ALL, nullptr, IClassFactory::iid, factory.PutVoid()),
              S_OK);
    kv::ComPtr<IUnknown> object;
    // COM lets an aggregating caller ask only for IUnknown, so the request is valid in that
    // respect and the outer object is the reason for refusal. The same factory then succeeds with
    // no outer object.
    EXPECT_EQ(factory->CreateInstance(site->GetUnknown(), IID_IUnknown, object.PutVoid()), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(factory->CreateInstance(nullptr, IFormViewWindow::iid, object.PutVoid()), S_OK);
}

TEST_F(ViewFixture, InitTakesTheStoredProfileTextOfLocationTwo)
{
    kv::ComPtr<CTableFormViewObject> view = MakeView();
    // The profile is reached through the view's own type manager, so the location and text set
    // here are what its next Init finds.
    kv::ComPtr<ITableFormViewTypeManager> types = view->Source().TableTypeManager();
    ASSERT_TRUE(types);
    kv::ComPtr<IFormTblViewTypeInfo> formType;
    ASSERT_EQ(types->GetFormViewTypeInfo(kShippedFormViewType, &formType), S_OK);
    kv::ComPtr<IFormViewGuiProfileTypeInfo> profile;
    ASSERT_EQ(formType->GetGuiProfileTypeInfo(&profile), S_OK);
    kv::Bstr stored(u"<Profile Name=\"Таблица\"/>");
    profile->SetLocation(2);
    profile->SetGuiProfile(stored);
    ASSERT_EQ(view->Init(CLSID_QMTableFormViewTypeManager, kShippedFormViewType), S_OK);
    kv::Bstr text;
    EXPECT_EQ(view->GetGuiProfileDesc(&text), S_OK);
    EXPECT_EQ(text.View(), stored.View());
    // Location 1 leaves the text as it was.
    profile->SetLocation(1);
    ASSERT_EQ(view->Init(CLSID_QMTableFormViewTypeManager, kShippedFormViewType), S_OK);
    EXPECT_EQ(view->GetGuiProfileDesc(&text), S_OK);
    EXPECT_EQ(text.View(), stored.View());
}

TEST_F(ViewFixture, SettingsFollowFitToPaperAndKeepFourMargins)
{
    kv::ComPtr<CTableFormViewObject> view = MakeView();
    ITableFormView* settings = view.Get();
    // A fresh view declines a width with S_FALSE, which is still a success code, so SUCCEEDED
    // would not reveal that the width stayed 0.
    EXPECT_EQ(settings->SetLineWidth(30, 2), S_FALSE);
    EXPECT_EQ(view->Model().GetLineWidth(), 0);
    // Cleared first, so the flag checked below can only come from SetFitToPaper.
    view->Model().SetModified(false);
    EXPECT_EQ(settings->SetFitToPaper(1), S_OK);
    EXPECT_EQ(view->Model().GetLineWidth(), 1000);
    EXPECT_TRUE(view->Model().IsModified());
    EXPECT_EQ(settings->SetFitToPaper(0), S_OK);
    // The order matters. Mode 2 scales by ten (30 gives 300), mode 3 takes the number as it is,
    // and mode 9 answers S_OK but keeps the previous width, hence 4567 again rather than 12.
    struct Case {
        int width, mapMode, expected;
    } cases[] = {{30, 2, 300}, {4567, 3, 4567}, {12, 9, 4567}};
    for (const Case& c : cases) {
        EXPECT_EQ(settings->SetLineWidth(c.width, c.mapMode), S_OK);
        EXPECT_EQ(view->Model().GetLineWidth(), c.expected) << c.mapMode;
    }
    // Four different values, so that two swapped sides would show.
    EXPECT_EQ(settings->SetMargins(100, 200, 300, 400), S_OK);
    const RECT& m = view->Model().GetMargins();
    EXPECT_EQ(m.left, 100);
    EXPECT_EQ(m.top, 200);
    EXPECT_EQ(m.right, 300);
    EXPECT_EQ(m.bottom, 400);
}

LRESULT CountErase(int code, WPARAM wParam, LPARAM lParam);
// A global, because a hook procedure gets no pointer of the caller's; the test resets it before
// hooking.
int g_erases = 0;
// Sees messages sent to window procedures before they arrive. A negative code must be passed on
// unexamined, and each call goes on to the next hook.
LRESULT CountErase(int code, WPARAM wParam, LPARAM lParam)
{
    if (code >= 0 && reinterpret_cast<CWPSTRUCT*>(lParam)->message == WM_ERASEBKGND)
        ++g_erases;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(ViewFixture, SelectionOfEverythingRepaintsTheWholeClientWithoutErasing)
{
    kv::ComPtr<CTableFormViewObject> view = MakeView();
    HWND window = view->Window();
    MoveWindow(window, 0, 0, 300, 200, TRUE);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    // Drops whatever showing and painting left invalid, so the update region measured below comes
    // from OnSelChange alone.
    ValidateRect(window, nullptr);
    EXPECT_EQ(view->OnSelChange(-2, -2, -2, FALSE, FALSE), S_OK);
    RECT update{}, client{};
    // FALSE keeps the query itself from erasing the background, which would use up the erase this
    // test looks for.
    ASSERT_TRUE(GetUpdateRect(window, &update, FALSE));
    GetClientRect(window, &client);
    EXPECT_TRUE(EqualRect(&update, &client));
    g_erases = 0;
    // Hooked only around UpdateWindow, which sends WM_PAINT directly and returns after it is
    // handled. An invalidation that asked for erasing would send WM_ERASEBKGND within that call
    // and be counted.
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, &CountErase, nullptr, 0);
    UpdateWindow(window);
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(g_erases, 0);
}

}  // namespace
}  // namespace tavrin::view::test
