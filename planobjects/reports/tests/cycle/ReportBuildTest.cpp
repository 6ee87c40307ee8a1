// The report builder over a plan of the real objects: a group with two jobs,
// a third job beside it, the project calendar Monday to Friday.
#include "PlanFixture.h"

#include "GenerateReport.h"
#include "ReportRun.h"
#include "model/ReportDump.h"
#include "model/ReportPeriods.h"
#include "recalc/CellAccess.h"

#include "common/testing/FormViewStub.h"

#include <kvcom/object.h>
#include <kvcom/text.h>

#include <gtest/gtest.h>

#include <cmath>

namespace reports::test {

using namespace recalctest;

namespace {

// Cells hold their text in ANSI, so it is widened here to compare with the UTF-16 literals of the
// tests.
std::u16string Text(const CReportCell& cell) { return kv::FromAnsi(cell.GetText()); }

// The reverse of Text: a report column stores its caption in ANSI, so the literal is converted
// before it goes into the template.
ReportColumn Column(uint16_t id, std::u16string_view caption) { return {id, kv::ToAnsi(caption)}; }

// A form view titled as asked that gives one cell's caption, in a holder
// that lists it for every form.
class CCaptionView : public common::testing::FormViewStub<CCaptionView, IViewColumnCaptions> {
public:
    std::u16string caption;
    // The only cell id that answers with the caption; the default 0 is replaced by the test that
    // uses the view.
    int cell = 0;

    // An id other than the chosen cell still succeeds, with an empty string, so the builder meets
    // an empty caption and not an error. Each call allocates a new BSTR, which the caller has to
    // free.
    HRESULT GetCellCaption(int id, BSTR* out) noexcept override
    {
        *out = SysAllocString(id == cell ? caption.c_str() : u"");
        return S_OK;
    }

protected:
    ~CCaptionView() override = default;
};

}  // namespace

// Holds one plan and one report builder for each test. SetUp leaves the report set to a job report
// over the whole project without columns; a test fills in the columns and whatever else it
// changes, then calls BuildReport and reads Table().
class ReportBuild : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before the plan and the first report are made, because the tests compare with
        // Russian labels such as "Итого" and "НД".
        kv::SetUserLanguage("ru");
        // Create returns an error text, so the comparison with an empty string both checks for
        // success and prints the reason on failure.
        ASSERT_EQ(plan.Create(), "");
        plan.SetProjectStart(Date(2024, 1, 8, 8));  // a Monday
        group = plan.AddJob(u"Группа", u"");
        ASSERT_TRUE(group);
        // The group has to be seen as a plain line to serve as the parent of the next two jobs;
        // the third job is added without a parent and so stands beside the group.
        kv::ComPtr<ILine> groupLine = group.As<ILine>();
        first = plan.AddJob(u"Первая", u"2", groupLine.Get());
        second = plan.AddJob(u"Вторая", u"3", groupLine.Get());
        third = plan.AddJob(u"Третья", u"4");
        ASSERT_TRUE(first && second && third);
        // The jobs are committed before the project dates are read below, so that the dates belong
        // to the plan with all its jobs.
        plan.Commit();
        report.m_form = plan.form;
        report.m_master = plan.master;
        ASSERT_TRUE(osgard::GetProjectDates(plan.form.Get(), &report.m_projectStart, &report.m_projectFinish));
        report.m_template.RowKind = RK_JOBS;
        // The period starts out as the whole project, so that VolumeOf sums over all of it unless
        // a test narrows the period.
        report.m_template.PeriodStart = report.m_projectStart;
        report.m_template.PeriodEnd = report.m_projectFinish;
    }
    // The language is set for the whole process, so it is put back for the tests that run
    // afterwards.
    void TearDown() override { kv::SetUserLanguage(""); }

    // The volume the spread gives a job over the report period.
    double VolumeOf(IPlanJobLine* job)
    {
        // Spreads the job's volume over days into a map, then adds up the days inside the
        // template's period. It calls BuildReport on the shared report and so replaces its table:
        // take the volumes before building the report under test, and hold no reference to Table()
        // across a call.
        kv::ComPtr<ILine> line = kv::ComPtr<IPlanJobLine>(job).As<ILine>();
        DayMap map;
        report.BuildReport();  // the line types
        DistributeVolumeByDay(JobCalendarSettings(line.Get()).Get(), map, report.Context(), line.Get(), false);
        return SumReportPeriod(map, report.m_template);
    }

    // Finds a property of the master object by name and returns its data set. A property that is
    // not found leaves the result null, which the callers assert against before they add lines.
    kv::ComPtr<ILine> DataSet(const char16_t* name)
    {
        kv::ComPtr<IProperty> property;
        kv::ComPtr<ILine> set;
        // Success alone is not enough: the call may succeed and still leave no property, so the
        // pointer is tested before it is used.
        if (SUCCEEDED(plan.master->GetPropertyByName(name, property.GetAddressOf())) && property)
            property->GetDataSet(set.GetAddressOf());
        return set;
    }
    // A resource line of the type under the parent, with its code, name, unit and price.
    kv::ComPtr<ILine> AddResource(ILine* parent, const char16_t* type, const char16_t* code, const char16_t* name)
    {
        // The parent decides where the resource lands: a data set of the plan, or a job that uses
        // it. A line that cannot be added comes back as null, and the callers wrap the call in
        // ASSERT_TRUE.
        kv::ComPtr<ILine> line = plan.AddLine(parent, type);
        if (line) {
            osgard::PutCellText(line.Get(), u"Code", code);
            osgard::PutCellText(line.Get(), u"Name", name);
            osgard::PutCellText(line.Get(), u"Unit", u"маш.-ч");
            // The fixed price is relied on elsewhere: the test of number cells expects it back as
            // "100,00".
            osgard::PutCellDouble(line.Get(), u"Price", 100);
        }
        return line;
    }

    // Declared first and so destroyed last: the report and the job lines below let go of their
    // objects before the plan goes.
    CPlan plan;
    kv::ComPtr<IPlanJobLine> group, first, second, third;
    CGenerateReport report;
};

