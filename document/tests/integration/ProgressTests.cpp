// Saving a plan shows its progress on the GUI framework's status bar, when
// the framework is registered and bound on the saving thread.
#include <gtest/gtest.h>

#include <kvcom/module.h>
#include <kvcom/registry.h>
#include <kvcom/text.h>
#include <kvwin/commctrl.h>
#include <kvwin/user.h>
#include <kvwin/windows.h>

#include "DocTypes.h"
#include "support/DocFakes.h"

#include <filesystem>
#include <vector>

#include <unistd.h>

namespace doc::test {
namespace {

// A function-local static, so the free window procedure and the test bodies share one list. SetUp
// empties it before each test.
std::vector<int>& Positions()
{
    static std::vector<int> positions;
    return positions;
}

// The control's own window procedure, stored by BindRoot. The recording procedure needs it to pass
// messages on.
WNDPROC g_progressProc = nullptr;

LRESULT RecordingProgressProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // PBM_SETPOS carries the new position in wParam, so the list holds positions in the order they
    // were set.
    if (msg == PBM_SETPOS)
        Positions().push_back(int(wParam));
    // Recorded messages go on too, so the control still moves and paints as usual.
    return CallWindowProcW(g_progressProc, h, msg, wParam, lParam);
}

class SaveProgress : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The plan's forms are created by CLSID_TestForm, so that class must be registered before
        // any save.
        RegisterFakes();
        Positions().clear();
        // Process ID and test name keep parallel runs and sibling tests out of each other's files.
        dir = std::filesystem::temp_directory_path() /
              ("kvprogress-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        InitCommonControls();
        main = CreateWindowExW(0, u"STATIC", u"Korvelt", WS_POPUP | WS_VISIBLE, 0, 0, 400, 240, nullptr, nullptr,
                               nullptr, nullptr);
        ASSERT_TRUE(main);
    }
    void TearDown() override
    {
        // The GUI root is released before the window manager it was bound to is reset.
        gui = nullptr;
        kv::win::ResetWindowManager();
        std::filesystem::remove_all(dir);
    }

    // The framework's root bound to the main window; the progress control recorded.
    void BindRoot()
    {
        ASSERT_EQ(CoCreateInstance(CLSID_QMGUI, nullptr, CLSCTX_ALL, IGUI::iid, gui.PutVoid()), S_OK)
            << kv::LastActivationError();
        ASSERT_EQ(gui->SetMainWindow(main), S_OK);
        // The lookup comes after SetMainWindow because the status bar is sought as a child of the
        // main window, and the progress control as a child of that bar.
        HWND status = FindWindowExW(main, nullptr, STATUSCLASSNAMEW, nullptr);
        progress = FindWindowExW(status, nullptr, PROGRESS_CLASSW, nullptr);
        ASSERT_TRUE(progress);
        g_progressProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(progress, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordingProgressProc)));
    }

    HRESULT SavePlanOfFourForms()
    {
        kv::ComPtr<IQMDocument> d;
        EXPECT_EQ(kv::CreateByProgId(u"Stavel4.Document", IQMDocument::iid, d.PutVoid()), S_OK);
        kv::ComPtr<IFormManager> fm;
        d->GetFormManager(&fm);
        for (int i = 0; i < 4; ++i) {
            INSERT_FORM_STRUCT s{};
            s.iFlags = IFS_CREATE | IFS_INSERT | IFS_INIT;
            s.clsid = CLSID_TestForm;
            s.pwcFormTypeName = u"План работ";
            EXPECT_EQ(fm->InsertForm(&s), S_OK);
        }
        kv::ComPtr<IStorage> root;
        std::u16string path = kv::FromUtf8((dir / "plan.kvt").string());
        EXPECT_EQ(StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root), S_OK);
        // FALSE tells the document that this storage is not the one it was loaded from.
        return d.As<IPersistStorage>()->Save(root, FALSE);
    }

    std::filesystem::path dir;
    HWND main = nullptr;
    HWND progress = nullptr;
    kv::ComPtr<IGUI> gui;
};

TEST_F(SaveProgress, WithoutTheStatusBarClassTheSaveShowsNothing)
{
    // A registry of this test's own, without the status bar class.
    const char* build = std::getenv("KORVELT_REGISTRY");
    ASSERT_TRUE(build);
    // The class key is deleted from a copy, so the registry file shared by other tests stays
    // whole.
    std::filesystem::copy_file(build, dir / "registry.txt");
    kv::RegistrySetFile((dir / "registry.txt").string());
    ASSERT_EQ(kv::RegistryReload(), S_OK);
    RegDeleteTreeW(HKEY_CLASSES_ROOT, u"CLSID\\{E37F8CC5-2BAE-40D5-A6B8-A883114CA53F}");
    EXPECT_EQ(SavePlanOfFourForms(), S_OK);
    EXPECT_TRUE(Positions().empty());
    // Later tests in this process need the shared registry back.
    kv::RegistrySetFile(build);
    ASSERT_EQ(kv::RegistryReload(), S_OK);
}

TEST_F(SaveProgress, FourFormsStepTheControlByAQuarter)
{
    BindRoot();
    ASSERT_EQ(SavePlanOfFourForms(), S_OK);
    // Four forms make each one worth 100 / 4 = 25, reported after each form up to 100.
    EXPECT_EQ(Positions(), (std::vector<int>{25, 50, 75, 100}));
    EXPECT_FALSE(IsWindowVisible(progress));
}

}  // namespace
}  // namespace doc::test
