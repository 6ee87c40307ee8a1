// The templates dialog of the report module.
#include "ReportDialogFixture.h"

#include "ReportDefinition.h"

namespace reports::test {

namespace {

using D = CReportDialog;

// A report source that cannot serve any form with filters.
class CNoFilterSource : public kv::ComImpl<CNoFilterSource, IReportSource> {
public:
    HRESULT SetForm(IForm*, int) noexcept override { return S_OK; }
    // Succeeds but hands back a null list, so the module has to look at the list and not only at
    // the result.
    HRESULT GetFilters(BOOL, ReportFilterList** list) noexcept override { return *list = nullptr, S_OK; }
    HRESULT CreateFilter(BOOL, ReportFilterList**, int*) noexcept override { return E_NOTIMPL; }
    HRESULT EditFilter(BOOL, ReportFilterList**, int*) noexcept override { return E_NOTIMPL; }

protected:
    ~CNoFilterSource() override = default;
};

}  // namespace

TEST_F(ReportDialogs, ASourceWithoutFiltersOpensNothing)
{
    kv::ComPtr<IUnknown> factory;
    ASSERT_EQ(kv::ClassObjectOf<CNoFilterSource>(IClassFactory::iid, factory.PutVoid()), S_OK);
    DWORD cookie = 0;
    // From here on, creating the host's report source by its class id yields this one, which is
    // how it reaches the module without being passed in.
    ASSERT_EQ(CoRegisterClassObject(CLSID_ReportSource, factory.Get(), CLSCTX_ALL, 0, &cookie), S_OK);
    bool shown = false;
    // The action should not run at all; if the dialog does open, it records that and closes it, so
    // the test fails instead of hanging.
    EXPECT_EQ(Run([&](HWND d) {
                  shown = true;
                  EndDialog(d, IDCANCEL);
              }),
              S_FALSE);
    // Revoked at once, because the registration holds for the process and would take the place of
    // the real source in later tests.
    CoRevokeClassObject(cookie);
    EXPECT_FALSE(shown);
    EXPECT_TRUE(module->Printers().empty());
    EXPECT_EQ(module->InterfaceSupportsErrorInfo(_IKVTReport::iid), S_FALSE);
}

TEST_F(ReportDialogs, TenThousandTemplatesOpenSorted)
{
    std::vector<CReportTemplate>& list = module->Templates();
    list.resize(10000);
    for (size_t i = 0; i < list.size(); ++i)
        list[i].Name = std::to_string((i * 7919) % 10000 + 100000);
    Run([&](HWND d) {
        const auto names = ListTexts(GetDlgItem(d, D::IDC_TEMPLATES));
        ASSERT_EQ(names.size(), 10000u);
        EXPECT_EQ(names.front(), u"100000");
        EXPECT_EQ(names.back(), u"109999");
        SendMessageW(d, WM_COMMAND, IDCANCEL, 0);
    });
}

TEST_F(ReportDialogs, TheBuiltInTemplatesAndTheOutputsThereAre)
{
    // One row for each mix of outputs. Printing is preferred when both are there, and with neither
    // nothing is checked and the create button is off.
    const struct {
        bool print, excel;
        UINT printChecked, excelChecked;
        bool printOn, excelOn, createOn;
    } cases[] = {
        {true, false, BST_CHECKED, BST_UNCHECKED, true, false, true},
        {false, true, BST_UNCHECKED, BST_CHECKED, false, true, true},
        {true, true, BST_CHECKED, BST_UNCHECKED, true, true, true},
        {false, false, BST_UNCHECKED, BST_UNCHECKED, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.print) + std::to_string(c.excel));
        canPrint = c.print;
        excel = c.excel;
        // A new module is made after the flags are set, so that it finds out about its outputs
        // afresh in each case.
        NewModule();
        EXPECT_EQ(Run([&](HWND d) {
                      EXPECT_EQ(IsDlgButtonChecked(d, D::IDC_TO_PRINT), c.printChecked);
                      EXPECT_EQ(IsDlgButtonChecked(d, D::IDC_TO_EXCEL), c.excelChecked);
                      EXPECT_EQ(IsWindowEnabled(GetDlgItem(d, D::IDC_TO_PRINT)) != 0, c.printOn);
                      EXPECT_EQ(IsWindowEnabled(GetDlgItem(d, D::IDC_TO_EXCEL)) != 0, c.excelOn);
                      EXPECT_EQ(IsWindowEnabled(GetDlgItem(d, IDOK)) != 0, c.createOn);
                      const auto names = ListTexts(GetDlgItem(d, D::IDC_TEMPLATES));
                      EXPECT_EQ(names.size(), 9u);
                      std::vector<std::string> ansi;
                      // The order is checked on the ANSI bytes, the form in which the templates
                      // store their names, and not on the UTF-16 texts of the list.
                      for (const auto& n : names)
                          ansi.push_back(kv::ToAnsi(n));
                      EXPECT_TRUE(std::is_sorted(ansi.begin(), ansi.end()));
                      // The reference picture shows the dialog with printing only, so just that
                      // case is compared; up to 20 differing pixels are allowed.
                      if (c.print && !c.excel) {
                          EXPECT_LE(Picture(d, "templates_dialog.png"), 20);
                      }
                      if (!c.createOn) {
                          // A double click makes no report where the button could not.
                          SendMessageW(d, WM_COMMAND, MAKEWPARAM(D::IDC_TEMPLATES, LBN_DBLCLK),
                                       LPARAM(GetDlgItem(d, D::IDC_TEMPLATES)));
                          EXPECT_EQ(exports, 0);
                      }
                      SendMessageW(d, WM_COMMAND, IDCANCEL, 0);
                  }),
                  S_OK);
    }
}