TEST_F(ReportBuild, JobReportHasOneCellPerJobAndSumsGroups)
{
    // Read before the report is set up, since VolumeOf builds the report itself and would
    // overwrite the table checked below.
    const double own = VolumeOf(group.Get()), a = VolumeOf(first.Get()), b = VolumeOf(second.Get()),
                 c = VolumeOf(third.Get());
    // With a volume of zero the sums below would agree even if nothing had been spread, so a real
    // volume is required first.
    ASSERT_GT(a, 0);
    report.m_template.Columns = {Column(102, u"Наименование"), Column(119, u"Человек"), Column(CC_VOLUME, u"Объем")};
    report.m_template.ColumnTotals = 1;
    ASSERT_EQ(report.BuildReport(), S_OK);
    // The table is a list of column cells, and the rows are the children of each:
    // table[column].children[row]. Here rows 0 to 3 are the group, its two jobs and the third job,
    // and row 4 the totals.
    const auto& table = report.Table();
    ASSERT_EQ(table.size(), 3u);
    for (const CReportCell& column : table) {
        ASSERT_EQ(column.children.size(), 5u) << DumpReport(table);  // four jobs and the totals
        // Only the group's row carries the flag, and it does so in every column, not just under
        // the name.
        EXPECT_EQ(column.children[0].groupFlag, 1);
        for (size_t r = 1; r < 4; ++r)
            EXPECT_EQ(column.children[r].groupFlag, 0);
    }
    EXPECT_EQ(Text(table[0].children[1]), u"Первая");
    EXPECT_EQ(table[0].children[1].format, kFormatLeft);
    EXPECT_EQ(table[1].children[1].format, kFormatCenter);

    const auto& volume = table[2].children;
    // The group's row adds its children's volumes to whatever the spread gives the group itself.
    EXPECT_NEAR(volume[0].GetValue(), own + a + b, 1e-9);
    EXPECT_NEAR(volume[1].GetValue(), a, 1e-9);
    // The totals row leaves out the group's row, which already contains a and b; adding it would
    // count both jobs twice.
    EXPECT_NEAR(volume[4].GetValue(), a + b + c, 1e-9);  // the leaves only

    const CReportCell& total = table[0].children[4];
    EXPECT_EQ(Text(total), u"Итого");
    EXPECT_EQ(total.format, kFormatLeft);
    EXPECT_EQ(total.GetBorders(), TotalBorders());
    // The total of people is a text cell holding a whole number, unlike a volume, so no decimal
    // comma may appear in it.
    EXPECT_EQ(table[1].children[4].kind, CK_TEXT);
    EXPECT_EQ(Text(table[1].children[4]).find(u','), std::u16string::npos);  // "%d"
}

