/*
 * Runs the import and export module as its host would: created by ProgID and called with a bag of
 * outer objects that holds the plan's form and a job view. Dialogs are answered by handlers
 * registered by caption and by queued file and message box answers, which have to be in place
 * before the module method is called. The tests then compare return codes, the logs of shown
 * messages and file dialogs, and the bytes on disk. Several also count the files in the scratch
 * folder to show that no temporary file stays behind.
 */
#include "TestFiles.h"
#include "TestJobView.h"

#include "PlanFixture.h"
#include "exchange/ImportExportModule.h"
#include "common/StringConverter.h"
#include "recalc/CellAccess.h"

#include <gtest/gtest.h>

#include <kvcom/module.h>
#include <kvcom/text.h>
#include <kvwin/commctrl.h>
#include <kvwin/user.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace osgard::test {

namespace {

using Method = HRESULT (_IKvtImportExport::*)(IDispatch*);
// Member pointers with one shared signature, so a test can hold each of these methods to the same
// expectation in a loop.
const Method kMethods[] = {&_IKvtImportExport::ImportVso,         &_IKvtImportExport::ImportRavix,
                           &_IKvtImportExport::ExportProject,     &_IKvtImportExport::ExportRavix,
                           &_IKvtImportExport::ImportRavixExec,   &_IKvtImportExport::ImportRavixRes,
                           &_IKvtImportExport::SavePerformerInfo, &_IKvtImportExport::LoadPerformerInfo,
                           &_IKvtImportExport::ExportCSV};

// A plan with three jobs, the module made through the registry, and outer
// objects holding the plan's form and a job view with three columns.
class ModuleRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        kv::win::ResetWindowManager();
        kv::win::SetMessageBoxEcho(false);
        ASSERT_EQ(plan.Create(), "");
        // The tab in this name is there for the CSV cases: it has to turn into a space in one of
        // them and survive in the others.
        auto a = plan.AddJob(u"Земляные\tработы", u"");
        auto b = plan.AddJob(u"Стены", u"");
        // Nested under the second job, hence the number 2.1; the export is expected to write it as
        // a row like the top-level jobs.
        auto c = plan.AddJob(u"Кладка", u"", b.As<ILine>().Get());
        PutCellText(a.As<ILine>().Get(), u"Number", u"1");
        PutCellText(b.As<ILine>().Get(), u"Number", u"2");
        PutCellText(c.As<ILine>().Get(), u"Number", u"2.1");
        plan.Commit();
        ASSERT_EQ(kv::CreateByProgId(u"KVT.PlanObj.ImportExportModule", _IKvtImportExport::iid, module.PutVoid()),
                  S_OK)
            << kv::LastActivationError();
        ASSERT_EQ(kv::CreateObject(view.GetAddressOf()), S_OK);
        // Column 102 has both a name and a separate title, and the two exports differ in which
        // they print: taking over all columns writes "Наименование", going through a table writes
        // "Name". The columns with an empty title appear under their name either way.
        view->columns = {{100, u"Номер", u""}, {102, u"Name", u"Наименование"}, {103, u"Объем", u""}};
        // Lists the volume before the name and leaves out the number, so the order and choice of a
        // table can be told from those of the view.
        view->tables = {{u"Основная", {103, 102}}};
        ASSERT_EQ(CoCreateInstance(CLSID_OuterObjects, nullptr, CLSCTX_ALL, IOuterObjects::iid, outer.PutVoid()),
                  S_OK);
        // The module finds its objects by these names; tests below leave one or the other out to
        // see what happens.
        outer->Add(u"Form", plan.form.As<IDispatch>().Get());
        outer->Add(u"View", view.As<IDispatch>().Get());
        ASSERT_FALSE(folder.empty());
    }
    // Drops the module and the holders of the form and view before the plan they refer to, then
    // clears windows for the next test.
    void TearDown() override
    {
        module = nullptr;
        outer = nullptr;
        view = nullptr;
        plan = {};
        kv::win::ResetWindowManager();
    }

    // Overwrites the version stored in the form's "KVTVER" property. The ASSERT ends only this
    // helper, so a missing property is reported while the test goes on.
    void SetVersion(int version)
    {
        kv::ComPtr<_IData> data;
        ASSERT_TRUE(GetFormPropertyData(plan.form.Get(), u"KVTVER", data.GetAddressOf()));
        data->put_Int(version);
    }

    recalctest::CPlan plan;
    kv::ComPtr<_IKvtImportExport> module;
    kv::ComPtr<CTestJobView> view;
    kv::ComPtr<IOuterObjects> outer;
    ScratchFolder scratch;
    const std::string& folder = scratch.Path();
};

}  // namespace