TEST_F(ReportDialogs, ANewTemplateStartsWithTheProjectsDatesAndIsSelectedAfterOK)
{
    SYSTEMTIME start{}, finish{};
    std::u16string selected;
    // Takes the place of the template editor: it notes the dates the new template arrives with,
    // then fills in a name and a column and answers OK, so no second dialog opens.
    module->Outputs().editTemplate = [&](CReportTemplate& t, IForm*, IReportSource*, HWND) {
        start = t.PeriodStart;
        finish = t.PeriodEnd;
        t.Name = kv::ToAnsi(u"Б новый");
        t.Columns.push_back({102, kv::ToAnsi(u"Наименование")});
        return INT_PTR(IDOK);
    };
    Run([&](HWND d) {
        SendMessageW(d, WM_COMMAND, D::IDC_NEW, 0);
        HWND list = GetDlgItem(d, D::IDC_TEMPLATES);
        const LRESULT at = SendMessageW(list, LB_GETCURSEL, 0, 0);
        ASSERT_GE(at, 0);
        // The text is read at the selected position, since sorting may put the new name anywhere
        // in the list.
        selected = ListTexts(list)[size_t(at)];
        SendMessageW(d, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(selected, u"Б новый");
    const SYSTEMTIME projectStart = plan.FormDate(u"StartDate"), projectFinish = plan.FormDate(u"FinishDate");
    // SYSTEMTIME is eight 16-bit fields without padding, so comparing the bytes compares each
    // field, down to the milliseconds.
    EXPECT_EQ(std::memcmp(&start, &projectStart, sizeof start), 0);
    EXPECT_EQ(std::memcmp(&finish, &projectFinish, sizeof finish), 0);
    // The nine built-in templates and the new one.
    EXPECT_EQ(module->Templates().size(), 10u);

    // Written back when the module goes, read by the next one.
    NewModule();
    EXPECT_EQ(module->Templates().size(), 10u);
}

TEST_F(ReportDialogs, DeletingTheOnlyTemplateLeavesNoSelection)
{
    module->Templates().resize(1);
    // The answer is queued beforehand, because the question comes up while the delete command
    // below is still being handled.
    kv::win::QueueMessageBoxAnswer(IDYES);
    Run([&](HWND d) {
        SendMessageW(d, WM_COMMAND, D::IDC_DELETE, 0);
        EXPECT_EQ(SendMessageW(GetDlgItem(d, D::IDC_TEMPLATES), LB_GETCURSEL, 0, 0), LB_ERR);
        // With nothing selected, deleting and editing have nothing to work on, so both buttons
        // must be off.
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, D::IDC_DELETE)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, D::IDC_EDIT)));
        SendMessageW(d, WM_COMMAND, IDCANCEL, 0);
    });
    ASSERT_FALSE(kv::win::MessageBoxLog().empty());
    // The 27 characters are the fixed start of the question; what follows them is not compared.
    EXPECT_EQ(kv::win::MessageBoxLog().front().text.substr(0, 27), u"Действительно удалить отчет");
    EXPECT_TRUE(module->Templates().empty());
}

