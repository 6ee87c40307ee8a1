// The days covered by jobs and the project data the layouts read, over the
// fixture plan.
#include "model/CalJobDays.h"
#include "model/JobLineCells.h"
#include "support/FixturePlan.h"
#include "support/TestDataInfo.h"

#include <kvcom/text.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using caltest::Date;
using caltest::FixturePlan;

// The expected answer is an int because IsJobDay returns one: 1 for a day some job covers, 0 for a
// free day.
struct Day {
    int year, month, day;
    int covered;
};

// Uses EXPECT and prints the date, so one run reports each wrong day instead of stopping at the
// first.
void ExpectCovered(caltest::CTestDataInfo& info, std::initializer_list<Day> days)
{
    for (const Day& d : days)
        EXPECT_EQ(info.IsJobDay(d.year, d.month, d.day), d.covered) << d.year << "-" << d.month << "-" << d.day;
}

// Ties the fixture form to its start and finish property ids. The calendar is null unless a test
// passes one, which leaves job days working but GetDay without an answer.
caltest::CTestDataInfo Info(FixturePlan& plan, ICalendarSettings* calendar = nullptr)
{
    return caltest::CTestDataInfo(plan.form.Get(), calendar, FixturePlan::kStartProp, FixturePlan::kFinishProp);
}

TEST(JobDays, JobsMarkTheirDaysAcrossYearsWhateverTheTimes)
{
    FixturePlan plan;
    // Both end days count in full. From 17:30 on 30 December to 8:00 on 2 January is under three
    // times 24 hours, yet four days are expected, across the turn of the year.
    const SYSTEMTIME a = Date(2030, 12, 30, 17, 30), b = Date(2031, 1, 2, 8, 0);
    // Compared with their times, this finish lies before its start and the job would vanish.
    // Compared by date alone it covers exactly 5 March.
    const SYSTEMTIME c = Date(2031, 3, 5, 23, 0), d = Date(2031, 3, 5, 1, 0);  // one day, finish earlier in it
    // Here the dates themselves are reversed, and neither 9 nor 10 June may be covered: the ends
    // are not swapped.
    const SYSTEMTIME e = Date(2031, 6, 10), f = Date(2031, 6, 9);              // start after the finish
    plan.AddJob(u"1", u"Кладка", &a, &b);
    plan.AddJob(u"2", u"Без начала", nullptr, &b);
    plan.AddJob(u"3", u"Отделка", &c, &d);
    plan.AddJob(u"4", u"Наоборот", &e, &f);
    caltest::CTestDataInfo info = Info(plan);
    ExpectCovered(info, {{2030, 12, 29, 0},
                         {2030, 12, 30, 1},
                         {2030, 12, 31, 1},
                         {2031, 1, 1, 1},
                         {2031, 1, 2, 1},
                         {2031, 1, 3, 0},
                         {2031, 3, 4, 0},
                         {2031, 3, 5, 1},
                         {2031, 3, 6, 0},
                         {2031, 6, 9, 0},
                         {2031, 6, 10, 0},
                         // The same day of the year in another year is another day.
                         {2032, 1, 1, 0}});
}

TEST(JobDays, DeeperJobsCountAndTheSecondMasterDoesNot)
{
    FixturePlan plan;
    const SYSTEMTIME a = Date(2031, 4, 1), b = Date(2031, 4, 2);
    // The group has no dates of its own, so 1 April can be covered only if the search goes down to
    // the job nested in it.
    caltest::CFixtureLine* group = plan.AddJob(u"1", u"Группа", nullptr, nullptr);
    group->Add(caltest::CFixtureLine::Job(FixturePlan::kJobType, u"1.1", u"Вложенная", &a, &a).Get());
    // Lines of another type are no jobs.
    group->Add(caltest::CFixtureLine::Job(kv::MakeGuid("0E1F2A3B-4C5D-4E6F-8091-A2B3C4D5E6F7"), u"x", u"y", &b, &b)
                   .Get());

    // The second master's job and the line of a foreign type above both lie on 2 April. The single
    // expected 0 for that day therefore checks both exclusions, and a 1 there means that one of
    // them was counted.
    kv::ComPtr<caltest::CFixtureMaster> second;
    kv::CreateObject(&second);
    second->m_id = kv::MakeGuid("5E7F9A1B-2C3D-4E5F-8A9B-0C1D2E3F4A5B");
    auto otherSet = caltest::CFixtureLine::Make(FixturePlan::kJobType);
    otherSet->Add(caltest::CFixtureLine::Job(FixturePlan::kJobType, u"9", u"Чужая", &b, &b).Get());
    // The set has the same name and line type as the one jobs are normally read from, so the only
    // thing that rules it out is that its master comes second.
    second->m_props.Add(GUID{}, u"РаботыРесурсы", nullptr, otherSet.Get());
    plan.form->m_masters.push_back(second);

    caltest::CTestDataInfo info = Info(plan);
    ExpectCovered(info, {{2031, 4, 1, 1}, {2031, 4, 2, 0}});
}