TEST(ImportExportModule, RegistersItsProgIdOnlyWithoutAVersion)
{
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"KVT.PlanObj.ImportExportModule", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_QMPlanProjectImportExportModule);
    EXPECT_NE(CLSIDFromProgID(u"KVT.PlanObj.ImportExportModule.1", &clsid), S_OK);
}

TEST_F(ModuleRun, OlderPlanFormsAreLeftAlone)
{
    // Success is returned for these versions although nothing is done, so the return code alone
    // proves little. The empty message and file dialog logs at the end show that the methods
    // stopped before reaching the user.
    for (int version : {2, 0}) {
        SetVersion(version);
        for (Method m : kMethods)
            EXPECT_EQ((module.Get()->*m)(outer.As<IDispatch>().Get()), S_OK);
    }
    // Without a form every method does nothing too.
    kv::ComPtr<IOuterObjects> empty;
    ASSERT_EQ(CoCreateInstance(CLSID_OuterObjects, nullptr, CLSCTX_ALL, IOuterObjects::iid, empty.PutVoid()), S_OK);
    for (Method m : kMethods)
        EXPECT_EQ((module.Get()->*m)(empty.As<IDispatch>().Get()), S_OK);
    EXPECT_TRUE(kv::win::MessageBoxLog().empty());
    EXPECT_TRUE(kv::win::FileDialogLog().empty());
}

TEST_F(ModuleRun, WorkOrdersOpenTheirDialogs)
{
    std::vector<std::u16string> seen;
    // The caption is captured by value, as the loop variable changes before the handlers run,
    // while `seen` is shared by both. Its order shows that each method opened its own dialog.
    for (const char16_t* caption : {u"Создание нарядов", u"Загрузка нарядов"})
        kv::win::OnDialog(caption, [&seen, caption](HWND dialog) {
            seen.push_back(caption);
            kv::win::PressButton(dialog, IDCANCEL);
        });
    EXPECT_EQ(module->SavePerformerInfo(outer.As<IDispatch>().Get()), S_OK);
    EXPECT_EQ(module->LoadPerformerInfo(outer.As<IDispatch>().Get()), S_OK);
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"Создание нарядов", u"Загрузка нарядов"}));
    EXPECT_TRUE(kv::win::MessageBoxLog().empty());
}