TEST_F(ReportBuild, SplitColumnsHoldOneCellPerPeriodAndTheirTotal)
{
    report.m_template.Columns = {Column(CC_VOLUME, u"Объем")};
    report.m_template.TimeInterval = TI_DAYS;
    // Monday 8 to Sunday 14 January with both ends counted makes seven day periods.
    report.m_template.PeriodStart = Date(2024, 1, 8);
    report.m_template.PeriodEnd = Date(2024, 1, 14);
    // The row total adds one more cell after the days, so each count below is 7 on the first pass
    // and 8 on the second.
    for (uint8_t rowTotals : {0, 1}) {
        report.m_template.RowTotals = rowTotals;
        ASSERT_EQ(report.BuildReport(), S_OK);
        const CReportCell& column = report.Table().at(0);
        // A split column has a further level: children[row].children[period]. The indexing below
        // relies on it, hence the assertion before it.
        ASSERT_FALSE(IsFlatColumn(column));
        EXPECT_EQ(column.children[0].children.size(), 7u + rowTotals);
        // The column is as wide as its periods together, 110 for each: 770 without the row total
        // and 880 with it.
        EXPECT_EQ(column.width, 110 * int(7 + rowTotals));
        // Only the start is compared: the column's caption is followed by a space and more text.
        EXPECT_EQ(Text(column).substr(0, 6), u"Объем ");
        // Starts at 1, as entry 0 had its cells counted above.
        for (size_t r = 1; r < column.children.size(); ++r) {
            const auto& periods = column.children[r].children;
            ASSERT_EQ(periods.size(), 7u + rowTotals);
            if (rowTotals) {
                double sum = 0;
                for (size_t p = 0; p < 7; ++p)
                    sum += periods[p].GetValue();
                // Index 7 is the cell after the seven days 0 to 6 and must equal their sum.
                EXPECT_NEAR(periods[7].GetValue(), sum, 1e-9);
            }
        }
        // The week-end days get nothing.
        EXPECT_EQ(column.children[2].children[5].GetValue(), 0.0);
    }
}

// Goes through reports that have nothing to show or odd settings, reusing one template. Each step
// changes only some fields, so the rest carries over from the step before and the order of the
// steps matters.
TEST_F(ReportBuild, ResultsOfPlansWithoutData)
{
    report.m_template.Columns = {Column(102, u"Наименование")};
    report.m_template.FilterOn = 1;
    FilterCondition nobody;
    // The condition asks for a job name equal to "Никто", which none of the four jobs has, so the
    // filter lets no row through.
    nobody.Field.FieldID = 102;
    nobody.Field.ValueType = 1;
    nobody.Field.Operators = {{1, u"Равно", 1}};
    nobody.Operand1 = u"Никто";
    report.m_template.Filter.Group1 = {nobody};
    EXPECT_EQ(report.BuildReport(), E_INVALIDARG);
    // The failed build still leaves the caption cell of the single column in the table.
    EXPECT_EQ(report.Table().size(), 1u);

    // The plan has no materials: one caption, then E_INVALIDARG.
    report.m_template.FilterOn = 0;
    report.m_template.RowKind = RK_MATERIALS;
    report.m_template.Columns = {Column(1, u"Наименование"), Column(CC_QUANTITY, u"Количество")};
    EXPECT_EQ(report.BuildReport(), E_INVALIDARG);
    // Two columns were asked for but only one cell is there: the build stops after the first
    // caption when it finds no rows.
    EXPECT_EQ(report.Table().size(), 1u);

    // Out of range: a row kind takes the machine path with no machines; a
    // breakdown code splits nothing.
    report.m_template.RowKind = 7;
    EXPECT_EQ(report.BuildReport(), E_INVALIDARG);
    report.m_template.RowKind = RK_JOBS;
    report.m_template.TimeInterval = 9;
    report.m_template.Columns = {Column(CC_VOLUME, u"Объем"), Column(0x1234, u"Нет такой")};
    EXPECT_EQ(report.BuildReport(), S_OK);
    EXPECT_TRUE(IsFlatColumn(report.Table().at(0)));
    // The id belongs to no known column, yet the column is kept and has an entry for each of the
    // four jobs.
    EXPECT_EQ(report.Table().at(1).children.size(), 4u);

    // A period that ends before it starts: a split column without periods.
    report.m_template.TimeInterval = TI_MONTHS;
    report.m_template.PeriodStart = Date(2024, 3, 1);
    report.m_template.PeriodEnd = Date(2024, 2, 1);
    EXPECT_EQ(report.BuildReport(), S_OK);
    // The build succeeds and the column still has its first entry, but that entry holds no period
    // cells.
    EXPECT_TRUE(report.Table().at(0).children.at(0).children.empty());
}

