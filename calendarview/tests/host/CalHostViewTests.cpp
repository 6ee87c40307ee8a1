// The calendar view over a plan made through the real host (the command-line
// host's plan session, the host's view site): Init with the shipped type, an
// unknown one and one whose calendar property the form lacks, and the data
// form's module commands run through the view's factory with the texts they
// leave on the status line; the view window's accelerators as the host's
// frame takes them.
#include "CalFormView.h"
#include "PlanSession.h"
#include "Resources.h"
#include "ViewFrame.h"
#include "ViewSite.h"
#include "idl/QMCalendarFormViewLibrary.h"

#include <kvcom/module.h>
#include <kvcom/object.h>
#include <kvcom/ptr.h>
#include <kvcom/text.h>
#include <kvgdi/gdi.h>
#include <kvwin/user.h>
#include <kvwin/windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class CalHostFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        KvGdiInstall();
        kv::win::SetMessageBoxEcho(false);
        plan = std::make_unique<korvelt::PlanSession>();
        SYSTEMTIME start{};
        start.wYear = 2031;
        start.wMonth = 3;
        start.wDay = 3;
        plan->CreateNew(start);
        main = CreateWindowExW(0, u"STATIC", u"main", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr,
                               nullptr, nullptr);
        ASSERT_TRUE(main);
        ASSERT_EQ(kv::CreateObject(&site, main, plan->Document()), S_OK);
        plan->Form()->GetType(&formType);
        plan->Form()->GetID(&formID);
        shippedType = kvview::FirstFormViewType(plan->Document(), CLSID_QMCalendarFormViewTypeManager, formType);
        ASSERT_NE(shippedType, GUID{});
        ASSERT_EQ(kv::CreateObject(&view), S_OK);
        view->SetSite(site.Get());
        view->SetDataFormID(formID);
        ASSERT_EQ(view->CreateWnd(main), S_OK);
    }
    void TearDown() override
    {
        if (view) {
            view->SetSite(nullptr);
            view->Release();
        }
        site = nullptr;
        plan.reset();
        if (main)
            DestroyWindow(main);
        kv::win::ResetUser();
    }
    kv::ComPtr<ICommand> Command(const char16_t* id)
    {
        kv::ComPtr<IGuiObjectFactory> factory;
        EXPECT_EQ(view->GetGuiObjectFactory(&factory), S_OK);
        kv::ComPtr<IUnknown> made;
        kv::ComPtr<ICommand> command;
        EXPECT_EQ(factory->CreateCommand(kv::Bstr(id), &made), S_OK) << kv::ToUtf8(id);
        if (made)
            made->QueryInterface(ICommand::iid, command.PutVoid());
        return command;
    }

    std::unique_ptr<korvelt::PlanSession> plan;
    HWND main = nullptr;
    kv::ComPtr<kvview::CViewSite> site;
    GUID formType{}, formID{}, shippedType{};
    orvane::CCalFormView* view = nullptr;
};

TEST_F(CalHostFixture, InitTakesTheShippedTypeAndRefusesOthers)
{
    constexpr GUID kUnknown = kv::MakeGuid("{0A1B2C3D-4E5F-4061-8273-9485A6B7C8D9}");
    EXPECT_EQ(view->Init(CLSID_QMCalendarFormViewTypeManager, kUnknown), E_INVALIDARG);

    // A type of the form whose calendar property the form does not have.
    kv::ComPtr<IFormViewTypeManager> types;
    ASSERT_EQ(view->GetTypeManagers(nullptr, &types), S_OK);
    kv::ComPtr<ICalFormViewTypeManager> calendarTypes;
    ASSERT_EQ(types->QueryInterface(ICalFormViewTypeManager::iid, calendarTypes.PutVoid()), S_OK);
    kv::ComPtr<IFormCalViewTypeInfo> info;
    ASSERT_EQ(calendarTypes->CreateFormViewType(&info), S_OK);
    ASSERT_EQ(info->SetDataFormTypeID(formType), S_OK);
    ASSERT_EQ(info->SetCalPropID(kUnknown), S_OK);
    GUID lacking{};
    info->GetTypeID(&lacking);
    EXPECT_EQ(view->Init(CLSID_QMCalendarFormViewTypeManager, lacking), E_FAIL);

    ASSERT_EQ(view->Init(CLSID_QMCalendarFormViewTypeManager, shippedType), S_OK);
    kv::Bstr title, shippedName;
    ASSERT_EQ(view->GetTitle(&title), S_OK);
    kv::ComPtr<IFormCalViewTypeInfo> shipped;
    ASSERT_EQ(calendarTypes->GetFormViewTypeInfo(shippedType, &shipped), S_OK);
    shipped->GetTypeName(&shippedName);
    EXPECT_EQ(title.Utf8(), shippedName.Utf8());
    EXPECT_EQ(title.Utf8(), "Календарь");
    kv::Bstr name, status;
    EXPECT_EQ(view->GetViewTypeName(&name), S_OK);
    EXPECT_EQ(name.Utf8(), "Calendar View");
    EXPECT_EQ(view->GetPermanentStatus(&status), S_OK);
    EXPECT_EQ(SysStringLen(status.Get()), 0u);
}

