// Script and module commands run against a data form, and the status texts
// they post: scripts through a recording form, modules through the host's own
// form of a type whose module line names a test module.
#include <gtest/gtest.h>

#include <kvcom/guid.h>
#include <kvcom/module.h>
#include <kvcom/object.h>
#include <kvcom/ptr.h>
#include <kvcom/text.h>

#include "Form.h"
#include "common/testing/FormStub.h"
#include "TypeManager.h"
#include "idl/Host.h"
#include "support/KitHost.h"
#include "support/TestView.h"

#include <string>
#include <vector>

namespace tavrin::test {
namespace {

// What a script or module call saw of the outer objects it was given.
struct SeenCall {
    std::u16string name;
    // The counts start at -1 so that "never read" differs from a real count of zero.
    int argumentCount = -1;
    int namedCount = -1;
    VARTYPE argumentType = VT_EMPTY;
    int outerCount = -1;
    IDispatch* form = nullptr;  // compared only, never called
    IDispatch* view = nullptr;
    IDispatch* first = nullptr;
};

// Looks the objects up both by name and by position, so a test can check the order in which they
// were added. With a null collection `seen` keeps its defaults.
void ReadOuterObjects(IOuterObjects* outer, SeenCall& seen)
{
    if (!outer)
        return;
    outer->get_Count(&seen.outerCount);
    // An item that is not found comes back as null, because the local pointer then stays empty.
    auto item = [outer](VARIANT index) {
        kv::ComPtr<IDispatch> object;
        outer->Item(index, &object);
        return object.Get();  // the collection keeps its reference
    };
    seen.form = item(kv::Variant(std::u16string_view(u"Form")));
    seen.view = item(kv::Variant(std::u16string_view(u"View")));
    seen.first = item(kv::Variant(LONG(0)));
}

// A data form that records the scripts it is asked to run.
class CRecordingForm : public common::testing::FormStub<CRecordingForm> {
public:
    std::vector<SeenCall> scripts;