TEST_F(ModuleRun, CsvExportWritesTheMappedColumns)
{
    // Each `choose` works on the open wizard, and the loop below presses OK after it, so a case
    // states only its own settings and the expected file.
    struct Case {
        const char* name;
        std::function<void(HWND)> choose;
        std::u16string expected;
    };
    const Case cases[] = {
        {"all columns, tab separator, tabs in values become spaces",
         [](HWND d) {
             // Button 229 takes over the view's columns in their order; the choices after it deal
             // with separators.
             kv::win::PressButton(d, 229);
             SendDlgItemMessageW(d, 572, CB_SETCURSEL, 3, 0);
             // Together with the choice in 573 this replaces the tab inside "Земляные\tработы" by
             // a space, which keeps the row at three fields when tab is the separator.
             kv::win::SetCheck(d, 569, true);
             SendDlgItemMessageW(d, 573, CB_SETCURSEL, 3, 0);
         },
         u"Номер\tНаименование\tОбъем\r\n1\tЗемляные работы\t1.00\r\n2\tСтены\t0.00\r\n2.1\tКладка\t1.00\r\n"},
        {"a typed separator counts by its first character",
         [](HWND d) {
             kv::win::PressButton(d, 229);
             // Typed text may be longer than one character: of ";;" a single ";" ends up between
             // the fields.
             kv::win::SetField(d, 572, u";;");
             // Unchecking 568 removes the header row, so the expected text starts with the first
             // job.
             kv::win::SetCheck(d, 568, false);
         },
         u"1;Земляные\tработы;1.00\r\n2;Стены;0.00\r\n2.1;Кладка;1.00\r\n"},
        {"a table of the view gives its columns in its order",
         [](HWND d) {
             // Registered before the button is pressed, because pressing 231 opens this second
             // dialog at once and waits for its answer.
             kv::win::OnDialog(u"Выбор таблицы", [](HWND t) { kv::win::PressButton(t, IDOK); });
             kv::win::PressButton(d, 231);
         },
         u"Объем,Name\r\n1.00,Земляные\tработы\r\n0.00,Стены\r\n1.00,Кладка\r\n"},
        {"rows moved and removed",
         [](HWND d) {
             kv::win::PressButton(d, 229);
             LVITEMW state{};
             state.state = state.stateMask = LVIS_SELECTED;
             // Index 2 is the third row, the volume. Moving it up turns number, name, volume into
             // number, volume, name. The selection moves along with the row, so the removal takes
             // out the volume and leaves number and name.
             SendDlgItemMessageW(d, 273, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&state));
             kv::win::PressButton(d, 234);  // Объем moves above Наименование
             kv::win::PressButton(d, 233);  // and goes
         },
         u"Номер,Наименование\r\n1,Земляные\tработы\r\n2,Стены\r\n2.1,Кладка\r\n"},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the logs between cases; the check for exactly one file dialog below would
        // otherwise count the earlier runs as well.
        kv::win::ResetUser();
        kv::win::SetMessageBoxEcho(false);
        // A new file name for each case means that no overwrite prompt comes up and needs an
        // answer.
        const std::string path = folder + "/план " + std::to_string(++run) + ".csv";
        kv::win::QueueFileDialogAnswer(kv::FromUtf8(path));
        kv::win::OnDialog(u"Мастер экспорта в CSV", [&](HWND d) {
            c.choose(d);
            kv::win::PressButton(d, IDOK);
        });
        ASSERT_EQ(module->ExportCSV(outer.As<IDispatch>().Get()), S_OK);
        common::CStringConverter convert;
        // The expected text is converted with the program's own CStringConverter, so the
        // comparison is of the narrow bytes in the file, line ends included.
        EXPECT_EQ(ReadAll(path), convert.ToNarrow(c.expected.c_str()));
        ASSERT_FALSE(kv::win::MessageBoxLog().empty());
        // Looks at the last message, as the completion notice comes at the end of the run.
        EXPECT_EQ(kv::win::MessageBoxLog().back().text, u"Экспорт в CSV завершен");
        ASSERT_EQ(kv::win::FileDialogLog().size(), 1u);
        EXPECT_EQ(kv::win::FileDialogLog()[0].filter, u"Файлы CSV (*.csv)|*.csv|");
    }
}

TEST_F(ModuleRun, CancelledCsvExportKeepsTheOldFile)
{
    const std::string path = folder + "/plan.csv";
    std::ofstream(path) << "old";
    kv::win::QueueFileDialogAnswer(kv::FromUtf8(path));
    kv::win::QueueMessageBoxAnswer(IDYES);  // replace it
    // The user has already agreed to the replacement when the wizard opens, so cancelling here
    // shows that the old file is not touched before the export is confirmed.
    kv::win::OnDialog(u"Мастер экспорта в CSV", [](HWND d) {
        kv::win::PressButton(d, 229);
        kv::win::PressButton(d, IDCANCEL);
    });
    EXPECT_EQ(module->ExportCSV(outer.As<IDispatch>().Get()), S_OK);
    EXPECT_EQ(ReadAll(path), "old");
    ASSERT_EQ(kv::win::MessageBoxLog().size(), 1u) << "only the overwrite prompt";
    EXPECT_EQ(kv::win::MessageBoxLog()[0].text, u"plan.csv уже существует.\nЗаменить его?");

    // No at the overwrite prompt, then the next choice is a new file.
    kv::win::ResetUser();
    kv::win::SetMessageBoxEcho(false);
    // Two choices are queued because No sends the user back to the file dialog, which then takes
    // the second one.
    kv::win::QueueFileDialogAnswer(kv::FromUtf8(path));
    kv::win::QueueFileDialogAnswer(kv::FromUtf8(folder + "/new.csv"));
    kv::win::QueueMessageBoxAnswer(IDNO);
    kv::win::OnDialog(u"Мастер экспорта в CSV", [](HWND d) { kv::win::PressButton(d, IDOK); });
    EXPECT_EQ(module->ExportCSV(outer.As<IDispatch>().Get()), S_OK);
    EXPECT_EQ(ReadAll(path), "old");
    // No columns were taken over in the wizard, so the rows are empty: one for the header and one
    // for each of the three jobs.
    EXPECT_EQ(ReadAll(folder + "/new.csv"), "\r\n\r\n\r\n\r\n");
    std::filesystem::remove(folder + "/new.csv");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);

    // Cancel in the save dialog: nothing asked further.
    EXPECT_EQ(module->ExportCSV(outer.As<IDispatch>().Get()), S_OK);
    EXPECT_EQ(ReadAll(path), "old");
}