TEST(JobDays, WithoutJobDataTheIndexIsEmpty)
{
    FixturePlan plan;
    const SYSTEMTIME a = Date(2031, 4, 1);
    plan.AddJob(u"1", u"Работа", &a, &a);
    // The job was added first, so the plan does have one. Taking the property away makes it
    // unreachable through the master, and that must read as no jobs, not as an error.
    plan.master->m_props.items.clear();  // the first master has no "РаботыРесурсы"
    caltest::CTestDataInfo info = Info(plan);
    ExpectCovered(info, {{2031, 4, 1, 0}});
    std::vector<std::string> jobs;
    EXPECT_FALSE(info.GetDayJobs(2031, 4, 1, &jobs));
    EXPECT_TRUE(jobs.empty());

    // A form without masters still allows a rebuild, which ends with zero covered days.
    FixturePlan noMasters;
    noMasters.form->m_masters.clear();
    orvane::CCalJobDays days(noMasters.form.Get());
    days.Rebuild();
    EXPECT_EQ(days.CoveredDayCount(), 0u);

    orvane::CCalJobDays formless(nullptr);
    // A valid out pointer is passed so that E_FAIL can only stem from the missing form. The next
    // check is the reverse, a real form with a null out pointer, and gives E_INVALIDARG.
    int covered = 7;
    EXPECT_EQ(formless.IsCovered(2031, 4, 1, &covered), E_FAIL);
    EXPECT_EQ(days.IsCovered(2031, 4, 1, nullptr), E_INVALIDARG);
}

TEST(JobDays, DayJobsListNumberAndNameInDataSetOrder)
{
    FixturePlan plan;
    // 5 May lies in both dated jobs and 6 May only in the first, so the two queries below expect
    // two lines and then one. The job without dates belongs in neither answer.
    const SYSTEMTIME a = Date(2031, 5, 1), b = Date(2031, 5, 10), c = Date(2031, 5, 5);
    // Number 2 is added before number 1, so the expected order "2." then "1." would fail if the
    // list were sorted by number.
    plan.AddJob(u"2", u"Фундамент", &a, &b);
    plan.AddJob(u"3", u"Без дат", nullptr, nullptr);
    plan.AddJob(u"1", u"Стены", &c, &c);
    caltest::CTestDataInfo info = Info(plan);

    std::vector<std::string> jobs{"before"};
    ASSERT_TRUE(info.GetDayJobs(2031, 5, 5, &jobs));
    // Appended after what the list held, in the code page of the user.
    const std::vector<std::string> expected{"before", kv::ToAnsi(u"2. Фундамент"), kv::ToAnsi(u"1. Стены")};
    EXPECT_EQ(jobs, expected);

    jobs.clear();
    ASSERT_TRUE(info.GetDayJobs(2031, 5, 6, &jobs));
    EXPECT_EQ(jobs, std::vector<std::string>{kv::ToAnsi(u"2. Фундамент")});
    // Without a list to fill the answer is false, even for a day that has a job.
    EXPECT_FALSE(info.GetDayJobs(2031, 5, 6, nullptr));
}

TEST(JobDays, AskedDaysAreHeldToTheCalendar)
{
    struct Case {
        int year, month, day;
        int wantYear, wantMonth, wantDay;
    };
    // Values outside the calendar move to the nearest valid one: month 13 becomes 12, month 0
    // becomes 1, and years 0 and -5 become 1. The limit of the day depends on the year and month,
    // so 31 February 2031 gives 28, while 30 February 2032 gives 29 in a leap year.
    const Case cases[] = {
        {2031, 13, 1, 2031, 12, 1}, {2031, 0, 5, 2031, 1, 5}, {2031, 2, 31, 2031, 2, 28},
        {2032, 2, 30, 2032, 2, 29}, {0, 1, 1, 1, 1, 1},       {-5, 3, 3, 1, 3, 3},
    };
    for (const Case& c : cases) {
        const common::SPlanDate d = orvane::CCalJobDays::AskedDay(c.year, c.month, c.day);
        EXPECT_EQ(int(d.year), c.wantYear);
        EXPECT_EQ(int(d.month), c.wantMonth);
        EXPECT_EQ(int(d.day), c.wantDay);
    }
    // Distinct days get distinct keys: 31 December and 1 January, and one day in two years.
    EXPECT_NE(orvane::CCalJobDays::DayKey(common::DateMakeDay(2030, 12, 31)),
              orvane::CCalJobDays::DayKey(common::DateMakeDay(2031, 1, 1)));
    // Neither year is a leap year, so 1 March is day 60 in both. A key made from the day of the
    // year alone would be the same for the two.
    EXPECT_NE(orvane::CCalJobDays::DayKey(common::DateMakeDay(2030, 3, 1)),
              orvane::CCalJobDays::DayKey(common::DateMakeDay(2031, 3, 1)));
}

