// Hestrum as a client meets it: through the registry and CoCreateInstance.
// Window classes are process-wide, so the order of the steps below matters
// and they stay in one test.
#include <gtest/gtest.h>

#include <kvcom/module.h>
#include <kvcom/ptr.h>
#include <kvcom/registry.h>
#include <kvcom/text.h>
#include <kvwin/windows.h>

#include "idl/QMCommonControlsLibrary.h"
#include "support/ControlHost.h"

#include <cstdlib>
#include <filesystem>

#include <dlfcn.h>
#include <unistd.h>

namespace hestrum::test {
namespace {

// Loads the module as a client would and checks what it leaves behind: registry entries, window
// classes and the answers of its COM object. The registration test works on a registry file of its
// own and then restores the former one, through which CoCreateInstance finds the registrar in the
// other tests. Creating a registrar is what makes the control classes available. This window
// procedure belongs to a class registered beforehand under one of their names, to show that it is
// left alone.
LRESULT ForeignTabPaneProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Gives null while the class is not registered, which the tests use to ask whether a class exists.
HWND CreateControl(const char16_t* className, HWND parent)
{
    return CreateWindowExW(0, className, u"", WS_CHILD, 0, 0, 50, 20, parent, nullptr, nullptr, nullptr);
}

TEST(HestrumModule, PerUserRegistrationWritesTheProgIdClassAndTypeLibrary)
{
    // The process ID keeps test processes that run at the same time out of each other's file.
    const std::string registry = "/tmp/hestrum_registry_" + std::to_string(::getpid()) + ".txt";
    // Read before the switch so that the file can be set again at the end; it is null when the
    // variable is not set.
    const char* buildRegistry = std::getenv("KORVELT_REGISTRY");
    // Has to come before the install call, or the registration would go into the registry used by
    // the build.
    kv::RegistrySetFile(registry);
    void* library = ::dlopen(KV_HESTRUM_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr);
    using InstallFn = HRESULT (*)(BOOL, const char16_t*) noexcept;
    // dlsym gives an untyped pointer, so nothing checks that InstallFn matches the exported
    // function; the two must be changed together.
    auto install = reinterpret_cast<InstallFn>(::dlsym(library, "DllInstall"));
    ASSERT_NE(install, nullptr);
    ASSERT_EQ(install(TRUE, u"user"), S_OK);

    const std::u16string classes = u"Software\\Classes\\";
    const std::u16string clsid = u"CLSID\\{F9A7D688-536A-4FB1-91A6-7EEA28FB943D}";
    struct Case {
        std::u16string key, name, value;
    };
    const Case cases[] = {
        {u"QMCommCtl.Registrar", u"", u"QM Common Controls Registrar"},
        {u"QMCommCtl.Registrar\\CLSID", u"", u"{F9A7D688-536A-4FB1-91A6-7EEA28FB943D}"},
        {clsid, u"", u"QM Common Controls Registrar"},
        {clsid + u"\\ProgID", u"", u"QMCommCtl.Registrar"},
        {clsid + u"\\InprocServer32", u"ThreadingModel", u"Apartment"},
    };
    // Values are compared as UTF-8, so a failure prints readable text.
    for (const Case& c : cases) {
        std::u16string value;
        EXPECT_TRUE(kv::RegReadString(HKEY_CURRENT_USER, classes + c.key, c.name, value)) << kv::ToUtf8(c.key);
        EXPECT_EQ(kv::ToUtf8(value), kv::ToUtf8(c.value)) << kv::ToUtf8(c.key);
    }
    std::u16string server;
    EXPECT_TRUE(kv::RegReadString(HKEY_CURRENT_USER, classes + clsid + u"\\InprocServer32", u"", server));
    // Only the file name is compared, because the directory depends on where the module was built.
    EXPECT_EQ(std::filesystem::path(kv::ToUtf8(server)).filename(), "Hestrum.so");
    EXPECT_TRUE(kv::RegKeyExists(HKEY_CURRENT_USER, classes + u"TypeLib\\{2B9CE385-4239-4859-BB84-D59166492E87}"));
    // The "user" argument must keep the registration out of the machine-wide branch.
    EXPECT_FALSE(kv::RegKeyExists(HKEY_LOCAL_MACHINE, u"Software\\Classes\\QMCommCtl.Registrar"));

    ASSERT_EQ(install(FALSE, u"user"), S_OK);
    // HKEY_CLASSES_ROOT shows per-user and machine-wide classes together, so a key missing here is
    // gone from both.
    EXPECT_FALSE(kv::RegKeyExists(HKEY_CLASSES_ROOT, u"QMCommCtl.Registrar"));
    EXPECT_FALSE(kv::RegKeyExists(HKEY_CLASSES_ROOT, clsid));
    ::dlclose(library);
    std::filesystem::remove(registry);
    std::filesystem::remove(registry + ".lock");  // the registry's lock beside its file
    // The temporary file is finished with at this point; the tests after this one need the build's
    // registry to find the registrar.
    kv::RegistrySetFile(buildRegistry ? buildRegistry : "");
    kv::RegistryReload();
}

TEST(HestrumModule, CreatingTheRegistrarMakesTheControlClassesAvailable)
{
    ControlHost host;
    // Before any registrar: no such class.
    EXPECT_EQ(CreateControl(u"QMCoolGridClass", host.m_hWnd), nullptr);

    // A name another module holds stays that module's.
    WNDCLASSW foreign{};
    // A global class is visible to every module in the process, so its name really collides with
    // the one the registrar wants.
    foreign.style = CS_GLOBALCLASS;
    foreign.lpfnWndProc = &ForeignTabPaneProc;
    foreign.lpszClassName = u"QMCoolTabPaneClass";
    // Must happen before the first registrar is created; afterwards the name would already be
    // taken by the module's own class.
    ASSERT_NE(RegisterClassW(&foreign), 0);

    kv::ComPtr<ICmnCtlRegistrar> first, second;
    ASSERT_EQ(CoCreateInstance(CLSID_HestrumRegistrar, nullptr, CLSCTX_INPROC_SERVER, ICmnCtlRegistrar::iid,
                               reinterpret_cast<void**>(&first)), S_OK);
    WNDCLASSW grid{}, edit{}, pane{};
    ASSERT_TRUE(GetClassInfoW(nullptr, u"QMCoolGridClass", &grid));
    ASSERT_TRUE(GetClassInfoW(nullptr, u"QMCoolEditClass", &edit));
    ASSERT_TRUE(GetClassInfoW(nullptr, u"QMCoolTabPaneClass", &pane));
    // The foreign procedure is still in place, and the taken name did not make the creation above
    // fail.
    EXPECT_EQ(pane.lpfnWndProc, &ForeignTabPaneProc);
    EXPECT_TRUE(grid.style & CS_GLOBALCLASS);
    EXPECT_TRUE(edit.style & CS_OWNDC);
    EXPECT_FALSE(grid.style & CS_OWNDC);

    // A second registrar changes nothing.
    ASSERT_EQ(CoCreateInstance(CLSID_HestrumRegistrar, nullptr, CLSCTX_INPROC_SERVER, ICmnCtlRegistrar::iid,
                               reinterpret_cast<void**>(&second)), S_OK);
    WNDCLASSW again{};
    ASSERT_TRUE(GetClassInfoW(nullptr, u"QMCoolEditClass", &again));
    // The same procedure as before shows that the second registrar left the class as it was.
    EXPECT_EQ(again.lpfnWndProc, edit.lpfnWndProc);

    HWND gridWindow = CreateControl(u"QMCoolGridClass", host.m_hWnd);
    EXPECT_NE(gridWindow, nullptr);
    HWND editWindow = CreateControl(u"QMCoolEditClass", host.m_hWnd);
    ASSERT_NE(editWindow, nullptr);
    EXPECT_EQ(SendMessageW(editWindow, CEM_SETALIGN, 3, 0), 0);
    // The answer 1 also shows that the control's own procedure is at work, since DefWindowProcW
    // answers 0 to messages it does not know.
    EXPECT_EQ(SendMessageW(editWindow, CEM_SETALIGN, 1, 0), 1);
}

TEST(HestrumModule, TheRegistrarRefusesAggregationAndAnswersOnlyItsInterfaces)
{
    kv::ComPtr<IUnknown> unknown;
    ASSERT_EQ(CoCreateInstance(CLSID_HestrumRegistrar, nullptr, CLSCTX_INPROC_SERVER, IUnknown::iid,
                               reinterpret_cast<void**>(&unknown)), S_OK);
    // A borrowed pointer without a reference of its own; it is valid while `unknown` holds the
    // object.
    IUnknown* outer = unknown.Get();
    void* aggregated = nullptr;
    // IUnknown is the interface COM requires when aggregating, so the refusal is about the outer
    // object and not about the interface asked for.
    EXPECT_EQ(CoCreateInstance(CLSID_HestrumRegistrar, outer, CLSCTX_INPROC_SERVER, IUnknown::iid, &aggregated),
              CLASS_E_NOAGGREGATION);
    kv::ComPtr<ICmnCtlRegistrar> registrar;
    EXPECT_EQ(unknown->QueryInterface(ICmnCtlRegistrar::iid, reinterpret_cast<void**>(&registrar)), S_OK);
    void* other = nullptr;
    EXPECT_EQ(unknown->QueryInterface(IDispatch::iid, &other), E_NOINTERFACE);
    // IClassFactory belongs to the class object that creates the registrar, not to the registrar.
    EXPECT_EQ(unknown->QueryInterface(IClassFactory::iid, &other), E_NOINTERFACE);
    EXPECT_EQ(CoCreateInstance(CLSID_HestrumRegistrar, nullptr, CLSCTX_INPROC_SERVER, IUnknown::iid, nullptr),
              E_POINTER);
}

}  // namespace
}  // namespace hestrum::test
