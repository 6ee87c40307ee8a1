// The root as the host drives it: registration, binding to the main window,
// profiles created, activated and deleted, the container placed.
#include "support/GuiFakes.h"
#include "support/GuiTestHost.h"

#include <kvcom/text.h>
#include "support/PngCompare.h"

#include <kvcom/module.h>
#include <kvcom/registry.h>
#include <kvgdi/gdi.h>
#include <kvwin/windows.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>

namespace gui::test {
namespace {

// Two top-level bands, one per profile name, for the activation tests.
constexpr char16_t kTwoProfiles[] = uR"(<Profiles>
  <Profile Name="A" Version="1"><Band ID="TestBand" IntName="Band.A"><Parameters><Parameter Name="Name" Value="A"/></Parameters></Band></Profile>
  <Profile Name="B" Version="1"><Band ID="TestBand" IntName="Band.B"><Parameters><Parameter Name="Name" Value="B"/></Parameters></Band></Profile>
</Profiles>)";

// Each profile has a factory of its own, but both factories write to one log, so a test can
// compare the order of calls across the two profiles. SetUp leaves both loaded and activates
// neither.
class Root : public GuiTestHost {
protected:
    void SetUp() override
    {
        GuiTestHost::SetUp();
        ASSERT_EQ(kv::CreateObject(&factory, log), S_OK);
        ASSERT_EQ(kv::CreateObject(&factoryB, log), S_OK);
        ASSERT_EQ(gui->CreateProfile(&a), S_OK);
        ASSERT_EQ(gui->CreateProfile(&b), S_OK);
        ASSERT_EQ(Load(a, u"A", kTwoProfiles, factory), S_OK);
        ASSERT_EQ(Load(b, u"B", kTwoProfiles, factoryB), S_OK);
        // Loading the bands writes entries too (LoadParameters logs itself). Clearing them lets a
        // test compare the whole log with just the calls its own activations cause.
        log->clear();
    }
    void TearDown() override
    {
        // A factory holds a reference to the site it was given, so both are released before the
        // base fixture tears down.
        factory = factoryB = nullptr;
        GuiTestHost::TearDown();
    }
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    kv::ComPtr<CTestFactory> factory, factoryB;  // of profiles A and B
    GUID a{}, b{};
};

TEST(Registration, ClassesAndTypeLibraryAreRegistered)
{
    // The rows follow COM's lookup chain: program ID to class ID, then class ID to threading model
    // and type library. Both classes must name the same library, whose own key is checked after
    // the loop.
    struct Case {
        const char16_t* key;
        const char16_t* value;
        const char16_t* expected;
    } cases[] = {
        {u"QM.GUI\\CurVer", u"", u"QM.GUI.1"},
        {u"QM.GUI\\CLSID", u"", u"{D5E9B2BB-5FDB-4D8B-BA6D-07A369D98972}"},
        {u"QM.StatusBar\\CLSID", u"", u"{E37F8CC5-2BAE-40D5-A6B8-A883114CA53F}"},
        {u"CLSID\\{D5E9B2BB-5FDB-4D8B-BA6D-07A369D98972}\\InprocServer32", u"ThreadingModel", u"Apartment"},
        {u"CLSID\\{E37F8CC5-2BAE-40D5-A6B8-A883114CA53F}\\InprocServer32", u"ThreadingModel", u"Apartment"},
        {u"CLSID\\{D5E9B2BB-5FDB-4D8B-BA6D-07A369D98972}\\TypeLib", u"", u"{3D6306BD-0A72-43EC-A2C5-C467705285BB}"},
        {u"CLSID\\{E37F8CC5-2BAE-40D5-A6B8-A883114CA53F}\\TypeLib", u"", u"{3D6306BD-0A72-43EC-A2C5-C467705285BB}"},
    };
    for (const Case& c : cases) {
        std::u16string got;
        // A missing value ends the test, since there is nothing to compare; a wrong one is only
        // noted, so the remaining rows still run.
        ASSERT_TRUE(kv::RegReadString(HKEY_CLASSES_ROOT, c.key, c.value, got)) << kv::ToUtf8(c.key);
        EXPECT_EQ(got, c.expected) << kv::ToUtf8(c.key);
    }
    EXPECT_TRUE(kv::RegKeyExists(HKEY_CLASSES_ROOT, u"TypeLib\\{3D6306BD-0A72-43EC-A2C5-C467705285BB}"));
}

TEST(Registration, InstallForTheUserWritesTheUsersClasses)
{
    const char* build = std::getenv("KORVELT_REGISTRY");
    const char* binaries = std::getenv("KV_BINARY_DIR");
    // Checked before the registry is switched: build is what the test switches back to at the end.
    ASSERT_TRUE(build && binaries);
    void* library = dlopen((std::string(binaries) + "/components/gui.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(library) << dlerror();
    auto install = reinterpret_cast<HRESULT (*)(BOOL, const char16_t*)>(dlsym(library, "DllInstall"));
    ASSERT_TRUE(install);
    // A name of this process's own: runs of the tests side by side (other
    // build trees on the machine) each keep their own registry file.
    std::string own = ::testing::TempDir() + "gui-user-registry-" + std::to_string(getpid()) + ".txt";
    // Process IDs come round again, so a file left by an earlier run could hold keys that falsify
    // the checks below.
    std::filesystem::remove(own);
    kv::RegistrySetFile(own);
    kv::RegistryReload();
    // From here on the checks are EXPECT, not ASSERT: leaving early would skip the lines that
    // restore the registry file, and later tests in this process would work on the private one.
    EXPECT_EQ(install(TRUE, u"User"), S_OK);
    const std::u16string key = u"Software\\Classes\\CLSID\\{D5E9B2BB-5FDB-4D8B-BA6D-07A369D98972}";
    EXPECT_TRUE(kv::RegKeyExists(HKEY_CURRENT_USER, key));
    // A per-user install has to stay out of the machine's keys, and the uninstall below has to
    // take the user's key away again.
    EXPECT_FALSE(kv::RegKeyExists(HKEY_LOCAL_MACHINE, key));
    EXPECT_EQ(install(FALSE, u"User"), S_OK);
    EXPECT_FALSE(kv::RegKeyExists(HKEY_CURRENT_USER, key));
    kv::RegistrySetFile(build);
    kv::RegistryReload();
    dlclose(library);
    std::filesystem::remove(own);
    std::filesystem::remove(own + ".lock");  // the registry's lock beside its file
}

TEST(Registration, CanUnloadNowTracesTheLockCount)
{
    const char* binaries = std::getenv("KV_BINARY_DIR");
    ASSERT_TRUE(binaries);
    void* library = dlopen((std::string(binaries) + "/components/gui.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(library) << dlerror();
    auto canUnload = reinterpret_cast<HRESULT (*)()>(dlsym(library, "DllCanUnloadNow"));
    ASSERT_TRUE(canUnload);
    ::testing::internal::CaptureStdout();
    const HRESULT hr = canUnload();
    const std::string trace = ::testing::internal::GetCapturedStdout();
    // Closed before the checks on the trace, so a failing ASSERT does not leave the library open.
    dlclose(library);
    const std::string prefix = "General: Message: Locks ";
    // Searching backwards from position 0 can only match at the very start, so 0 means the trace
    // begins with the prefix.
    ASSERT_EQ(trace.rfind(prefix, 0), 0u) << trace;
    ASSERT_EQ(trace.back(), '\n') << trace;
    // The number in the trace decides which result is right: "Locks 0" goes with S_OK, "Locks 2"
    // with S_FALSE. The test therefore holds whatever count earlier tests left behind.
    const long locks = std::stol(trace.substr(prefix.size()));
    EXPECT_EQ(hr, locks == 0 ? S_OK : S_FALSE) << trace;
}

TEST_F(GuiTestHost, BindsToOneMainWindowOnce)
{
    // The fixture has already bound this root, so even the same window is refused a second time.
    EXPECT_EQ(gui->SetMainWindow(main), E_FAIL);
    kv::ComPtr<IGUI> unbound = NewRoot();
    GUID id{};
    EXPECT_EQ(unbound->CreateProfile(&id), E_FAIL);
    EXPECT_EQ(unbound->SetMainWindow(reinterpret_cast<HWND>(&id)), E_FAIL);  // no window
    // This root is still unbound, which alone would give E_FAIL; E_POINTER shows that the null
    // argument takes precedence.
    EXPECT_EQ(unbound->CreateProfile(nullptr), E_POINTER);
    EXPECT_NE(StatusWindow(), nullptr);
}

TEST_F(Root, ActivationShowsTheNewBandsBeforeHidingTheOld)
{
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(gui->ActivateProfile(a), S_OK);
    ASSERT_EQ(gui->ActivateProfile(b), S_OK);
    std::string trace = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(trace, "General: Message: Profile\nGeneral: Message: Profile\n");
    // B is shown before A is hidden, so the switch has no moment without a band. The first
    // activation has nothing to hide and logs a single Show.
    EXPECT_EQ(*log, (CallLog{"TestBand:A Show", "TestBand:B Show", "TestBand:A Hide"}));
}

TEST_F(Root, TheActiveProfileGivesTheContainerTheAreaAboveTheStatusBar)
{
    ASSERT_EQ(gui->ActivateProfile(a), S_OK);
    ASSERT_EQ(gui->SetContainer(container), S_OK);
    // The expected values below compare screen coordinates directly with this size, which works
    // only with a frameless main window at the screen's origin.
    SetWindowPos(main, nullptr, 0, 0, 320, 180, SWP_NOZORDER | SWP_NOMOVE);
    RunLoop();
    RECT status{}, placed{};
    GetWindowRect(StatusWindow(), &status);
    GetWindowRect(container, &placed);
    EXPECT_EQ(status.bottom, 180);
    EXPECT_EQ(status.right - status.left, 320);
    // Below the test band docked at the top: its margins (it measures
    // nothing) and its sizing bar.
    EXPECT_EQ(placed.top, 6);
    // The container ends exactly where the status bar starts, with neither gap nor overlap.
    EXPECT_EQ(placed.bottom, status.top);
    EXPECT_EQ(placed.right - placed.left, 320);
    EXPECT_TRUE(IsWindowVisible(container));
}

TEST_F(Root, DeletingAProfileBelowKeepsTheActiveOne)
{
    // The third profile gives the test its force. With a, b, c in order and b active at position
    // 1, deleting a moves b to 0 and c to 1; a root that kept the old position would now look in
    // c, which has no Band.B.
    GUID c{};
    ASSERT_EQ(gui->CreateProfile(&c), S_OK);
    ASSERT_EQ(gui->ActivateProfile(b), S_OK);
    ASSERT_EQ(gui->DeleteProfile(a), S_OK);
    kv::ComPtr<IUnknown> band;
    EXPECT_EQ(gui->GetGUIObjectByName(kv::Bstr(u"Band.B"), &band), S_OK);
    EXPECT_EQ(gui->DeleteProfile(a), E_INVALIDARG);
}

TEST_F(Root, DeletingTheActiveProfileDetachesItAndItsWindowsGoWhenIdle)
{
    ASSERT_EQ(gui->ActivateProfile(a), S_OK);
    // The factory recorded the site during loading. Holding it here keeps the object alive past
    // its profile, so its answer after the deletion can be checked.
    kv::ComPtr<IGUISite> site = factory->site.As<IGUISite>();
    ASSERT_TRUE(site);
    kv::ComPtr<IUnknown> band;
    ASSERT_EQ(gui->GetGUIObjectByName(kv::Bstr(u"Band.A"), &band), S_OK);
    HWND bandWindow = nullptr;
    band.As<IGUIWindow>()->GetWndHandle(&bandWindow);
    // The band destroys its window in its destructor, so a reference kept here would keep the
    // window alive and spoil the last check.
    band = nullptr;
    ASSERT_TRUE(IsWindow(bandWindow));

    ASSERT_EQ(gui->DeleteProfile(a), S_OK);
    // E_UNEXPECTED means that no profile is active; an unknown name in an active profile gives
    // E_INVALIDARG instead.
    EXPECT_EQ(gui->GetGUIObjectByName(kv::Bstr(u"Band.A"), &band), E_UNEXPECTED);
    EXPECT_EQ(site->IsAttached(0, 0, 0), E_UNEXPECTED);
    // Deletion detaches the profile at once but does not destroy the band's window within the
    // call; that happens while the message loop runs.
    EXPECT_TRUE(IsWindow(bandWindow));
    RunLoop();
    EXPECT_FALSE(IsWindow(bandWindow));
}

TEST_F(Root, AProfileObjectOutlivingItsProfileLoadsNothing)
{
    kv::ComPtr<IGUIProfile> late;
    ASSERT_EQ(gui->GetProfile(b, &late), S_OK);
    ASSERT_EQ(gui->DeleteProfile(a), S_OK);
    ASSERT_EQ(gui->DeleteProfile(b), S_OK);
    GUID c{};
    ASSERT_EQ(gui->CreateProfile(&c), S_OK);  // takes the position b had
    // An object that remembered only a position would now load B's bands into c. The failed lookup
    // of Band.B below confirms that c stayed empty.
    EXPECT_EQ(late->Initialize(kv::Bstr(u"B"), ProfilesParent(Parse(kTwoProfiles)), factory), E_UNEXPECTED);
    ASSERT_EQ(gui->ActivateProfile(c), S_OK);
    kv::ComPtr<IUnknown> band;
    EXPECT_EQ(gui->GetGUIObjectByName(kv::Bstr(u"Band.B"), &band), E_INVALIDARG);
}

TEST_F(Root, ActivatingAnUnknownProfileLeavesNoneActive)
{
    ASSERT_EQ(gui->ActivateProfile(a), S_OK);
    GUID never{};
    CoCreateGuid(&never);
    // An unknown ID is no error here: the call succeeds, hides the bands of the former profile and
    // leaves none active. GetProfile below refuses the same ID.
    EXPECT_EQ(gui->ActivateProfile(never), S_OK);
    kv::ComPtr<IUnknown> band;
    EXPECT_EQ(gui->GetGUIObjectByName(kv::Bstr(u"Band.A"), &band), E_UNEXPECTED);
    EXPECT_EQ(log->back(), "TestBand:A Hide");
    kv::ComPtr<IGUIProfile> profile;
    EXPECT_EQ(gui->GetProfile(never, &profile), E_INVALIDARG);
}

TEST_F(GuiTestHost, ContainerChangesOnlyWithAnotherWindow)
{
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(gui->SetContainer(container), S_OK);
    // Hiding the window from outside serves as a probe: if the repeated call placed the container
    // again, it would become visible. The trace line is still written for both calls.
    ShowWindow(container, SW_HIDE);
    ASSERT_EQ(gui->SetContainer(container), S_OK);  // the same window: nothing happens
    EXPECT_FALSE(IsWindowVisible(container));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "General: Message: Container\nGeneral: Message: Container\n");
    // Shown again first, so that the hidden state checked below can only come from
    // SetContainer(nullptr).
    ShowWindow(container, SW_SHOW);
    ASSERT_EQ(gui->SetContainer(nullptr), S_OK);
    EXPECT_FALSE(IsWindowVisible(container));
}

TEST_F(GuiTestHost, WithoutAProfileTheContainerFillsTheClientArea)
{
    ASSERT_EQ(gui->SetContainer(container), S_OK);
    SetWindowPos(main, nullptr, 0, 0, 300, 200, SWP_NOZORDER | SWP_NOMOVE);
    RunLoop();
    RECT rc{};
    GetWindowRect(container, &rc);
    EXPECT_EQ(rc.right - rc.left, 300);
    EXPECT_EQ(rc.bottom - rc.top, 200);
    // Background of the main window where the container leaves it.
    ShowWindow(container, SW_HIDE);
    ShowWindow(StatusWindow(), SW_HIDE);
    std::string out = OutputPath("gui_background.png");
    ASSERT_TRUE(KvRenderWindowToPng(main, out.c_str()));
    // The point (150, 100) is the middle of the 300 by 200 client area, which the container covers
    // until it is hidden.
    EXPECT_TRUE(PixelNear(out, 150, 100, GetSysColor(COLOR_APPWORKSPACE))) << "see " << out;
}

}  // namespace
}  // namespace gui::test
