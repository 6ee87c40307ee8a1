/*
 * Builds small plans, exports each to an MS Project XML file and checks the result by XPath
 * queries and against a schema. The fixture tests share one path: add jobs and calendar data,
 * commit, export into a scratch folder, load the saved file and compare single elements. One test
 * without the fixture calls the shift conversion directly. Expected values are written out as
 * literals, so a change in the export's mapping has to be repeated here.
 */
#include "PlanFixture.h"
#include "SavedXml.h"
#include "TestFiles.h"
#include "exchange/ImportExportModule.h"
#include "exchange/msproject/MsProjectExport.h"
#include "recalc/CellAccess.h"

#include <gtest/gtest.h>

#include <kvcom/module.h>
#include <kvcom/text.h>
#include <kvwin/user.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace osgard::test {

namespace {

// The saved file with MS Project's namespace as prefix "p".
class SavedProject : public SavedXml {
public:
    // XPath matches an unprefixed name only outside a namespace, so queries on the saved file have
    // to write p: before each element name.
    explicit SavedProject(const std::string& path) : SavedXml(path, "p", "http://schemas.microsoft.com/project") {}
};

// The file against the schema of the MSPDI elements the stand-in writes.
void ExpectValidMspdi(const std::string& path)
{
    // The check runs the external xmllint tool, and an exit code other than 0 fails it, also when
    // the tool is not installed. The single quotes keep a path with spaces in one argument.
    const std::string schema = std::string(KV_SOURCE_DIR) + "/platform/office/msproject/tests/mspdi-subset.xsd";
    EXPECT_EQ(std::system(("xmllint --noout --schema '" + schema + "' '" + path + "'").c_str()), 0);
}

// Gives each test a fresh plan and its own folder. A test changes the plan first and calls Export
// last, because the file shows the plan as it is at that moment.
class MsProjectRun : public ::testing::Test {
protected:
    // The window manager is shared by the tests of the process, so it is reset before the plan is
    // created. Create returns an error text, empty on success; a failed ASSERT here keeps the test
    // body from running.
    void SetUp() override
    {
        kv::win::ResetWindowManager();
        kv::win::SetMessageBoxEcho(false);
        ASSERT_EQ(plan.Create(), "");
        ASSERT_FALSE(folder.empty());
    }
    // Emptying the plan here releases it before the window manager is reset. Left to the
    // destructor, it would go only after TearDown.
    void TearDown() override
    {
        plan = {};
        kv::win::ResetWindowManager();
    }
    // A new state for each call keeps one export from influencing the next. Exceptions pass
    // through to the test, which decides whether they are expected.
    void Export(const std::string& path)
    {
        ImportExportState state;
        ExportToMsProject(state, plan.form.Get(), path);
    }
    // A failed ASSERT leaves only this helper; the calling test goes on, with the failure
    // recorded.
    void SetDate(const char16_t* property, const SYSTEMTIME& st)
    {
        kv::ComPtr<_IData> data;
        ASSERT_TRUE(GetFormPropertyData(plan.form.Get(), property, data.GetAddressOf()));
        data.As<IDateTimeData>()->SetValue(st);
    }
    // Returns the number the calendar gave the new set, which SetJobShiftSet then takes. A SHIFT
    // lists its number, start hour and minute, finish hour and minute.
    int ShiftSet(std::vector<SHIFT> shifts)
    {
        int set = 0;
        plan.calendar->AddShiftSet(shifts.data(), int(shifts.size()), &set);
        return set;
    }

    // folder refers into scratch, so scratch must stay declared before it.
    recalctest::CPlan plan;
    ScratchFolder scratch;
    const std::string& folder = scratch.Path();
};

}  // namespace

