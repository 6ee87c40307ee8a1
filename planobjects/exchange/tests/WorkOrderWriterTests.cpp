// The work-order workbooks written from a real plan, read back with
// openpyxl: file name, header, table, frame, protection and progress steps.
#include "WorkOrderPlan.h"
#include "exchange/WorkOrderWriter.h"
#include "exchange/excel/ExcelLayer.h"

#include "common/testing/CommandOutput.h"
#include "kvexcel/KeptWorkbooks.h"

#include <gtest/gtest.h>

#include <kvcom/module.h>
#include <kvcom/text.h>
#include <kvwin/commctrl.h>
#include <kvwin/user.h>

#include <filesystem>

namespace osgard::test {

namespace {

namespace fs = std::filesystem;

std::string WorkOrderFacts(const fs::path& path)
{
    // The single quotes keep a path with spaces, as the workbook names have, in one shell
    // argument.
    return common::testing::CommandOutput("/usr/bin/python3 " KV_SOURCE_DIR
                                          "/platform/office/excel/tests/read_workbook.py '" +
                                          path.string() + "'");
}

bool HasFactLine(const std::string& facts, const std::string& line)
{
    // The added line break ties the match to the end of a fact line, so "width C 70" does not
    // match "width C 700". The start is not tied.
    return facts.find(line + "\n") != std::string::npos;
}

using WorkOrderWriting = WorkOrderPlan;

}  // namespace

TEST(WorkOrderFileNameTest, NamesThePerformerAndThePeriodInsideTheFolder)
{
    const PlanMinutes from = SystemTimeToMinutes(recalctest::Date(2011, 3, 1));
    // The finish carries a time of 17:00, which must not show in the name: both ends appear as
    // dates.
    const PlanMinutes to = SystemTimeToMinutes(recalctest::Date(2011, 3, 31, 17));
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"Бригада 1", u"Наряд Бригада 1 с 01.03.2011 по 31.03.2011.xlsx"},
        {u"../a\\b:c*d?e\"f<g>h|i", u"Наряд .._a_b_c_d_e_f_g_h_i с 01.03.2011 по 31.03.2011.xlsx"},
    };
    for (const auto& [performer, name] : cases)
        EXPECT_EQ(WorkOrderFileName(WorkOrderAnsi(performer), from, to), name);
}