// A caption from the open view replaces the one in the template only if the view's title fits the
// kind of report and the view gives a text that is not empty.
TEST_F(ReportBuild, ViewsGiveTheCaptionsOfTheirCells)
{
    kv::ComPtr<CCaptionView> view;
    ASSERT_EQ(kv::CreateObject(view.GetAddressOf()), S_OK);
    view->cell = 103;
    view->caption = u"Объём, м3";
    report.m_view = view.Get();
    report.m_template.Columns = {Column(103, u"Объем"), Column(102, u"Наименование")};
    // One case for each outcome: a fitting view with a caption, a fitting view with an empty one,
    // and a view of materials whose caption must be ignored in a job report.
    struct Case {
        const char16_t* title;
        const char16_t* caption;
        std::u16string expected;
    };
    const Case cases[] = {
        {u"Работы", u"Объём, м3", u"Объём, м3"},
        {u"Работы", u"", u"Объем"},
        {u"Материалы", u"Объём, м3", u"Объем"},
    };
    for (const Case& c : cases) {
        view->title = c.title;
        view->caption = c.caption;
        ASSERT_EQ(report.BuildReport(), S_OK);
        EXPECT_EQ(Text(report.Table().at(0)), c.expected) << kv::ToUtf8(c.title);
        // The view answers an empty string for cell 102, so this column keeps the caption of its
        // template in all three cases.
        EXPECT_EQ(Text(report.Table().at(1)), u"Наименование");
    }
    // The report is a member of the fixture and outlives the local view, so it must let go of the
    // view before the test ends.
    report.m_view = nullptr;
}

TEST_F(ReportBuild, PrintScaleAndExcelScale)
{
    report.m_template.Columns = {Column(101, u"Шифр")};
    ASSERT_EQ(report.BuildReport(), S_OK);
    EXPECT_EQ(report.Table()[0].GetRect(0, 0).right, 3625);
    // The output kind changes the measures of the cells at the next build, so the report is built
    // again before they are read: the same column goes from 3625 wide to 20.
    report.SetOutputKind(ROK_EXCEL);
    ASSERT_EQ(report.BuildReport(), S_OK);
    EXPECT_EQ(report.Table()[0].GetRect(0, 0).right, 20);
    EXPECT_EQ(report.Table()[0].GetRect(0, 0).bottom, 13);
}

