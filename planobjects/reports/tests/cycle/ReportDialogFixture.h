// The report module's dialogs over a plan of the real objects: the module
// made directly with its outputs played by the test (print objects that
// count their prints, Excel there or not), the host's report source, a test
// view, and the template file in a folder of the test's own.
#pragma once

#include "PlanFixture.h"

#include "ReportModule.h"
#include "gui/tests/support/PngCompare.h"

#include "common/testing/FormViewStub.h"
#include "idl/Host.h"

#include <kvcom/module.h>
#include <kvcom/object.h>
#include <kvcom/registry.h>
#include <kvcom/text.h>
#include <kvgdi/gdi.h>
#include <kvwin/commctrl.h>
#include <kvwin/user.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace reports::test {

// Needs nothing beyond the stub: these tests require a view to hand to CreateReport but do not
// look at its cells.
class CDialogTestView : public common::testing::FormViewStub<CDialogTestView> {
protected:
    ~CDialogTestView() override = default;
};

// Stands in for a print object: it prints nothing, counts the requests, and reports zero paper
// size and margins as success.
class CCountingPrinter : public kv::ComImpl<CCountingPrinter, _IKVTPrintReports> {
public:
    bool canPrint = true;
    int prints = 0;
    HRESULT PrintReport() noexcept override { return ++prints, S_OK; }
    HRESULT GetPaperSize(int* x, int* y) noexcept override { return *x = *y = 0, S_OK; }
    HRESULT GetUserMargins(RECT* r) noexcept override { return *r = RECT{}, S_OK; }
    // The answer comes from a flag that makePrinter copies from the fixture when the object is
    // made, so a later change of the fixture's flag does not reach it.
    HRESULT CanPrint() noexcept override { return canPrint ? S_OK : E_FAIL; }

protected:
    ~CCountingPrinter() override = default;
};

// Gives each test a private registry file and template folder, a plan with one job, a view and a
// module. A test sets the flags for its outputs, starts the dialog through Run and reads the
// results from the module and the printers.
class ReportDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        // The windows, dialog actions and message boxes are state of the process, so both resets
        // clear what an earlier test may have left.
        kv::win::ResetWindowManager();
        kv::win::ResetUser();
        kv::win::SetMessageBoxEcho(false);
        KvGdiInstall();
        const char* build = std::getenv("KORVELT_REGISTRY");
        ASSERT_TRUE(build);
        m_build = build;
        // The process id in the name keeps test processes that run at the same time out of each
        // other's folders.
        m_root = fs::path(::testing::TempDir()) / ("kv-report-dialogs-" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        fs::create_directories(m_root / "templates");
        // The tests write settings, so they work on a copy and the registry file of the build
        // stays as it was.
        fs::copy_file(m_build, m_root / "registry.txt");
        kv::RegistrySetFile((m_root / "registry.txt").string());
        ASSERT_EQ(kv::RegistryReload(), S_OK);
        kv::ComPtr<IAppRegistry> settings;
        ASSERT_EQ(CoCreateInstance(CLSID_QMAppRegistry, nullptr, CLSCTX_INPROC_SERVER, IID_IAppRegistry,
                                   settings.PutVoid()),
                  S_OK);
        // Points the template folder into the test's own directory. It has to be set before
        // NewModule, as the module reads its templates from there.
        ASSERT_EQ(settings->WriteString(u"MainWindow", u"ShablonPatch",
                                        kv::FromUtf8((m_root / "templates").string()).c_str()),
                  S_OK);
        ASSERT_EQ(plan.Create(), "");
        plan.SetProjectStart(recalctest::Date(2024, 1, 8, 8));
        plan.AddJob(u"Кладка", u"3");
        plan.Commit();
        view = MakeView();
        NewModule();
    }
    void TearDown() override
    {
        // The module goes first because it writes its templates back as it goes, which needs the
        // test's registry and folder still in place.
        module = nullptr;
        view = nullptr;
        plan = {};
        // The registry is turned back to the build's file before the folder with the copy is
        // deleted.
        kv::RegistrySetFile(m_build);
        kv::RegistryReload();
        std::filesystem::remove_all(m_root);
        kv::win::ResetUser();
        kv::win::ResetWindowManager();
    }
    static kv::ComPtr<CDialogTestView> MakeView()
    {
        CDialogTestView* v = nullptr;
        kv::CreateObject(&v);
        kv::ComPtr<CDialogTestView> made;
        // CreateObject hands over a reference; Attach takes it as it is, where an assignment would
        // add a second one and leak the view.
        made.Attach(v);
        return made;
    }
    void NewModule()
    {
        // Releases the old module before the new one is made, so that the templates it saves are
        // there for the new one to read.
        module = nullptr;
        CReportModule* m = nullptr;
        ASSERT_EQ(kv::CreateObject(&m), S_OK);
        module.Attach(m);
        SReportOutputs& o = module->Outputs();
        // The outputs capture the fixture and read its flags when they are called, so a test may
        // set canPrint and excel at any time before the module asks.
        o.makePrinter = [this](CGenerateReport&) {
            CCountingPrinter* p = nullptr;
            kv::CreateObject(&p);
            p->canPrint = canPrint;
            kv::ComPtr<CCountingPrinter> made;
            made.Attach(p);
            // The fixture keeps its own reference, so the print counts can still be read after the
            // module has released its printers.
            printers.push_back(made);
            return kv::ComPtr<_IKVTPrintReports>(made.Get());
        };
        o.testExcel = [this] { return excel ? 0 : -1; };
        o.exportExcel = [this](CGenerateReport&) { return ++exports, 0; };
    }
    // Runs CreateReport with `action` inside the templates dialog.
    HRESULT Run(std::function<void(HWND)> action)
    {
        // The action is registered first because CreateReport returns only once the dialog has
        // closed. The action therefore has to close the dialog itself, usually with IDCANCEL.
        kv::win::OnDialog(u"Создание отчета", std::move(action));
        return module->CreateReport(plan.form.Get(), view.Get());
    }
    static std::vector<std::u16string> ListTexts(HWND list)
    {
        std::vector<std::u16string> texts;
        const LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i) {
            // LB_GETTEXT takes no buffer size, so the texts in the list have to stay under 256
            // characters, the ending zero included.
            char16_t text[256]{};
            SendMessageW(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
            texts.emplace_back(text);
        }
        return texts;
    }
    // Draws the window to a PNG and returns the number of pixels that differ from the picture of
    // the same name kept with the tests.
    static long Picture(HWND window, const char* name)
    {
        const std::string rendered = gui::test::OutputPath(name);
        if (!KvRenderWindowToPng(window, rendered.c_str()))
            return -1;
        return gui::test::DifferingPixels(rendered,
                                          std::string(KV_SOURCE_DIR) + "/planobjects/reports/tests/render/" + name);
    }

    recalctest::CPlan plan;
    kv::ComPtr<CDialogTestView> view;
    kv::ComPtr<CReportModule> module;
    std::vector<kv::ComPtr<CCountingPrinter>> printers;
    bool canPrint = true;
    bool excel = false;
    int exports = 0;

private:
    std::string m_build;
    std::filesystem::path m_root;
};

}  // namespace reports::test