    HRESULT ExecuteScript(LPCOLESTR name, IOuterObjects* objects) noexcept override
    {
        SeenCall seen;
        seen.name = name;
        ReadOuterObjects(objects, seen);
        scripts.push_back(seen);
        return S_OK;
    }

protected:
    ~CRecordingForm() override = default;
};

// The external module of the tests: "Export" records its call, "Fail" fails.
class CTestModule : public kv::ComImpl<CTestModule, IDispatch> {
public:
    // The list is static because the host creates the module object itself while a command runs,
    // so a test has no pointer to that instance. It outlasts a single test, which is why SetUp
    // clears it.
    static std::vector<SeenCall>& Calls()
    {
        static std::vector<SeenCall> calls;
        return calls;
    }

    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) noexcept
    {
        if (count != 1)
            return E_INVALIDARG;
        // "Fail" resolves to an ID and fails only in Invoke, while any other unknown name already
        // fails here. That lets the tests tell "method not found" from "method failed".
        const std::u16string_view name(names[0]);
        if (name == u"Export")
            ids[0] = 1;
        else if (name == u"Fail")
            ids[0] = 2;
        else
            return DISP_E_UNKNOWNNAME;
        return S_OK;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) noexcept
    {
        // The flags must be exactly DISPATCH_METHOD; a call combined with a property get fails
        // too. Failing calls return before anything is recorded.
        if (id == 2 || flags != DISPATCH_METHOD)
            return E_FAIL;
        SeenCall seen;
        seen.name = u"Export";
        seen.argumentCount = int(params->cArgs);
        seen.namedCount = int(params->cNamedArgs);
        if (params->cArgs == 1) {
            seen.argumentType = params->rgvarg[0].vt;
            // Stays null unless the single argument is a non-null VT_DISPATCH that answers for
            // IOuterObjects. ReadOuterObjects then leaves the counts and pointers at their
            // defaults.
            kv::ComPtr<IOuterObjects> outer;
            if (params->rgvarg[0].vt == VT_DISPATCH && params->rgvarg[0].pdispVal)
                params->rgvarg[0].pdispVal->QueryInterface(IOuterObjects::iid, outer.PutVoid());
            ReadOuterObjects(outer, seen);
        }
        Calls().push_back(seen);
        return S_OK;
    }

protected:
    ~CTestModule() override = default;
};

constexpr CLSID kTestModuleClsid = kv::MakeGuid("5B0F7E3C-2C41-4D8E-9A77-1E6C0B9D4F21");
// This ID and the next are repeated as text in kFormTypes, so a change must be made in both
// places.
constexpr GUID kWithModules = kv::MakeGuid("5B0F7E3D-2C41-4D8E-9A77-1E6C0B9D4F21");
constexpr GUID kWithoutModules = kv::MakeGuid("5B0F7E3E-2C41-4D8E-9A77-1E6C0B9D4F21");

// Both types use the same class and differ in their module lines. The prog ID of "Tools" is
// registered in SetUp; the one of "Missing" is not, which gives a module that is listed but cannot
// be created.
const char16_t kFormTypes[] =
    u"form {5B0F7E3D-2C41-4D8E-9A77-1E6C0B9D4F21} \"С модулями\" class={2D18AA22-EB7D-43F7-97AC-66817453F7A2} "
    u"flags=0\n"
    u"    module \"Tools\" \"KvTest.ViewKitModule\"\n"
    u"    module \"Missing\" \"KvTest.NotInstalled\"\n"
    u"end\n"
    u"form {5B0F7E3E-2C41-4D8E-9A77-1E6C0B9D4F21} \"Без модулей\" class={2D18AA22-EB7D-43F7-97AC-66817453F7A2} "
    u"flags=0\n"
    u"end\n";

class RunCommands : public KitHost {
protected:
    // The base runs first, as the steps after it build on its services. "Tools" is then reachable
    // in two steps: its prog ID leads to the CLSID, and the CLSID to the class object served here.
    void SetUp() override
    {
        KitHost::SetUp();
        ServeHostObjects();
        kv::ComPtr<IUnknown> modules;
        ASSERT_EQ(kv::ClassObjectOf<CTestModule>(IUnknown::iid, modules.PutVoid()), S_OK);
        Serve(kTestModuleClsid, modules);
        RegisterProgId(u"KvTest.ViewKitModule", kTestModuleClsid);
        CTestModule::Calls().clear();
        ASSERT_EQ(kv::CreateObject(&view), S_OK);
        // With this off, script and module commands go through to the form and the module, where
        // these tests observe them, instead of ending in the view's `calls`.
        view->recordRuns = false;
        ASSERT_EQ(view->GetGuiObjectFactory(&factory), S_OK);
    }
    // Undoes SetUp in reverse: the factory and the view are released before the base takes its
    // part down.
    void TearDown() override
    {
        factory = nullptr;
        if (view)
            view->Release();
        KitHost::TearDown();
    }

    // Follows the host's own path: define the types from text, look up the type's info, then
    // initialise a new form with it. The form finds its modules through that info.
    kv::ComPtr<IForm> HostForm(const GUID& type)
    {
        kv::ComPtr<ITypeManager2> types;
        EXPECT_EQ(kv::CreateInstance<kvhost::CTypeManager>(ITypeManager2::iid, types.PutVoid()), S_OK);
        EXPECT_EQ(types->Init(), S_OK);
        EXPECT_EQ(types->DefineTypes(kFormTypes), S_OK);
        kv::ComPtr<IFormTypeInfo> info;
        EXPECT_EQ(types->GetFormTypeInfo(type, &info), S_OK);
        kv::ComPtr<IForm> form;
        EXPECT_EQ(kv::CreateInstance<kvhost::CForm>(IForm::iid, form.PutVoid()), S_OK);
        // The checks above are EXPECTs because ASSERT needs a function returning void. Execution
        // goes on after a failure, so both pointers have to be tested before use.
        if (form && info)
            EXPECT_EQ(form->Init(info, 0), S_OK);
        return form;
    }
    // Expects S_OK from Execute in all cases, including those where the module fails. A failure
    // shows up only as a notice, so callers look at Notices() for it.
    void Run(const char16_t* id)
    {
        kv::Bstr text(id);
        kv::ComPtr<IUnknown> object;
        ASSERT_EQ(factory->CreateCommand(text, &object), S_OK) << kv::ToUtf8(id);
        kv::ComPtr<ICommand> command;
        ASSERT_EQ(object->QueryInterface(ICommand::iid, command.PutVoid()), S_OK);
        EXPECT_EQ(command->Execute(), S_OK);
    }
    IDispatch* ViewDispatch() { return static_cast<_ITestView*>(view); }