// In a project report the columns of the template choose sections, not table columns. The sections
// stand one under another in the order given, with labels in table column 0 and values beside
// them.
TEST_F(ReportBuild, StatisticsSectionsFollowTheColumns)
{
    report.m_template.RowKind = RK_PROJECT;
    report.m_template.Columns = {Column(CC_SECTION_COST, u"Стоимость"), Column(CC_SECTION_DATES, u"Даты"),
                                 Column(CC_SECTION_JOBS, u"Состояние задач")};
    ASSERT_EQ(report.BuildReport(), S_OK);
    const auto& table = report.Table();
    ASSERT_EQ(table.size(), 4u);
    std::vector<std::u16string> labels;
    for (const CReportCell& cell : table[0].children)
        labels.push_back(Text(cell));
    const std::vector<std::u16string> expected = {
        u"\r\nСтоимость",      u"Текущий план:",        u"Базовый план:",         u"Отклонение:",
        u"\r\nДаты",           u"Текущее начало:",      u"Базовое начало:",       u"Фактическое начало:",
        u"Отклонение начала:", u"\r\nСостояние задач",  u"Еще не начатые задачи:", u"Выполняющиеся задачи:",
        u"Завершенные задачи:", u"Всего задач:"};
    EXPECT_EQ(labels, expected);
    // No base plan: its values read "НД"; nothing started.
    EXPECT_EQ(Text(table[1].children[2]), u"НД");
    // Row 6 is the base start, which needs a base plan; row 7 is the actual start, which needs
    // work to have begun.
    EXPECT_EQ(Text(table[1].children[6]), u"НД");
    EXPECT_EQ(Text(table[1].children[7]), u"НД");
    // The group counts as a job too: three jobs and the group give 4 not started, and the same 4
    // in all at row 13.
    EXPECT_EQ(Text(table[1].children[10]), u"4");
    EXPECT_EQ(Text(table[1].children[13]), u"4");
    // On the last row the value has the total's borders while its label keeps thin ones; the next
    // lines check that borders differ by row and column.
    EXPECT_EQ(table[1].children[13].GetBorders(), TotalBorders());
    EXPECT_EQ(table[0].children[13].GetBorders(), AllThinBorders());
    EXPECT_EQ(table[0].children[1].GetBorders(), TotalBorders());
    EXPECT_EQ(table[3].children[12].GetBorders(), NoBorders());
    EXPECT_EQ(table[0].children[0].format, kFormatRight);
}

TEST_F(ReportBuild, ResourceReportsTotalTheirQuantities)
{
    kv::ComPtr<ILine> machines = DataSet(u"Машины"), materials = DataSet(u"Материалы");
    ASSERT_TRUE(machines && materials);
    ASSERT_TRUE(AddResource(machines.Get(), u"Машина", u"M1", u"Кран"));
    // The same code M1 is entered under a job as well, so the machine is one that the plan uses;
    // the sand below is listed in the plan's materials only.
    ASSERT_TRUE(AddResource(first.As<ILine>().Get(), u"Машина", u"M1", u"Кран"));
    ASSERT_TRUE(AddResource(materials.Get(), u"Материал", u"S1", u"Песок"));
    plan.Commit();

    report.m_template.Columns = {Column(1, u"Наименование"), Column(CC_QUANTITY, u"Количество")};
    report.m_template.ColumnTotals = 1;
    for (int32_t kind : {RK_MACHINES, RK_MATERIALS}) {
        report.m_template.RowKind = kind;
        ASSERT_EQ(report.BuildReport(), S_OK) << kind;
        const auto& table = report.Table();
        ASSERT_EQ(table.size(), 2u);
        // One row for the only resource and one for the totals.
        ASSERT_EQ(table[0].children.size(), 2u) << DumpReport(table);
        EXPECT_EQ(table[0].height, 18);
        const CReportCell& label = table[0].children[1];
        const CReportCell& total = table[1].children[1];
        EXPECT_EQ(Text(label), u"Итого");
        EXPECT_EQ(label.GetBorders(), TotalBorders());
        EXPECT_EQ(total.GetBorders(), TotalBorders());
        if (kind == RK_MACHINES) {
            EXPECT_EQ(total.kind, CK_NUMBER);
            // With a single machine the total has to be the same number as its row.
            EXPECT_DOUBLE_EQ(total.GetValue(), table[1].children[0].GetValue());
        } else {
            EXPECT_EQ(Text(total), u"") << "material quantities are not totalled";
            EXPECT_EQ(table[1].children[0].GetValue(), 0.0) << "sand is used by no job";
        }
    }

    // Days over a week: seven day cells, an eighth with their sum; every caption 36 high.
    report.m_template.RowKind = RK_MACHINES;
    report.m_template.ColumnTotals = 0;
    report.m_template.TimeInterval = TI_DAYS;
    // The seven days from Monday to Sunday again, now with the totals row off, so the extra cell
    // in each row can come only from RowTotals.
    report.m_template.PeriodStart = Date(2024, 1, 8);
    report.m_template.PeriodEnd = Date(2024, 1, 14);
    for (uint8_t rowTotals : {0, 1}) {
        report.m_template.RowTotals = rowTotals;
        ASSERT_EQ(report.BuildReport(), S_OK);
        const auto& table = report.Table();
        EXPECT_EQ(table[0].height, 36);
        EXPECT_EQ(table[1].height, 36);
        // There are two entries for the one machine although the totals row is off; the cells are
        // counted in the second.
        ASSERT_EQ(table[1].children.size(), 2u);
        EXPECT_EQ(table[1].children[1].children.size(), 7u + rowTotals);
    }
}

