// Returned work orders: written from the plan, filled in by an independent
// writer (openpyxl), listed, read and loaded back into the plan's jobs.
#include "WorkOrderPlan.h"
#include "exchange/WorkOrderLoad.h"
#include "exchange/WorkOrderWriter.h"

#include "common/testing/CommandOutput.h"

#include <filesystem>
#include <fstream>

namespace osgard::test {

namespace {

namespace fs = std::filesystem;

// Takes work orders from the plan to workbooks and back into the jobs. SetUp writes one set of
// orders into the scratch folder, Filled makes edited copies of them, and the tests give these to
// the header list, the row reader or the loader. Load writes into the jobs held by data, and
// Performed reads the volumes from the same jobs. Volumes therefore build up within a test, and
// the order of its loads decides the expected figures.
class WorkOrderLoading : public WorkOrderPlan {
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp ends just that function, so it has to be asked for
        // before the plan is used.
        WorkOrderPlan::SetUp();
        if (HasFatalFailure())
            return;
        data = MarchData();
        // The jobs without performer have an item of their own; without the second tick the order
        // "Задачи без исполнителя", which two tests open, would not be selected.
        data.SetChecked(AllPerformersItem(), true);
        data.SetChecked(WithoutPerformerItem(), true);
        ASSERT_EQ(WriteWorkOrders(data, kv::FromUtf8(scratch.Path()), nullptr, true), ER_DONE);
    }
    // Composes the path from the performer and the period without looking for the file, so it fits
    // the performers whose orders SetUp has written.
    std::u16string Written(const char16_t* performer)
    {
        return kv::FromUtf8(scratch.Path()) + u"/" +
               WorkOrderFileName(WorkOrderAnsi(performer), data.periodStart, data.periodFinish);
    }
    // A copy of a written work order with cells filled in (an empty text
    // empties the cell): through the Excel stand-in, or with openpyxl as an
    // independent writer.
    using Cells = std::vector<std::pair<const char*, std::u16string>>;
    std::u16string Filled(const char16_t* performer, const std::string& copy, const Cells& cells,
                          bool independent = false)
    {
        const std::string path = scratch.Path() + "/" + copy;
        // Overwriting lets a loop reuse one copy name, and the written original stays as it was
        // for the next call.
        fs::copy_file(kv::ToUtf8(Written(performer)), path, fs::copy_options::overwrite_existing);
        if (independent) {
            // The path and the cell texts go to the shell in single quotes, which keeps their
            // spaces but means they must not contain a single quote themselves.
            std::string command = "/usr/bin/python3 " KV_SOURCE_DIR "/planobjects/exchange/tests/fill_workbook.py '" +
                                  path + "'";
            for (const auto& [cell, value] : cells)
                command += " '" + std::string(cell) + "=" + kv::ToUtf8(value) + "'";
            common::testing::CommandOutput(command);
            return kv::FromUtf8(path);
        }
        kv::ComPtr<IDispatch> application;
        EXPECT_EQ(CreateExcelApplication(application), S_OK);
        kv::ComPtr<IDispatch> book =
            ExcelCall(ExcelObject(application.Get(), u"Workbooks").Get(), u"Open", {AutoArg(kv::FromUtf8(path))})
                .Object();
        kv::ComPtr<IDispatch> sheet = ExcelObject(ExcelObject(book.Get(), u"Sheets").Get(), u"Item", {AutoArg(1)});
        for (const auto& [cell, value] : cells)
            ExcelPut(ExcelObject(sheet.Get(), u"Range", {AutoArg(kv::FromUtf8(cell))}).Get(), u"FormulaR1C1",
                     AutoArg(value));
        // Saves over the copy it was opened from, and must come before Quit for the cells to reach
        // the file.
        ExcelCall(book.Get(), u"SaveAs", {AutoArg(kv::FromUtf8(path))});
        ExcelCall(application.Get(), u"Quit");
        return kv::FromUtf8(path);
    }
    double Performed(int index)
    {
        // No expected volume is negative, so a call that stores nothing shows up as -1 instead of
        // passing for 0.
        double volume = -1;
        data.jobs[size_t(index)]->GetPerformedVolume(&volume);
        return volume;
    }
    int Load(const std::vector<std::u16string>& files, bool replace, std::u16string* message = nullptr)
    {
        std::vector<SWorkOrderHeader> list;
        // Number, performer and dates stay empty, so these loads have the file path alone to go
        // by.
        for (const std::u16string& file : files)
            list.push_back({file, "", "", "", ""});
        std::u16string text;
        const int result = LoadWorkOrders(data, list, replace, nullptr, text);
        if (message)
            *message = text;
        return result;
    }