TEST(JobLineCells, ReadsDatesAndTextsOrSaysNo)
{
    // Only StartDate holds a usable date. Empty is a date value with all parts zero, Unset holds
    // an integer despite its name, and Name holds text. Each of these, like a cell that does not
    // exist, must be refused.
    auto line = caltest::CFixtureLine::Make(FixturePlan::kJobType);
    const SYSTEMTIME when = Date(2031, 7, 1, 9, 15);
    line->Cell(u"StartDate", caltest::CFixtureData::DateValue(when).Get())
        ->Cell(u"Empty", caltest::CFixtureData::DateValue(SYSTEMTIME{}).Get())
        ->Cell(u"Unset", caltest::CFixtureData::Int(1).Get())
        ->Cell(u"Name", caltest::CFixtureData::Text(u"Кровля").Get());

    SYSTEMTIME out{};
    EXPECT_TRUE(orvane::ReadCellDate(line.Get(), u"StartDate", &out));
    // The hour is checked because reading a cell keeps the time of day, which is dropped only
    // later when days are compared.
    EXPECT_EQ(out.wHour, 9);
    for (const char16_t* name : {u"Empty", u"Unset", u"Name", u"Missing"})
        EXPECT_FALSE(orvane::ReadCellDate(line.Get(), name, &out)) << kv::ToUtf8(name);

    kv::Bstr text;
    EXPECT_TRUE(orvane::ReadCellText(line.Get(), u"Name", &text));
    EXPECT_EQ(text.Str(), u"Кровля");
    // Text is not made out of a date: a cell of another kind is refused, just as a null line is in
    // the next check.
    EXPECT_FALSE(orvane::ReadCellText(line.Get(), u"StartDate", &text));
    EXPECT_FALSE(orvane::ReadCellText(nullptr, u"Name", &text));
    // A line without a finish covers no day.
    EXPECT_FALSE(orvane::JobCoversDay(line.Get(), common::DateMakeDay(2031, 7, 1)));
}

TEST(ProjectData, TextsDurationAndDayWithoutTheirSources)
{
    FixturePlan plan;
    plan.form->m_props.Add(FixturePlan::kStartProp, u"Начало", caltest::CFixtureData::Text(u"01.03.2031").Get(),
                           nullptr);
    // The property exists but has no data, which must give the same placeholder text as having no
    // form at all, checked further down.
    plan.form->m_props.Add(FixturePlan::kFinishProp, u"Окончание", nullptr, nullptr);  // no data cell
    caltest::CTestDataInfo info = Info(plan);

    // The returned arrays belong to the caller, and the array form of unique_ptr frees them with
    // the matching delete[].
    std::unique_ptr<char[]> start(info.GetStartDateText());
    std::unique_ptr<char[]> finish(info.GetFinishDateText());
    EXPECT_STREQ(start.get(), "01.03.2031");
    EXPECT_STREQ(finish.get(), orvane::kNoDateText);
    // -1 stands for an unknown duration. The property is added after this call and the same object
    // then answers 42, so the value is looked up at each call and the earlier miss is not
    // remembered.
    EXPECT_EQ(info.GetDuration(), -1);

    plan.form->m_props.Add(GUID{}, u"Duration", caltest::CFixtureData::Int(42).Get(), nullptr);
    EXPECT_EQ(info.GetDuration(), 42);

    // With a null form each question still gets its fallback: the placeholder text, -1 for the
    // duration and 0 for a job day.
    caltest::CTestDataInfo formless(nullptr, nullptr, FixturePlan::kStartProp, FixturePlan::kFinishProp);
    std::unique_ptr<char[]> none(formless.GetStartDateText());
    EXPECT_STREQ(none.get(), orvane::kNoDateText);
    EXPECT_EQ(formless.GetDuration(), -1);
    EXPECT_EQ(formless.IsJobDay(2031, 1, 1), 0);

    // Without a calendar the day is not answered and the outs keep what they held.
    int dayType = 77, shiftSet = 78, mark = 79;
    // The year comes last here, unlike in IsJobDay. The outs start with three different values, so
    // a write to one of them or a swap between them would be noticed.
    EXPECT_FALSE(info.GetDay(GUID{}, 8, 3, 2031, &dayType, &shiftSet, &mark));
    EXPECT_EQ(dayType, 77);
    EXPECT_EQ(shiftSet, 78);
    EXPECT_EQ(mark, 79);
}

}  // namespace