TEST_F(WorkOrderWriting, WritesOneProtectedSheetPerPerformerWithItsTasks)
{
    if (!common::testing::HavePythonModule("openpyxl"))
        GTEST_SKIP() << "python3-openpyxl is not installed (scripts/setup.sh installs it)";
    PerformerData data = MarchData();
    // Ten jobs of the group, one for the second performer and one without any; the group line
    // itself is not counted.
    ASSERT_EQ(data.jobs.size(), 12u);
    data.SetChecked(AllPerformersItem(), true);
    // The job without a performer hangs on an item of its own, ticked here besides the one for all
    // performers.
    data.SetChecked(WithoutPerformerItem(), true);
    // The dates are taken from the same data the writer gets, and they are used below both in the
    // file names and in the period line of the sheet.
    const std::string from = kv::ToUtf8(MinutesToDateText(data.periodStart));
    const std::string to = kv::ToUtf8(MinutesToDateText(data.periodFinish));

    HWND progress = WorkOrderProgressBar();
    ASSERT_TRUE(progress);
    ASSERT_EQ(WriteWorkOrders(data, kv::FromUtf8(scratch.Path()), progress, true), ER_DONE);
    // Ten, one and one task: each performer 1, each task 1, each workbook 1.
    EXPECT_EQ(SendMessageW(progress, PBM_GETPOS, 0, 0), 3 + 12 + 3);
    // Eighteen steps are made here. The count used to size the bar may be larger but not smaller,
    // or the bar would be full before the work ends.
    EXPECT_LE(SendMessageW(progress, PBM_GETPOS, 0, 0), data.CountProgressSteps());
    DestroyWindow(progress);
    // The last argument of WriteWorkOrders was true, after which no workbook may be left open; the
    // next test passes false and finds one.
    EXPECT_EQ(KeptWorkbooks(), 0);

    // One expected workbook: rows is the number of task rows, which begin at row 10. The last of
    // them carries Bmedium, so with ten tasks A10 has B- and A19 has Bmedium, while with one task
    // row 10 is first and last and has Bmedium at once. The right edge, Rmedium, belongs to column
    // G. The formula in G guards against a zero volume by giving 0 instead of dividing.
    struct Case {
        const char* performer;
        int rows;
        std::vector<std::string> lines;
    } cases[] = {
        {"Бригада 1", 10,
         {"cell A10 '1.1' str '@' None None None True Lmedium Tmedium B- R-",
          "cell A19 '1.10' str '@' None None None True Lmedium Tmedium Bmedium R-",
          "cell B10 '1' str '@' center None None True Lmedium Tmedium B- R-",
          "cell C19 'Кладка 10' str '@' None None True True Lmedium Tmedium Bmedium R-",
          "cell D10 'м3' str '@' center None True True Lmedium Tmedium B- R-",
          "cell E10 2.5 float 'General' None None None True Lmedium Tmedium B- R-",
          "cell F10 0 int 'General' None None None False Lmedium Tmedium B- R-",
          "cell G19 '=IF(E19 <> 0, F19/E19, 0)' str '0%' None None None True Lmedium Tmedium Bmedium Rmedium"}},
        // A plan text starting with '=' stays a text.
        {"Бригада 2", 1,
         {"cell C10 '=HYPERLINK(\"http://x\")' str '@' None None True True Lmedium Tmedium Bmedium R-",
          "cell E10 7 int 'General' None None None True Lmedium Tmedium Bmedium R-"}},
        {"Задачи без исполнителя", 1, {"cell C10 'Уборка' str '@' None None True True Lmedium Tmedium Bmedium R-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.performer);
        // The name is spelled out here rather than taken from WorkOrderFileName, so a change of
        // the pattern there makes this test fail too.
        const fs::path path = fs::path(scratch.Path()) /
                              ("Наряд " + std::string(c.performer) + " с " + from + " по " + to + ".xlsx");
        ASSERT_TRUE(fs::exists(path)) << path;
        const std::string facts = WorkOrderFacts(path);
        // Row 9 is the heading, so the last task row is 19 for ten tasks and 10 for one.
        const std::string last = std::to_string(9 + c.rows);
        const std::vector<std::string> common = {
            "sheet Наряд",
            "hidden A",
            "cell A1 'Tarvenix Korvelt Performers Export Form' str 'General' None None None True L- T- B- R-",
            "cell B1 'Наряд - задание №17' str 'General' None None None True L- T- B- R-",
            "cell B5 'Период: с " + from + " по " + to + "' str 'General' None None None True L- T- B- R-",
            "cell B7 'Исполнитель: " + std::string(c.performer) + "' str 'General' None None None True L- T- B- R-",
            "cell B9 '№ п/п' str 'General' center None True True Lmedium Tmedium B- R-",
            "cell G9 '% завершения' str 'General' center None True True Lmedium Tmedium B- Rmedium",
            "width C 70",
            "width G 12",
        };
        // These lines are the same for all three workbooks apart from the performer and the
        // period. A miss prints the whole list of facts, since the wanted line alone would not
        // show what was written instead.
        for (const std::string& line : common)
            EXPECT_TRUE(HasFactLine(facts, line)) << line << "\n" << facts;
        for (const std::string& line : c.lines)
            EXPECT_TRUE(HasFactLine(facts, line)) << line << "\n" << facts;
        // The table must end exactly at the last task: column G has a cell there, and column A has
        // none in the row below, which is row 20 or 11. The trailing space keeps a row number from
        // matching the beginning of a longer one.
        EXPECT_NE(facts.find("cell G" + last + " "), std::string::npos) << facts;
        EXPECT_EQ(facts.find("cell A" + std::to_string(10 + c.rows) + " "), std::string::npos) << facts;
        EXPECT_TRUE(HasFactLine(facts, "protected True")) << facts;
        EXPECT_TRUE(HasFactLine(facts, "row 9 center True")) << facts;
        // Only the beginning is compared, because the date that follows depends on the day of the
        // run.
        EXPECT_NE(facts.find("cell B3 'Дата составления: "), std::string::npos);
    }
}

TEST_F(WorkOrderWriting, RewritesTheFileAndKeepsWorkbooksOpenWhenAsked)
{
    PerformerData data = MarchData();
    // Only this performer is ticked, so each run below writes a single workbook.
    data.SetChecked(WorkOrderAnsi(u"Бригада 2"), true);
    const fs::path path = fs::path(scratch.Path()) / kv::ToUtf8(WorkOrderFileName(WorkOrderAnsi(u"Бригада 2"),
                                                                                 data.periodStart, data.periodFinish));
    // No progress bar is passed here, and the writer has to manage without one.
    ASSERT_EQ(WriteWorkOrders(data, kv::FromUtf8(scratch.Path()), nullptr, true), ER_DONE);
    ASSERT_TRUE(fs::exists(path));
    // Cutting the file to 3 bytes makes the second run prove itself: a run that left the existing
    // file alone would leave the size at 3.
    fs::resize_file(path, 3);
    ASSERT_EQ(WriteWorkOrders(data, kv::FromUtf8(scratch.Path()), nullptr, false), ER_DONE);
    EXPECT_GT(fs::file_size(path), 3u);
    // The first run closed its workbook and the second was told to keep it, so exactly one stays
    // open.
    EXPECT_EQ(KeptWorkbooks(), 1);

    // A performer without tasks in the period costs one step and gets no file.
    PerformerData late = MarchData();
    // Moving both ends by 400 days keeps the length of 30 days and gives 4 April to 4 May 2012, a
    // period in which the performer has no tasks.
    late.periodStart += 400 * kPlanMinutesPerDay;
    late.periodFinish += 400 * kPlanMinutesPerDay;
    late.SetChecked(WorkOrderAnsi(u"Бригада 1"), true);
    HWND progress = WorkOrderProgressBar();
    ASSERT_TRUE(progress);
    ASSERT_EQ(WriteWorkOrders(late, kv::FromUtf8(scratch.Path()), progress, true), ER_DONE);
    EXPECT_EQ(SendMessageW(progress, PBM_GETPOS, 0, 0), 1);
    DestroyWindow(progress);
    // The folder still holds just the workbook of the second performer. The count takes in every
    // entry, so a leftover temporary file would fail it as well.
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.Path()), fs::directory_iterator()), 1);

    // A folder that does not exist fails the run.
    EXPECT_EQ(WriteWorkOrders(data, kv::FromUtf8(scratch.Path() + "/нет"), nullptr, true), ER_FAILED);
}

}  // namespace osgard::test