TEST_F(CalHostFixture, ModuleCommandsOfThePlanForm)
{
    ASSERT_EQ(view->Init(CLSID_QMCalendarFormViewTypeManager, shippedType), S_OK);
    // Without a dot after the module's name, or with one right after the
    // prefix, there is nothing to call.
    for (const char16_t* id : {u"$DataForm.Module.ImportExport", u"$DataForm.Module..ExportProject"}) {
        auto command = Command(id);
        ASSERT_TRUE(command) << kv::ToUtf8(id);
        EXPECT_EQ(command->IsEnabled(), S_FALSE) << kv::ToUtf8(id);
    }
    const struct {
        const char16_t* id;
        const char* status;
    } cases[] = {
        {u"$DataForm.Module.NoSuchModule.Run", "Внешний модуль не найден."},
        {u"$DataForm.Module.ImportExport.NoSuchMethod", "Метод внешнего модуля не найден."},
        // Everything after the first dot names the method.
        {u"$DataForm.Module.ImportExport.Export.Project", "Метод внешнего модуля не найден."},
    };
    for (const auto& c : cases) {
        auto command = Command(c.id);
        ASSERT_TRUE(command) << kv::ToUtf8(c.id);
        EXPECT_EQ(command->IsEnabled(), S_OK) << kv::ToUtf8(c.id);
        ::testing::internal::CaptureStderr();
        command->Execute();
        const std::string shown = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(shown.find(c.status), std::string::npos) << kv::ToUtf8(c.id) << ": " << shown;
    }
    // A method that fails: the export to a file in a folder that is not there.
    kv::win::QueueFileDialogAnswer(u"/nonexistent-korvelt-folder/plan.csv");
    auto failing = Command(u"$DataForm.Module.ImportExport.ExportCSV");
    ASSERT_TRUE(failing);
    ::testing::internal::CaptureStderr();
    failing->Execute();
    const std::string shown = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("Ошибка исполнения метода внешнего модуля."), std::string::npos) << shown;
}

// The commands the main window receives, as a host's frame routes them.
std::vector<WORD> g_mainCommands;
WNDPROC g_mainProc = nullptr;

LRESULT RecordCommands(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND)
        g_mainCommands.push_back(LOWORD(wParam));
    return CallWindowProcW(g_mainProc, hWnd, message, wParam, lParam);
}

TEST_F(CalHostFixture, CtrlZThroughTheViewsAcceleratorsIsUndo)
{
    kvview::CViewFrame frame(site.Get(), main);
    ASSERT_EQ(frame.Open(CLSID_QMCalendarFormViewTypeManager, GUID{}, formID, shippedType), S_OK);
    HACCEL accelerators = nullptr;
    ASSERT_EQ(frame.View()->GetAccelerators(&accelerators), S_OK);
    ASSERT_NE(accelerators, nullptr);
    EXPECT_EQ(CopyAcceleratorTableW(accelerators, nullptr, 0), 1);

    g_mainCommands.clear();
    g_mainProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordCommands)));
    SetFocus(frame.ViewWindow());
    // Z alone, then Ctrl+Z: only the second is the undo command.
    kv::win::PressKey('Z');
    kv::win::KeyDown(VK_CONTROL);
    kv::win::PressKey('Z');
    kv::win::KeyUp(VK_CONTROL);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        if (!TranslateAcceleratorW(main, accelerators, &message))
            DispatchMessageW(&message);
    SetWindowLongPtrW(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_mainProc));
    EXPECT_EQ(g_mainCommands, std::vector<WORD>{orvane::ID_EDIT_UNDO});
}

}  // namespace