TEST_F(ReportBuild, CellsOfTheIntegerAndRealTypesAreNumbersWithTheColumnsDecimals)
{
    kv::ComPtr<ILine> machines = DataSet(u"Машины");
    ASSERT_TRUE(machines);
    ASSERT_TRUE(AddResource(machines.Get(), u"Машина", u"M1", u"Кран"));
    // Written through the cell id, with a fraction, to show that the report pads to the column's
    // two decimals: 12.5 becomes "12,50".
    osgard::PutCellDoubleByID(first.As<ILine>().Get(), JC_Volume, 12.5);
    plan.Commit();
    // Each case names a cell by row kind, column id and row. Row 1 of a job report is "Первая",
    // since the group takes row 0.
    struct Case {
        int32_t rowKind;
        uint16_t id;
        size_t row;
        CellKind kind;
        const char16_t* text;
    } cases[] = {
        {RK_MACHINES, 1, 0, CK_TEXT, u"Кран"},
        {RK_MACHINES, 3, 0, CK_NUMBER, u"100,00"},  // the price, a real
        {RK_JOBS, JC_Name, 1, CK_TEXT, u"Первая"},
        {RK_JOBS, JC_Volume, 1, CK_NUMBER, u"12,50"},
    };
    for (const Case& c : cases) {
        report.m_template.RowKind = c.rowKind;
        report.m_template.Columns = {Column(c.id, u"Столбец")};
        ASSERT_EQ(report.BuildReport(), S_OK) << c.id;
        const auto& cells = report.Table().at(0).children;
        // Stops before the indexing below if the report has fewer rows than the case needs, and
        // prints the table to show why.
        ASSERT_GT(cells.size(), c.row) << DumpReport(report.Table());
        EXPECT_EQ(cells[c.row].kind, c.kind) << c.id;
        EXPECT_EQ(Text(cells[c.row]), c.text) << c.id;
    }
}

TEST_F(ReportBuild, JobsWithResourcesBandTheirLabour)
{
    // The third job gets the added labour because it comes last, so its lines close the report and
    // have fixed indices.
    kv::ComPtr<ILine> job = third.As<ILine>();
    ASSERT_TRUE(AddResource(job.Get(), u"Затраты", u"L1", u"Монтажник"));
    ASSERT_TRUE(AddResource(job.Get(), u"Затраты", u"L2", u"Сварщик"));
    plan.Commit();
    report.m_template.RowKind = RK_JOBS_WITH_RESOURCES;
    // The band's borders depend on how many columns it crosses: a lone column has thin borders all
    // round, while several take a left, a middle and a right piece.
    struct Case {
        std::vector<ReportColumn> columns;
        std::vector<BorderMap> band;  // the band row's borders, column by column
    };
    const Case cases[] = {
        {{Column(CC_JR_NAME, u"Работы")}, {AllThinBorders()}},
        {{Column(CC_JR_NUMBER, u"Номер"), Column(CC_JR_VOLUME, u"Объем"), Column(CC_JR_UNIT, u"Ед. измерения")},
         {BandLeftBorders(), BandMiddleBorders(), BandRightBorders()}},
    };
    for (const Case& c : cases) {
        report.m_template.Columns = c.columns;
        ASSERT_EQ(report.BuildReport(), S_OK);
        const auto& table = report.Table();
        ASSERT_EQ(table.size(), c.columns.size());
        for (size_t col = 0; col < table.size(); ++col) {
            // Each job that works has its labour band; the last job then
            // its own labour line and the two added.
            ASSERT_EQ(table[col].children.size(), 12u) << DumpReport(table);
            EXPECT_EQ(table[col].height, 36);
            // The 12 entries are the group at 0, the first job with its band and labour line at 1
            // to 3, the second at 4 to 6, and the third at 7 with its band at 8 and three labour
            // lines at 9 to 11.
            EXPECT_EQ(table[col].children[7].GetBorders(), TotalBorders());
            EXPECT_EQ(table[col].children[8].GetBorders(), c.band[col]) << col;
            // The band's title stands in the first column alone; the others are empty there.
            EXPECT_EQ(Text(table[col].children[8]), col == 0 ? u"Трудозатраты" : u"");
            for (size_t r = 9; r < 12; ++r)
                EXPECT_EQ(table[col].children[r].GetBorders(), AllThinBorders());
        }
    }
    // The table is left from the last case, so column 1 is the volume and column 2 the unit.
    const auto& table = report.Table();
    int workers = 0;
    third->GetBrigadesQuantity(&workers);
    for (size_t r = 9; r < 12; ++r) {
        // On a labour line the volume column shows the job's number of workers, with people as the
        // unit.
        EXPECT_EQ(Text(table[1].children[r]), kv::FromUtf8(std::to_string(workers)));
        EXPECT_EQ(Text(table[2].children[r]), u"чел.");
    }
}