    PerformerData data;
};

}  // namespace

TEST_F(WorkOrderLoading, HeadersAreListedOnceAndOnlyWorkOrdersAreTaken)
{
    const std::u16string first = Written(u"Бригада 1");
    const std::u16string upper = Filled(u"Бригада 2", "upper.XLS", {});
    const std::u16string lower = Filled(u"Бригада 2", "КопияБ2.xlsx", {});
    const std::u16string stranger = Filled(u"Бригада 2", "stranger.xlsx", {{"A1", u"Tarvenix"}});
    const std::u16string text = kv::FromUtf8(scratch.Path() + "/text.xls");
    std::ofstream(kv::ToUtf8(text)) << "not a workbook";

    std::vector<SWorkOrderHeader> list;
    std::vector<std::u16string> rejected;
    // Six paths leave two entries. The repeated path is dropped, and of the two copies of the
    // "Бригада 2" order one stays; the other is not reported as rejected. The stranger lost its
    // marker in A1, and text.xls is no workbook.
    AddWorkOrderFiles(list, {first, first, upper, lower, stranger, text}, rejected);
    // A file already listed by an earlier call is neither added again nor rejected.
    AddWorkOrderFiles(list, {first}, rejected);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].file, first);
    EXPECT_EQ(list[0].number, "17");
    EXPECT_EQ(list[0].performer, WorkOrderAnsi(u"Бригада 1"));
    EXPECT_EQ(list[0].start, "01.03.2011");
    EXPECT_EQ(list[0].finish, "31.03.2011");
    EXPECT_EQ(RejectedFilesMessage(rejected),
              u"Следующие файлы не содержат информацию о нарядах:\r\n\r\n      stranger.xlsx\r\n      text.xls");

    // A click on "Номер" reverses the ascending sort; performers sort as bytes.
    list[1].number = "9";
    SortWorkOrders(list, 0, true);
    EXPECT_EQ(list[0].number, "9");
    SortWorkOrders(list, 1, false);
    EXPECT_EQ(list[0].performer, WorkOrderAnsi(u"Бригада 1"));
}

TEST_F(WorkOrderLoading, MarkerMustBeExact)
{
    // Empty, in lower case, and with one trailing space: near matches count as no marker.
    const char16_t* markers[] = {u"", u"tarvenix korvelt performers export form",
                                 u"Tarvenix Korvelt Performers Export Form "};
    for (const char16_t* marker : markers) {
        SCOPED_TRACE(kv::ToUtf8(marker));
        std::vector<SWorkOrderHeader> list;
        std::vector<SWorkOrderRow> rows;
        const std::u16string file = Filled(u"Бригада 2", "marker.xlsx", {{"A1", marker}});
        // Both readers check the marker for themselves and leave their output list empty when it
        // fails.
        EXPECT_EQ(ReadWorkOrderHeader(file, list), ER_FAILED);
        EXPECT_EQ(ReadWorkOrderRows(file, rows), ER_FAILED);
        EXPECT_TRUE(list.empty());
        EXPECT_TRUE(rows.empty());
    }
    std::vector<SWorkOrderHeader> list;
    // An empty path has a result of its own, apart from ER_FAILED for a file that opens but is no
    // work order.
    EXPECT_EQ(ReadWorkOrderHeader(u"", list), ER_NO_WORKBOOK);
    // The marker is intact here; a period text without its finish date is enough to refuse the
    // header.
    EXPECT_EQ(ReadWorkOrderHeader(Filled(u"Бригада 2", "short.xlsx", {{"B5", u"Период: с 01.03.2011"}}), list), ER_FAILED);
    EXPECT_TRUE(list.empty());
}