TEST_F(ModuleRun, CsvExportIntoAMissingFolderIsRefused)
{
    kv::win::QueueFileDialogAnswer(kv::FromUtf8(folder + "/none/plan.csv"));
    // The failure is both shown to the user and returned as an error, and the missing folder is
    // not created along the way.
    EXPECT_EQ(module->ExportCSV(outer.As<IDispatch>().Get()), DISP_E_EXCEPTION);
    ASSERT_EQ(kv::win::MessageBoxLog().size(), 1u);
    EXPECT_EQ(kv::win::MessageBoxLog()[0].text, kErrFileAccess);
    EXPECT_FALSE(std::filesystem::exists(folder + "/none"));
}

TEST_F(ModuleRun, CsvExportWithoutAViewIsRefused)
{
    kv::ComPtr<IOuterObjects> formOnly;
    ASSERT_EQ(CoCreateInstance(CLSID_OuterObjects, nullptr, CLSCTX_ALL, IOuterObjects::iid, formOnly.PutVoid()),
              S_OK);
    formOnly->Add(u"Form", plan.form.As<IDispatch>().Get());
    // A missing view is an error, unlike a missing form, for which the methods quietly return
    // S_OK.
    EXPECT_EQ(module->ExportCSV(formOnly.As<IDispatch>().Get()), E_FAIL);
}

TEST_F(ModuleRun, WithoutTheJobViewTheFileHoldsEmptyLines)
{
    // The title alone makes the view pass for something other than the job view; its columns and
    // tables are still those of the fixture.
    view->title = u"Сетевой график";
    const std::string path = folder + "/plan.csv";
    kv::win::QueueFileDialogAnswer(kv::FromUtf8(path));
    kv::win::OnDialog(u"Мастер экспорта в CSV", [](HWND d) {
        kv::win::PressButton(d, 229);  // does nothing without the view
        kv::win::PressButton(d, IDOK);
    });
    EXPECT_EQ(module->ExportCSV(outer.As<IDispatch>().Get()), S_OK);
    // One line fewer than the four written when the job view is there but no columns were chosen.
    EXPECT_EQ(ReadAll(path), "\r\n\r\n\r\n");
}

TEST_F(ModuleRun, ProjectExportAsksForAnXmlFileAndReplacesItOnlyWhenSaved)
{
    const std::string path = folder + "/plan.xml";
    std::ofstream(path) << "old";
    // An empty answer means Cancel in the file dialog.
    kv::win::QueueFileDialogAnswer(std::nullopt);
    EXPECT_EQ(module->ExportProject(outer.As<IDispatch>().Get()), S_OK);
    EXPECT_EQ(ReadAll(path), "old") << "Cancel writes nothing";
    ASSERT_EQ(kv::win::FileDialogLog().size(), 1u);
    EXPECT_EQ(kv::win::FileDialogLog()[0].filter, u"Файлы MSProject XML(*.xml)|*.xml|");

    kv::win::QueueFileDialogAnswer(kv::FromUtf8(path));
    kv::win::QueueMessageBoxAnswer(IDYES);  // replace it
    EXPECT_EQ(module->ExportProject(outer.As<IDispatch>().Get()), S_OK);
    // The nested job's name is enough to show that the old contents were replaced by a project
    // with the plan's jobs at more than the top level.
    EXPECT_NE(ReadAll(path).find("<Name>Кладка</Name>"), std::string::npos);
    ASSERT_FALSE(kv::win::MessageBoxLog().empty());
    EXPECT_EQ(kv::win::MessageBoxLog().back().text, u"Экспорт в MSProject завершен");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

}  // namespace osgard::test