TEST_F(ReportBuild, StatisticsCountTheStatesOfTheJobs)
{
    double volume = 0;
    first->GetVolume(&volume);
    // The first job is done in full and the second by half, while the third is left alone. That
    // gives one finished job, one under way and one not started.
    first->SetPerformedVolume(volume);
    second->GetVolume(&volume);
    second->SetPerformedVolume(volume / 2);
    plan.Commit();
    double completion[3] = {};
    first->GetCompletionPer(&completion[0]);
    second->GetCompletionPer(&completion[1]);
    // Nothing is performed on the group directly; its share comes from its two jobs, so it must
    // lie between 0 and 100.
    group->GetCompletionPer(&completion[2]);
    ASSERT_DOUBLE_EQ(completion[0], 100.0);
    ASSERT_GT(completion[1], 0.0);
    ASSERT_LT(completion[1], 100.0);
    ASSERT_GT(completion[2], 0.0);
    ASSERT_LT(completion[2], 100.0) << "the group is under way";

    report.m_template.RowKind = RK_PROJECT;
    report.m_template.Columns = {Column(CC_SECTION_JOBS, u"Состояние задач"), Column(CC_SECTION_DURATION, u"Длительность")};
    ASSERT_EQ(report.BuildReport(), S_OK);
    const auto& values = report.Table().at(1).children;
    std::vector<std::u16string> counts;
    for (size_t r = 1; r <= 4; ++r)
        counts.push_back(Text(values.at(r)));
    // Not started: the third job. Under way: the second job and the group. Done: the first. The
    // total is 1 + 2 + 1 = 4.
    EXPECT_EQ(counts, (std::vector<std::u16string>{u"1", u"2", u"1", u"4"}));
    // Some work is done: a completion share above 0 and below 100.
    const std::u16string percent = Text(report.Table().at(3).children.at(8));
    EXPECT_NE(percent, u"0%");
    EXPECT_EQ(percent.back(), u'%');
}

TEST_F(ReportBuild, TheDumpListsEveryCell)
{
    report.m_template.Columns = {Column(102, u"Наименование")};
    ASSERT_EQ(report.BuildReport(), S_OK);
    const std::string dump = DumpReport(report.Table());
    // A dump line gives the kind, text, width and height, borders and alignment of a cell; row 0
    // adds "group" for the group's flag. The tests print the dump when a table has the wrong
    // shape.
    EXPECT_NE(dump.find("column 0: text \"Наименование\" 355x18 L2T2B4R2 center"), std::string::npos) << dump;
    EXPECT_NE(dump.find("  row 0: text \"Группа\" 355x18 L2T2B2R2 left group"), std::string::npos) << dump;
    EXPECT_NE(dump.find("  row 3: text \"Третья\""), std::string::npos) << dump;
}

}  // namespace reports::test