TEST_F(ReportDialogs, WholeProjectReportsCoverTheProjectAndTwoPrintsUseTwoObjects)
{
    CReportTemplate t;
    t.Name = "A";
    t.RowKind = RK_JOBS;
    t.WholeProject = 1;
    // The template's own dates lie far from the plan, so the checks below can hold only if
    // WholeProject replaces them with the project's.
    t.PeriodStart = recalctest::Date(2000, 1, 1);
    t.PeriodEnd = recalctest::Date(2000, 2, 1);
    t.Columns.push_back({102, kv::ToAnsi(u"Наименование")});
    module->Templates() = {t};
    Run([&](HWND d) {
        SendMessageW(d, WM_COMMAND, IDOK, 0);
        SendMessageW(d, WM_COMMAND, IDOK, 0);
        // The dialog stays open after each report and must take commands again, which is what lets
        // two reports come from one session.
        EXPECT_TRUE(IsWindowEnabled(d));
        SendMessageW(d, WM_COMMAND, IDCANCEL, 0);
    });
    const SYSTEMTIME projectStart = plan.FormDate(u"StartDate"), projectFinish = plan.FormDate(u"FinishDate");
    EXPECT_EQ(std::memcmp(&module->Report().m_template.PeriodStart, &projectStart, sizeof projectStart), 0);
    EXPECT_EQ(std::memcmp(&module->Report().m_template.PeriodEnd, &projectFinish, sizeof projectFinish), 0);
    // Two prints leave three objects: each print uses up one, and the third was made but never
    // printed.
    ASSERT_EQ(printers.size(), 3u);
    EXPECT_EQ(printers[0]->prints, 1);
    EXPECT_EQ(printers[1]->prints, 1);
    EXPECT_EQ(printers[2]->prints, 0);
    EXPECT_TRUE(module->Printers().empty());  // released when the dialog closed
}

// The plan has no materials, so the build yields no rows. The user gets a message, and the dialog
// returns to its usual state.
TEST_F(ReportDialogs, AReportWithoutRowsSaysSoAndTheDialogStaysUsable)
{
    CReportTemplate t;
    t.Name = "M";
    t.RowKind = RK_MATERIALS;
    t.Columns.push_back({1, kv::ToAnsi(u"Наименование")});
    module->Templates() = {t};
    Run([&](HWND d) {
        SendMessageW(d, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(IsWindowEnabled(d));
        // The output choice is visible again and the progress bar hidden, so the controls swapped
        // for the build are back in place after a failure too.
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, D::IDC_TO_PRINT)));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, D::IDC_PROGRESS)));
        SendMessageW(d, WM_COMMAND, IDCANCEL, 0);
    });
    // The log is checked for entries first, since back() on an empty one is undefined.
    ASSERT_FALSE(kv::win::MessageBoxLog().empty());
    EXPECT_EQ(kv::win::MessageBoxLog().back().text, u"Данные для включения в отчет отсутствуют.");
}

}  // namespace reports::test