    CTestView* view = nullptr;
    kv::ComPtr<IGuiObjectFactory> factory;
};

TEST_F(RunCommands, ScriptGetsItsProcedureWithFormAndView)
{
    CRecordingForm* form = nullptr;
    ASSERT_EQ(kv::CreateObject(&form), S_OK);
    // The view takes over the creation reference. `form` stays valid as a plain pointer for as
    // long as `view->form` holds the object.
    view->form.Attach(static_cast<IForm*>(form));
    Run(u"$DataForm.Script.Пересчитать всё");
    ASSERT_EQ(form->scripts.size(), 1u);
    const SeenCall& seen = form->scripts[0];
    EXPECT_EQ(seen.name, u"Пересчитать всё");
    EXPECT_EQ(seen.outerCount, 2);
    // An object with several interfaces has several addresses. The casts select the IDispatch
    // inside _IForm, as only that address compares equal to the one recorded.
    EXPECT_EQ(seen.form, static_cast<IDispatch*>(static_cast<_IForm*>(form)));
    EXPECT_EQ(seen.view, ViewDispatch());
    EXPECT_EQ(seen.first, seen.form);  // "Form" is added first
    EXPECT_TRUE(Notices().empty());
}

// No form is set here. Run still expects S_OK, and nothing is posted.
TEST_F(RunCommands, ScriptWithoutFormPassesSilently)
{
    Run(u"$DataForm.Script.Proc");
    EXPECT_TRUE(Notices().empty());
}

TEST_F(RunCommands, ModuleMethodGetsTheOuterObjectsAsItsOneArgument)
{
    view->form = HostForm(kWithModules);
    Run(u"$DataForm.Module.Tools.Export");
    ASSERT_EQ(CTestModule::Calls().size(), 1u);
    const SeenCall& seen = CTestModule::Calls()[0];
    EXPECT_EQ(seen.argumentCount, 1);
    EXPECT_EQ(seen.namedCount, 0);
    EXPECT_EQ(seen.argumentType, VT_DISPATCH);
    EXPECT_EQ(seen.outerCount, 2);
    kv::ComPtr<_IForm> formDispatch;
    // Here the form is known only through IForm, so its IDispatch address has to be asked for
    // instead of cast.
    ASSERT_EQ(view->form->QueryInterface(_IForm::iid, formDispatch.PutVoid()), S_OK);
    EXPECT_EQ(seen.form, static_cast<IDispatch*>(formDispatch.Get()));
    EXPECT_EQ(seen.view, ViewDispatch());
    EXPECT_TRUE(Notices().empty());
}

TEST_F(RunCommands, ModuleFailuresGoToTheStatusLine)
{
    struct Case {
        const char16_t* id;
        const char16_t* status;
    };
    // The rows fail at successive stages: a listed module whose prog ID is not registered, a name
    // the form type does not list, a method name GetIDsOfNames refuses, and an Invoke that fails.
    // The first two share one text.
    const Case cases[] = {
        {u"$DataForm.Module.Missing.Export", u"Внешний модуль не найден."},
        {u"$DataForm.Module.Nobody.Export", u"Внешний модуль не найден."},
        {u"$DataForm.Module.Tools.Import", u"Метод внешнего модуля не найден."},
        {u"$DataForm.Module.Tools.Fail", u"Ошибка исполнения метода внешнего модуля."},
    };
    view->form = HostForm(kWithModules);
    for (const Case& c : cases) {
        Notices().clear();
        Run(c.id);
        // Comparing the whole list also proves that each failure posts exactly one notice.
        EXPECT_EQ(Notices(), (std::vector<std::pair<int, std::u16string>>{{EK_STATUS_TEXT, c.status}}))
            << kv::ToUtf8(c.id);
    }
    // The first three rows never get as far as Invoke, and "Fail" returns from it before
    // recording.
    EXPECT_TRUE(CTestModule::Calls().empty());
}

// The same command that runs with the other form type stays silent here. A type without module
// lines posts nothing, unlike an unknown module name in a type that has some.
TEST_F(RunCommands, FormWithoutModulesShowsNothing)
{
    view->form = HostForm(kWithoutModules);
    Run(u"$DataForm.Module.Tools.Export");
    EXPECT_TRUE(Notices().empty());
    EXPECT_TRUE(CTestModule::Calls().empty());
}

}  // namespace
}  // namespace tavrin::test