TEST(MsProjectTimes, ShiftsBecomeWorkingTimes)
{
    struct Case {
        const char* name;
        std::vector<SHIFT> shifts;
        std::vector<std::pair<int, int>> expected;
    };
    // Expected times are minutes after midnight: 08:00 is 8 * 60 = 480 and 17:00 is 1020. The
    // night shift from 22:00 to 06:00 keeps 1320 to 1439; its part after midnight is dropped.
    const Case cases[] = {
        {"touching shifts merge", {{1, 8, 0, 12, 0}, {2, 12, 0, 17, 0}}, {{480, 1020}}},
        {"a night shift ends at 23:59", {{1, 22, 0, 6, 0}}, {{1320, 1439}}},
        {"two shifts with a break", {{1, 8, 0, 12, 0}, {2, 13, 0, 17, 0}}, {{480, 720}, {780, 1020}}},
        {"no shifts", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pairs are used because they can be compared and printed by gtest, while MinuteSpan
        // defines no comparison.
        std::vector<std::pair<int, int>> got;
        for (const MinuteSpan& s : MsProjectWorkingTimes(c.shifts))
            got.emplace_back(s.from, s.to);
        EXPECT_EQ(got, c.expected);
    }
    // Shifts of one hour every three hours, 00:00-01:00 up to 15:00-16:00. None touch, so merging
    // cannot bring the six down to the permitted five.
    std::vector<SHIFT> six;
    for (int h = 0; h < 6; ++h)
        six.push_back({h + 1, h * 3, 0, h * 3 + 1, 0});
    EXPECT_THROW(MsProjectWorkingTimes(six), std::u16string);
}

// One plan that covers outline, constraints, links, working times and holidays together, so that
// the schema check sees them in one file.
TEST_F(MsProjectRun, FixturePlanGivesTheseElements)
{
    plan.SetProjectStart(recalctest::Date(2023, 1, 9, 8));
    const int dayShifts = ShiftSet({{1, 8, 0, 12, 0}, {2, 12, 0, 17, 0}});
    // GUID_NULL addresses the project's own calendar instead of that of a job.
    plan.calendar->SetJobShiftSet(GUID_NULL, dayShifts);
    int text = 0;
    plan.calendar->AddHolidayText(kv::Bstr(u"8 Марта"), &text);
    // Day and month without a year: the export has to repeat the holiday for each year the project
    // covers.
    plan.calendar->AddHoliday(8, 3, text);

    auto group = plan.AddJob(u"Каркас", u"");
    std::vector<kv::ComPtr<IPlanJobLine>> sided;
    // J0 and J1 go under the group, the other six to the top level. With the group first and the
    // long-named job last this makes ten tasks.
    for (int side = 0; side < 8; ++side) {
        auto job = plan.AddJob(kv::FromUtf8("J" + std::to_string(side)).c_str(), u"1 дн",
                               side < 2 ? group.As<ILine>().Get() : nullptr);
        sided.push_back(job);
    }
    // Longer than the 254 letters that the task name is expected to be cut to.
    const std::u16string longName(300, u'ж');
    auto longJob = plan.AddJob(longName.c_str(), u"2 дн");
    // Chains J2 to J3, J3 to J4, J4 to J5 and J5 to J6 with link types 0 to 3. Only type 1 has a
    // delay, so a lag on a wrong link shows up.
    for (int type = 0; type < 4; ++type)
        plan.AddLink(sided[size_t(type) + 2].Get(), sided[size_t(type) + 3].Get(), type == 1 ? u"2" : u"",
                     LinkType(type));
    plan.Commit();
    // Each job gets the side equal to its number and a day derived from it, such as 13 May for J3,
    // so a mixed-up job or date is noticed.
    for (int side = 0; side < 8; ++side) {
        sided[size_t(side)]->SetConstraintDate(recalctest::Date(2024, 5, 10 + side));
        sided[size_t(side)]->SetSide(JobSide(side));
    }
    plan.Commit();
    // Set after the last Commit, directly before the export. The range from January 2023 to June
    // 2025 contains 8 March three times.
    SetDate(u"FinishDate", recalctest::Date(2025, 6, 30));
    SetDate(u"StartDate", recalctest::Date(2023, 1, 9, 8));

    const std::string path = folder + "/проект.xml";
    ASSERT_NO_THROW(Export(path));
    SavedProject saved(path);
    ASSERT_TRUE(saved.Loaded());

    EXPECT_EQ(saved.All("//p:Task/p:OutlineLevel"),
              (std::vector<std::string>{"1", "2", "2", "1", "1", "1", "1", "1", "1", "1"}));
    EXPECT_EQ(saved.One("//p:Task[p:ID=1]/p:Summary"), "1");
    EXPECT_EQ(saved.One("//p:Task[10]/p:Name").size(), 254u * 2) << "254 Cyrillic letters, two bytes each";
    struct Constraint {
        int side;
        const char* type;
        const char* date;
    };
    // Columns are the plan's side, the ConstraintType expected in the file and its date. A null
    // date means that the element must be absent; "start" means that some date must be present,
    // without checking which.
    const Constraint constraints[] = {{0, "2", "start"},         {1, "0", nullptr},
                                      {2, "1", nullptr},         {3, "4", "2024-05-13T00:00:00"},
                                      {4, "5", "2024-05-14T00:00:00"}, {5, "6", "2024-05-15T00:00:00"},
                                      {6, "7", "2024-05-16T00:00:00"}, {7, "3", "2024-05-17T00:00:00"}};
    for (const Constraint& c : constraints) {
        SCOPED_TRACE(c.side);
        const std::string task = "//p:Task[p:Name='J" + std::to_string(c.side) + "']";
        EXPECT_EQ(saved.One(task + "/p:ConstraintType"), c.type);
        if (!c.date)
            EXPECT_EQ(saved.One(task + "/p:ConstraintDate"), "<none>");
        else if (std::string(c.date) != "start")
            EXPECT_EQ(saved.One(task + "/p:ConstraintDate"), c.date);
        else
            EXPECT_NE(saved.One(task + "/p:ConstraintDate"), "<none>");
    }
    // Link types 0..3 become 3, 2, 1, 0; a delay "2" is two working days of 8 hours.
    const char* linkTypes[] = {"3", "2", "1", "0"};
    // A link is stored at its successor, so type 0, from J2 to J3, is looked up in J3. LinkLag
    // counts tenths of a minute: 2 days * 8 hours * 60 * 10 = 9600. The nine hours of the shift
    // set do not enter into it.
    for (int type = 0; type < 4; ++type) {
        const std::string link = "//p:Task[p:Name='J" + std::to_string(type + 3) + "']/p:PredecessorLink";
        EXPECT_EQ(saved.One(link + "/p:Type"), linkTypes[type]);
        EXPECT_EQ(saved.One(link + "/p:LinkLag"), type == 1 ? "9600" : "0");
    }
    // The project calendar: one working time 08:00-17:00; 8 March off in 2023, 2024 and 2025.
    EXPECT_EQ(saved.All("//p:Calendar[p:UID=1]/p:WeekDays/p:WeekDay[p:DayType=2]//p:FromTime"),
              (std::vector<std::string>{"08:00:00"}));
    EXPECT_EQ(saved.All("//p:Calendar[p:UID=1]/p:WeekDays/p:WeekDay[p:DayType=2]//p:ToTime"),
              (std::vector<std::string>{"17:00:00"}));
    EXPECT_EQ(saved.All("//p:Calendar[p:UID=1]//p:WeekDay[p:DayType=0][p:DayWorking=0]/p:TimePeriod/p:FromDate"),
              (std::vector<std::string>{"2023-03-08T00:00:00", "2024-03-08T00:00:00", "2025-03-08T00:00:00"}));
    // Jobs keep the project's calendar: no base calendar of their own.
    EXPECT_EQ(saved.All("//p:Calendar").size(), 1u);
    ExpectValidMspdi(path);
    // Setting KV_KEEP_MSP copies the file out of the scratch folder to look at it by hand.
    if (getenv("KV_KEEP_MSP"))
        std::system(("cp '" + path + "' /tmp/kv-msp-fixture.xml").c_str());
    (void)longJob;
}

TEST_F(MsProjectRun, SixShiftsEndTheExportAndLeaveNoFile)
{
    std::vector<SHIFT> six;
    for (int h = 0; h < 6; ++h)
        six.push_back({h + 1, h * 3, 0, h * 3 + 1, 0});
    plan.calendar->SetJobShiftSet(GUID_NULL, ShiftSet(six));
    plan.AddJob(u"Работа", u"1 дн");
    plan.Commit();
    const std::string path = folder + "/plan.xml";
    // A try block instead of EXPECT_THROW, because the raised text itself is compared.
    try {
        Export(path);
        ADD_FAILURE() << "the export went through";
    } catch (const std::u16string& text) {
        EXPECT_EQ(text, kErrTooManyShifts);
    }
    // Counts the folder's entries: neither the target file nor a temporary one may remain.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 0);
}

// Holidays carry no year, so without project dates there is no range of years to write them for.
TEST_F(MsProjectRun, WithoutProjectDatesNoHolidayIsWritten)
{
    int text = 0;
    plan.calendar->AddHolidayText(kv::Bstr(u"8 Марта"), &text);
    plan.calendar->AddHoliday(8, 3, text);
    plan.AddJob(u"Фундамент", u"1 дн");
    plan.Commit();
    for (const char16_t* property : {u"StartDate", u"FinishDate"}) {
        kv::ComPtr<_IData> data;
        ASSERT_TRUE(GetFormPropertyData(plan.form.Get(), property, data.GetAddressOf()));
        data.As<IDateTimeData>()->Reset();
    }
    const std::string path = folder + "/plan.xml";
    ASSERT_NO_THROW(Export(path));
    SavedProject saved(path);
    ASSERT_TRUE(saved.Loaded());
    EXPECT_TRUE(saved.All("//p:WeekDay[p:DayType=0]").empty());
    ExpectValidMspdi(path);
}

TEST_F(MsProjectRun, AJobWithItsOwnWeekGetsABaseCalendar)
{
    auto job = plan.AddJob(u"Кровля", u"1 дн");
    // The 7 typed here must not reach the calendar's name, which is expected to carry №1.
    PutCellText(job.As<ILine>().Get(), u"Number", u"7");
    plan.Commit();
    GUID id{};
    job->GetID(&id);
    plan.calendar->AddJob(id);
    int week[7] = {0, 0, 0, 0, 0, 0, 1};
    plan.calendar->GetWeek(GUID_NULL, week);
    // Flipping the value makes the job's week differ from the project's whatever Saturday was
    // there. Without a difference the job would need no calendar of its own.
    week[5] = week[5] == 0 ? 1 : 0;  // Saturday changes
    plan.calendar->SetWeek(id, week);
    const std::string path = folder + "/plan.xml";
    ASSERT_NO_THROW(Export(path));
    SavedProject saved(path);
    EXPECT_EQ(saved.One("//p:Calendar[2]/p:Name"), "Календарь работы №1") << "the number the plan gave the job";
    EXPECT_EQ(saved.One("//p:Task/p:CalendarUID"), saved.One("//p:Calendar[2]/p:UID"));
    ExpectValidMspdi(path);
}

TEST_F(MsProjectRun, ResourcesOfTheJobsBecomeSharedResourcesAndAssignments)
{
    auto first = plan.AddJob(u"Фундамент", u"1 дн");
    auto second = plan.AddJob(u"Стены", u"1 дн");
    plan.Commit();
    // Resource lines as the resource processors leave them; no recalculation follows.
    auto add = [&](IPlanJobLine* job, const char16_t* type) {
        kv::ComPtr<ILine> line;
        INSERT_SUBLINE_STRUCT s{};
        s.iFlags = ISS_CREATE | ISS_INIT | ISS_INSERT | ISS_RETURN_LINE;
        s.clsid = CLSID_QMLine;
        s.pwcLineTypeName = type;
        s.pTypeMgr = plan.types.Get();
        s.iPos = ISP_LAST;
        s.ppRetLine = line.GetAddressOf();
        kv::ComPtr<ILine> parent = kv::ComPtr<IPlanJobLine>(job).As<ILine>();
        parent->InsertSubLine(&s);
        return line;
    };
    // Both jobs get the same crane, differing only in daily spending. With 8 hours a day, 8 and 16
    // give the 1 and 2 units expected below.
    for (auto [job, spending] : {std::pair{first.Get(), 8.0}, std::pair{second.Get(), 16.0}}) {
        kv::ComPtr<ILine> crane = add(job, u"Машина");
        ASSERT_TRUE(crane);
        PutCellText(crane.Get(), u"Code", u"М-1");
        // The semicolon is deliberate: the saved name is expected to have a comma in its place.
        PutCellText(crane.Get(), u"Name", u"Кран; башенный");
        PutCellText(crane.Get(), u"Unit", u"маш.-ч");
        PutCellDouble(crane.Get(), u"Price", 100);
        PutCellDouble(crane.Get(), u"DaySpending", spending);
    }
    kv::ComPtr<ILine> extra = add(first.Get(), u"Доп_затраты");
    ASSERT_TRUE(extra);
    PutCellText(extra.Get(), u"Name", u"Доставка");
    PutCellDouble(extra.Get(), u"Cost", 250);

    const std::string path = folder + "/plan.xml";
    ASSERT_NO_THROW(Export(path));
    SavedProject saved(path);
    const std::string crane = "//p:Resource[p:Name='Кран, башенный']";
    EXPECT_EQ(saved.All(crane + "/p:UID").size(), 1u) << "one resource for both lines";
    // The larger of the two assignments, not their sum of 3.
    EXPECT_EQ(saved.One(crane + "/p:MaxUnits"), "2");
    EXPECT_EQ(saved.One(crane + "/p:Type"), "1") << "a work resource";
    EXPECT_EQ(saved.One(crane + "/p:Group"), "Машины");
    EXPECT_EQ(saved.All("//p:Assignment[p:ResourceUID=" + saved.One(crane + "/p:UID") + "]/p:Units"),
              (std::vector<std::string>{"1", "2"}));
    // An extra cost becomes a resource of another type, whose assignment carries the amount
    // itself.
    const std::string delivery = "//p:Resource[p:Name='Доставка']";
    EXPECT_EQ(saved.One(delivery + "/p:Type"), "2");
    EXPECT_EQ(saved.One("//p:Assignment[p:ResourceUID=" + saved.One(delivery + "/p:UID") + "]/p:Cost"), "250");
    ExpectValidMspdi(path);
}

}  // namespace osgard::test