TEST_F(WorkOrderLoading, RowsEndAtTheFirstEmptyJobNumberAndMergeAcrossWorkbooks)
{
    struct Case {
        const char* emptied;
        size_t rows;
    } cases[] = {
        {"A10", 0},
        {"A12", 2},
        {"A20", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.emptied);
        std::vector<SWorkOrderRow> rows;
        EXPECT_EQ(ReadWorkOrderRows(Filled(u"Бригада 1", "rows.xlsx", {{c.emptied, u""}}), rows), ER_DONE);
        EXPECT_EQ(rows.size(), c.rows);
    }
    std::vector<SWorkOrderRow> rows;
    EXPECT_EQ(ReadWorkOrderRows(Filled(u"Бригада 1", "a.xlsx", {{"F10", u"12.5"}}), rows), ER_DONE);
    EXPECT_EQ(ReadWorkOrderRows(Filled(u"Бригада 1", "b.xlsx", {{"F10", u"7.5"}}), rows), ER_DONE);
    // Both workbooks hold the same ten jobs, so the second adds to the rows already there instead
    // of appending: 12.5 + 7.5 = 20 in the first row.
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0].performed, "20");
    EXPECT_EQ(rows[9].number, "1.10");  // a job number stays the text it was written as

    std::vector<SWorkOrderRow> nobody;
    EXPECT_EQ(ReadWorkOrderRows(Written(u"Задачи без исполнителя"), nobody), ER_DONE);
    ASSERT_EQ(nobody.size(), 1u);
    // The group's title appears in the file name, but the row itself carries an empty performer.
    EXPECT_EQ(nobody[0].performer, "");
}

TEST_F(WorkOrderLoading, VolumesAreAddedOrReplacedAndAFailureWritesNothing)
{
    if (!common::testing::HavePythonModule("openpyxl"))
        GTEST_SKIP() << "python3-openpyxl is not installed (scripts/setup.sh installs it)";
    // Leaf jobs: 0 to 9 "Бригада 1" (1.1 to 1.10), 10 "Бригада 2", 11 without performer.
    const std::u16string first = Filled(u"Бригада 1", "b1.xlsx", {{"F10", u"2"}, {"F19", u"1.5"}}, true);
    const std::u16string second = Filled(u"Бригада 2", "b2.xlsx", {{"F10", u"3"}}, true);
    const std::u16string nobody = Filled(u"Задачи без исполнителя", "n.xlsx", {{"F10", u"4"}}, true);
    ASSERT_EQ(data.jobs.size(), 12u);
    auto performed = [&] {
        // Index 1 stands for a job whose volume cell was left blank; it has to stay 0 through all
        // the loads.
        return std::vector<double>{Performed(0), Performed(9), Performed(1), Performed(10), Performed(11)};
    };
    std::u16string message;
    EXPECT_EQ(Load({first, second, nobody}, false, &message), ER_DONE);
    EXPECT_EQ(message, u"Загрузка нарядов прошла успешно.");
    EXPECT_EQ(performed(), (std::vector<double>{2, 1.5, 0, 3, 4}));
    // Loading the same files again without replace doubles the volumes, for example 1.5 + 1.5 = 3.
    EXPECT_EQ(Load({first, second, nobody}, false), ER_DONE);
    EXPECT_EQ(performed(), (std::vector<double>{4, 3, 0, 6, 8}));
    // Replacing touches the jobs of the loaded orders: 4 goes back to 2, while the job without
    // performer keeps its 8 because its workbook is not in the list.
    EXPECT_EQ(Load({first, second}, true), ER_DONE);
    EXPECT_EQ(performed(), (std::vector<double>{2, 1.5, 0, 3, 8}));

    // A damaged third workbook of five: nothing is written.
    const std::u16string broken = kv::FromUtf8(scratch.Path() + "/broken.xlsx");
    std::ofstream(kv::ToUtf8(broken)) << "PK damaged";
    // Two good workbooks come before the damaged one. Had they been written as they were read, the
    // first job would now hold 2 + 2 = 4.
    EXPECT_EQ(Load({first, second, broken, nobody, first}, false, &message), ER_FAILED);
    EXPECT_EQ(message, u"Загрузка нарядов не удалась.");
    EXPECT_EQ(performed(), (std::vector<double>{2, 1.5, 0, 3, 8}));

    // A volume that is no number: nothing is written, the message names it.
    const std::u16string typo = Filled(u"Бригада 1", "typo.xlsx", {{"F11", u"пять"}});
    EXPECT_EQ(Load({second, typo}, false, &message), ER_FAILED);
    EXPECT_NE(message.find(u"в строке 11 наряда \"typo.xlsx\""), std::u16string::npos) << kv::ToUtf8(message);
    EXPECT_EQ(performed(), (std::vector<double>{2, 1.5, 0, 3, 8}));
}

}  // namespace osgard::test
