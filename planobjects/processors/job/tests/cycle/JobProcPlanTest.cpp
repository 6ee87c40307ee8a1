// The job processor over a plan of the real host objects and job lines: an
// engine connected to the plan's master gives it the roots, line types and
// cell indices, and each test raises the change it wants by hand.
#include "PlanFixture.h"

#include "processors/job/CostDistrib.h"
#include "processors/job/JobLineProc.h"
#include "processors/job/JobProcHelpers.h"
#include "processors/job/JobTexts.h"
#include "recalc/CellAccess.h"
#include "workingdays/CalendarDayScope.h"
#include "PlanRecalcEnginePeer.h"
#include "recalc/PlanRecalcEngine.h"

#include <gtest/gtest.h>
#include <kvcom/module.h>
#include <kvcom/text.h>

#include "idl/ResourceData.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace recalctest;
using osgard::CPlanRecalcEngine;
using osgard::DateMake;
using osgard::SPlanDate;
using osgard::jobproc::CJobLineProc;

namespace {

// Drives the job processor's steps one at a time over a real plan and checks the cells, return
// values and engine marks they leave. SetUp opens a recalculation on an engine sited on the plan
// and attaches the processor; a test then writes cells and either raises a change through Prepare
// or calls a step directly. Since no change is raised by itself, a step sees just what the test
// wrote before it. The expected numbers rest on working days of 540 minutes, 8:00 to 17:00, with
// Saturday and Sunday off.
class JobProcOnPlan : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(plan.Create(), "");
        // The order of these steps matters: the site is built on the plan's master, the engine
        // needs the site before a recalculation can begin, and the processor attaches to an engine
        // whose recalculation is already open. A failed ASSERT here ends SetUp, and gtest then
        // skips the test body but still runs TearDown.
        kv::CreateObject(site.GetAddressOf(), plan.master.Get());
        engine.SetSite(site.Get(), 0);
        ASSERT_EQ(engine.BeginRecalc(), S_OK);
        ASSERT_EQ(proc.Attach(&engine), S_OK);
    }
    void TearDown() override
    {
        // The recalculation opened in SetUp is closed before the plan commits, so the commit does
        // not run inside the pass the test held open.
        engine.EndRecalc();
        plan.Commit();
    }

    static GUID IdOf(ILine* line)
    {
        GUID id{};
        line->GetID(&id);
        return id;
    }

    // The engine's classification of an edit of the job's cell, then the prepare step.
    int EditCell(IPlanJobLine* job, int cell)
    {
        // The current change is copied and then overwritten, so fields not named here keep what an
        // earlier edit in the same test left in them. The cell index is translated through the
        // engine's own table, because a change carries the cell's id and not the JC_ constant. The
        // cell's value is not touched: a test writes it first and raises the edit afterwards.
        osgard::SChange edited = engine.Change();
        edited.kind = EK_CELL_CHANGED;
        edited.lineKind = osgard::LineKind::Job;
        edited.dataSet = osgard::DataSet::Jobs;
        edited.line = IdOf(job);
        edited.cell = engine.JobCells()[cell];
        engine.SetChange(edited);
        return proc.Prepare();
    }

    // Writes the two cells without raising a change. A test that wants Prepare to treat the dates
    // as an edit has to call EditCell as well.
    static void SetDates(IPlanJobLine* job, const SYSTEMTIME& start, const SYSTEMTIME& finish)
    {
        job->SetStartDate(start);
        job->SetFinishDate(finish);
    }

    // The job's early and late starts and finishes, as the schedule writes them.
    static void SetEarlyLate(IPlanJobLine* job, const SYSTEMTIME& startEarly, const SYSTEMTIME& finishEarly,
                             const SYSTEMTIME& startLate, const SYSTEMTIME& finishLate)
    {
        job->SetStartDateEarly(startEarly);
        job->SetFinishDateEarly(finishEarly);
        job->SetStartDateLate(startLate);
        job->SetFinishDateLate(finishLate);
    }

    // Takes the getter as a member pointer, so one helper serves the text cells of the job. The
    // view is copied into the returned string, which therefore outlives the local BSTR.
    static std::u16string Text(HRESULT (IPlanJobLine::*get)(BSTR*) noexcept, IPlanJobLine* job)
    {
        kv::Bstr s;
        (job->*get)(&s);
        return std::u16string(s.View());
    }

    // Members are destroyed in reverse order, so the processor goes before the engine it is
    // attached to, and the engine before the site and the plan. Keep this order when adding a
    // member that refers to one of them.
    CPlan plan;
    kv::ComPtr<CEngineSite> site;
    CPlanRecalcEngine engine;
    CJobLineProc proc;
};

// Prepare corrects the stored cell itself: 150 becomes 100 and -5 becomes 0, while 40 stays. The
// result is 0 in each case, so a corrected percentage does not stop the pass, unlike a negative
// labour.
TEST_F(JobProcOnPlan, EnteredCompletionIsHeldWithinAHundred)
{
    auto job = plan.AddJob(u"Кладка", u"2");
    struct {
        double entered, stored;
    } cases[] = {{150, 100}, {-5, 0}, {40, 40}};
    for (const auto& c : cases) {
        job->SetCompletionPer(c.entered);
        EXPECT_EQ(EditCell(job, osgard::JC_CompletionPer), 0) << c.entered;
        double v = -1;
        job->GetCompletionPer(&v);
        EXPECT_EQ(v, c.stored) << c.entered;
    }
}

// A negative entry is both corrected and refused: the cell goes from -3 to 0 and Prepare returns
// E_FAIL. The entry of 7 afterwards shows that the failure is not remembered for the next edit.
TEST_F(JobProcOnPlan, NegativeLabourIsZeroedAndEndsThePass)
{
    auto job = plan.AddJob(u"Кладка", u"2");
    job->SetLabour(-3);
    EXPECT_EQ(EditCell(job, osgard::JC_Labour), E_FAIL);
    double v = -1;
    job->GetLabour(&v);
    EXPECT_EQ(v, 0);
    job->SetLabour(7);
    EXPECT_EQ(EditCell(job, osgard::JC_Labour), 0);
}

// The milestone flag wins over the critical one: 1 and 1 gives the milestone text, and critical
// shows only when the milestone flag is 0. The edited cell alternates between the two flags, since
// an edit of either one has to rewrite the type.
TEST_F(JobProcOnPlan, WorkTypeFollowsMilestoneAndCritical)
{
    auto job = plan.AddJob(u"Кладка", u"2");
    struct {
        int mile, critical, cell;
        const char16_t* type;
    } cases[] = {
        {1, 1, osgard::JC_Critical, u"Веха"},
        {0, 1, osgard::JC_MileStone, u"Критическая работа"},
        {0, 0, osgard::JC_Critical, u"Работа"},
        {1, 0, osgard::JC_MileStone, u"Веха"},
    };
    for (const auto& c : cases) {
        job->SetMileStone(c.mile);
        job->SetCritical(c.critical);
        EXPECT_EQ(EditCell(job, c.cell), 0);
        EXPECT_EQ(Text(&IPlanJobLine::GetWorkType, job), c.type) << c.mile << " " << c.critical;
    }
}

TEST_F(JobProcOnPlan, GroupJobKeepsNoVolumeOfItsOwn)
{
    auto group = plan.AddJob(u"Коробка", u"2");
    // This job below the first one is what makes the first a group; without it the volume of 5
    // would belong to a plain job.
    plan.AddJob(u"Кладка", u"2", group.Get());
    group->SetVolume(5);
    // For a group the entered volume is set back to 0 and Prepare answers 1, the result for an
    // edit that needs no process step. A start date edited on the same group still gives 0, so it
    // is the cell that decides and not the group alone.
    EXPECT_EQ(EditCell(group, osgard::JC_Volume), 1);
    double v = -1;
    group->GetVolume(&v);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(EditCell(group, osgard::JC_StartDate), 0);
}

// Half of 1080 minutes is 540, exactly the first day's shift. The performed finish must then be
// that shift's end, 8 January 17:00, and not the start of the next one, 9 January 8:00, although
// no working time lies between the two.
TEST_F(JobProcOnPlan, HalfCompletedJobEndsItsPerformanceWithTheFirstShift)
{
    auto job = plan.AddJob(u"Кладка", u"2");
    SetDates(job, Date(2024, 1, 8, 8), Date(2024, 1, 9, 17));  // 1080 working minutes
    // These tests pair the calculation type with the value that leads the performance: 1 with the
    // volume, 2 with the percentage, 3 with the cost.
    job->SetVolumeCalcType(2);
    job->SetCompletionPer(50);
    // The performance steps take no job argument and work on the processor's current job, so it
    // has to be set before the first of them is called.
    proc.SetCurrentJob(job);
    EXPECT_EQ(proc.Performance().PerformanceFromPercent(), S_OK);
    int minutes = 0;
    job->GetPerformedMinutes(&minutes);
    EXPECT_EQ(minutes, 540);
    SYSTEMTIME finish{};
    job->GetPerformedFinishDate(&finish);
    EXPECT_EQ(DateText(finish), "2024-01-08 17:00");
}

TEST_F(JobProcOnPlan, GroupRollsUpItsLeafJobs)
{
    auto group = plan.AddJob(u"Коробка", u"10");
    auto a = plan.AddJob(u"Кладка", u"1", group.Get());
    auto b = plan.AddJob(u"Перекрытие", u"1", group.Get());
    SetDates(a, Date(2024, 1, 8, 8), Date(2024, 1, 8, 17));
    SetDates(b, Date(2024, 1, 9, 8), Date(2024, 1, 9, 17));
    SetDates(group, Date(2024, 1, 8, 8), Date(2024, 1, 9, 17));
    // The split below is of this text and not of the group's two-day span: half of 10 gives 5
    // performed and 5 residual, where the dates would give one day each.
    osgard::PutCellText(group.Get(), u"Duration", u"10");
    a->SetPerformedMinutes(540);
    b->SetPerformedMinutes(0);
    int percent = -1;
    // The percentage is the leaves' performed minutes over their working minutes: 540 + 0 of 540 +
    // 540 gives 50. It comes back through the pointer and is also written into the group's
    // completion cell.
    EXPECT_EQ(proc.RollUp().RollUpGroupProgress(group, &percent), S_OK);
    EXPECT_EQ(percent, 50);
    double completion = 0;
    group->GetCompletionPer(&completion);
    EXPECT_EQ(completion, 50);
    // The job line shows the plain numbers in its duration unit.
    EXPECT_EQ(osgard::LeadingInt(Text(&IPlanJobLine::GetPerformedDuration, group)), 5);
    EXPECT_EQ(osgard::LeadingInt(Text(&IPlanJobLine::GetResidualDuration, group)), 5);
}

// A leaf's working minutes, given again from one roll-up to the next, follow
// its dates and the calendar's days.
TEST_F(JobProcOnPlan, GroupRollUpFollowsTheLeafDatesAndTheCalendar)
{
    auto group = plan.AddJob(u"Коробка", u"10");
    auto a = plan.AddJob(u"Кладка", u"1", group.Get());
    auto b = plan.AddJob(u"Перекрытие", u"1", group.Get());
    SetDates(a, Date(2024, 1, 8, 8), Date(2024, 1, 8, 17));  // Monday
    SetDates(group, Date(2024, 1, 8, 8), Date(2024, 1, 11, 17));
    a->SetPerformedMinutes(540);
    // The steps build on one another, and a keeps 540 performed of its 540 minutes throughout.
    // With b on Tuesday that is 540 of 1080, or 50. With Tuesday off b has no working time, so 540
    // of 540 gives 100. Wednesday brings 50 again. Tuesday to Thursday with Tuesday still off adds
    // 1080, and 540 of 1620 gives 33. With Tuesday back b has 1620, and 540 of 2160 gives 25.
    const struct {
        const char* what;
        // An ASSERT inside one of these lambdas returns from the lambda alone, so after a failed
        // calendar edit the roll-up and its percentage check still run.
        std::function<void()> change;
        int percent;
    } steps[] = {
        {"b on Tuesday", [&] { SetDates(b, Date(2024, 1, 9, 8), Date(2024, 1, 9, 17)); }, 50},
        {"Tuesday off", [&] { ASSERT_EQ(plan.calendar->SetDay(GUID_NULL, 9, 1, 2024, CAL_DAY_OFF, 0), S_OK); }, 100},
        {"b moved to Wednesday", [&] { SetDates(b, Date(2024, 1, 10, 8), Date(2024, 1, 10, 17)); }, 50},
        {"b from Tuesday to Thursday", [&] { SetDates(b, Date(2024, 1, 9, 8), Date(2024, 1, 11, 17)); }, 33},
        {"Tuesday back", [&] { ASSERT_EQ(plan.calendar->SetDay(GUID_NULL, 9, 1, 2024, -1, 0), S_OK); }, 25},
    };
    for (const auto& step : steps) {
        step.change();
        int percent = -1;
        EXPECT_EQ(proc.RollUp().RollUpGroupProgress(group, &percent), S_OK) << step.what;
        EXPECT_EQ(percent, step.percent) << step.what;
    }
}

// A group's duration is the count of working days over its members' span,
// the same whether a calendar day scope keeps the days or not: the weekend
// and a day off are left out.
TEST_F(JobProcOnPlan, GroupDurationCountsTheWorkingDaysOfItsSpan)
{
    plan.SetProjectStart(Date(2024, 1, 1));
    auto group = plan.AddJob(u"Коробка", u"10");
    auto a = plan.AddJob(u"Кладка", u"1", group.Get());
    auto b = plan.AddJob(u"Перекрытие", u"1", group.Get());
    SetDates(a, Date(2024, 1, 8, 8), Date(2024, 1, 9, 17));    // Monday to Tuesday
    SetDates(b, Date(2024, 1, 12, 8), Date(2024, 1, 16, 17));  // Friday to the next Tuesday
    // The span runs from 8 to 16 January. With the 10th off and the weekend of the 13th and 14th
    // out, the 8th, 9th, 11th, 12th, 15th and 16th remain, which makes 6. The 11th counts although
    // neither member works on it: the span is counted, not the members' own days.
    ASSERT_EQ(plan.calendar->SetDay(GUID_NULL, 10, 1, 2024, CAL_DAY_OFF, 0), S_OK);  // Wednesday
    EXPECT_EQ(proc.Totals().AggregateGroup(group), S_OK);
    const std::u16string walked = Text(&IPlanJobLine::GetDuration, group);
    EXPECT_EQ(osgard::LeadingInt(walked), 6);
    {
        osgard::workingdays::CCalendarDayScope scope;
        // The duration is overwritten first, so the second text can equal the first one only if
        // AggregateGroup wrote it again inside the scope.
        group->SetDuration(kv::Bstr(u"0"));
        EXPECT_EQ(proc.Totals().AggregateGroup(group), S_OK);
        EXPECT_EQ(Text(&IPlanJobLine::GetDuration, group), walked);
    }
}

// Job A ends on a Friday; its late dates lie two working days after its
// early ones. B starts on the Tuesday after the weekend, C on the Monday.
TEST_F(JobProcOnPlan, FloatIsCountedInWorkingDaysOverTheWeekend)
{
    auto a = plan.AddJob(u"А", u"5");
    auto b = plan.AddJob(u"Б", u"1");
    auto c = plan.AddJob(u"В", u"1");
    SetDates(a, Date(2024, 1, 8, 8), Date(2024, 1, 12, 17));
    // From the early start on Monday to the late start on Wednesday lie two working days, the 8th
    // and the 9th. From the early finish on Friday to the late finish on Tuesday lie also two, the
    // 12th and the 15th, once the weekend is left out. Both pairs agree on a total float of 2.
    SetEarlyLate(a, Date(2024, 1, 8, 8), Date(2024, 1, 12, 17), Date(2024, 1, 10, 8), Date(2024, 1, 16, 17));
    SetDates(b, Date(2024, 1, 16, 8), Date(2024, 1, 16, 17));
    SetDates(c, Date(2024, 1, 15, 8), Date(2024, 1, 15, 17));
    plan.AddLink(a, b, u"0", LT_EB);

    // Sets the current job, counts the float anew and compares the numbers with the texts. The
    // expected text is built from a single character, so this helper serves counts from 0 to 9
    // only.
    auto check = [&](int total, int free) {
        proc.SetCurrentJob(a);
        ASSERT_EQ(proc.Float().UpdateJobFloat(), S_OK);
        int days = -1;
        a->GetTotalSlackDays(&days);
        EXPECT_EQ(days, total);
        a->GetSlackDays(&days);
        EXPECT_EQ(days, free);
        EXPECT_EQ(Text(&IPlanJobLine::GetTotalSlack, a), std::u16string(1, char16_t(u'0' + total)) + u" дн");
        EXPECT_EQ(Text(&IPlanJobLine::GetSlack, a), std::u16string(1, char16_t(u'0' + free)) + u" дн");
    };
    // Between a's finish on Friday 17:00 and b's start on Tuesday 8:00 lies Monday's shift alone,
    // which gives a free float of 1 day.
    check(2, 1);
    // The link to b stays. C starts on Monday at 8:00, with no working time after a's finish, and
    // the successor that leaves the least room decides: the free float drops to 0 while the total
    // stays at 2.
    plan.AddLink(a, c, u"0", LT_EB);
    check(2, 0);
}

// Floats of years, past the day texts the process shares: each text reads
// as its count, when first written and when counted again.
TEST_F(JobProcOnPlan, FloatTextsOfYearsReadAsTheirCounts)
{
    auto a = plan.AddJob(u"А", u"5");
    auto b = plan.AddJob(u"Б", u"1");
    SetDates(a, Date(2024, 1, 8, 8), Date(2024, 1, 12, 17));
    SetEarlyLate(a, Date(2024, 1, 8, 8), Date(2024, 1, 12, 17), Date(2044, 1, 11, 8), Date(2044, 1, 15, 17));
    // Five working days in seven over 18 years come to roughly 4,700 days of free float, and 20
    // years to the late dates give roughly 5,200 of total float. That keeps the free float above
    // 4096 and the total above the free one.
    SetDates(b, Date(2042, 1, 14, 8), Date(2042, 1, 14, 17));
    plan.AddLink(a, b, u"0", LT_EB);
    // The second round counts the same floats over cells that already hold them, so a text that
    // came out right only on its first writing would show here.
    for (int round = 0; round < 2; ++round) {
        proc.SetCurrentJob(a);
        ASSERT_EQ(proc.Float().UpdateJobFloat(), S_OK);
        int total = -1, free = -1;
        a->GetTotalSlackDays(&total);
        a->GetSlackDays(&free);
        EXPECT_GT(free, 4096);
        EXPECT_GT(total, free);
        EXPECT_EQ(Text(&IPlanJobLine::GetTotalSlack, a), osgard::jobproc::NumberText(total) + u" дн") << round;
        EXPECT_EQ(Text(&IPlanJobLine::GetSlack, a), osgard::jobproc::NumberText(free) + u" дн") << round;
    }
}

TEST_F(JobProcOnPlan, LaterConstraintHasNoFloat)
{
    auto a = plan.AddJob(u"А", u"5");
    SetDates(a, Date(2024, 1, 8, 8), Date(2024, 1, 12, 17));
    a->SetStartDateEarly(Date(2024, 1, 8, 8));
    a->SetStartDateLate(Date(2024, 1, 10, 8));
    // The early and late starts lie two days apart, yet the JS_LATER side makes both floats 0.
    // They are written as 0 and shown as such, not left unset.
    a->SetSide(JS_LATER);
    proc.SetCurrentJob(a);
    ASSERT_EQ(proc.Float().UpdateJobFloat(), S_OK);
    int days = -1;
    a->GetTotalSlackDays(&days);
    EXPECT_EQ(days, 0);
    a->GetSlackDays(&days);
    EXPECT_EQ(days, 0);
}

// Writes straight into the property's data object and raises no change, so a step learns of the
// new value only by reading the property again. The ASSERTs end this helper, not the test that
// called it.
void SetFormInt(IForm* form, const char16_t* name, int value)
{
    kv::ComPtr<_IData> data;
    ASSERT_TRUE(osgard::GetFormPropertyData(form, name, data.GetAddressOf()));
    ASSERT_EQ(data->put_Int(value), S_OK);
}

// Starting from -1 makes a getter that writes nothing show up as -1 and not as a plausible 0.
double Value(IPlanJobLine* job, HRESULT (IPlanJobLine::*get)(double*) noexcept)
{
    double v = -1;
    (job->*get)(&v);
    return v;
}

TEST_F(JobProcOnPlan, EarnedValueIndicators)
{
    auto job = plan.AddJob(u"Кладка", u"2");
    job->SetPerformedWorksBaseCost(100);
    // The planned cost is chosen just above the performed one, so the difference and the quotient
    // both need rounding. 100 - 100.004 = -0.004 has to become 0, and 100 / 100.004, about
    // 0.99996, has to become exactly 1.
    job->SetPlanedWorksBaseCost(100.004);
    job->SetPerformedWorksActualCost(0);
    EXPECT_EQ(proc.EarnedValue().UpdateScheduleVariance(job), S_OK);
    EXPECT_EQ(Value(job, &IPlanJobLine::GetDeviationFormCalPlan), 0.0) << "-0.004 is written as 0";
    // The actual cost is 0 here and would be the divisor. The index is written as 0 in that case,
    // while the cost variance, a plain difference, still gives 100 - 0 = 100.
    EXPECT_EQ(proc.EarnedValue().UpdateCostIndex(job), S_OK);
    EXPECT_EQ(Value(job, &IPlanJobLine::GetDeviationCostIndex), 0.0) << "no actual cost, no index";
    EXPECT_EQ(proc.EarnedValue().UpdateCostVariance(job), S_OK);
    EXPECT_EQ(Value(job, &IPlanJobLine::GetDeviationFromCost), 100.0);
    EXPECT_EQ(proc.EarnedValue().UpdateScheduleIndex(job), S_OK);
    EXPECT_EQ(Value(job, &IPlanJobLine::GetDeviationCalPlanIndex), 1.0);

    // Without a report date nothing is compared.
    SetFormInt(plan.form, u"IsReportDateSet", 0);
    // The cells get values other than 0 before each step, so the zeros expected below show that
    // the step cleared them and did not merely leave them empty.
    job->SetEfficiencyKoef(5);
    EXPECT_EQ(proc.EarnedValue().UpdateEfficiencyKoef(job), S_OK);
    EXPECT_EQ(Value(job, &IPlanJobLine::GetEfficiencyKoef), 0.0);
    job->SetPerformedWorksActualCost(40);
    job->SetReportPerformDuration(30);
    EXPECT_EQ(proc.EarnedValue().UpdateReportDateState(job), S_OK);
    EXPECT_EQ(Value(job, &IPlanJobLine::GetPerformedWorksActualCost), 0.0);
    EXPECT_EQ(Value(job, &IPlanJobLine::GetReportPerformDuration), 0.0);
    // With no report date there is no performance to project from, and the estimate at completion
    // is the planned cost of 700.
    job->SetCost(700);
    EXPECT_EQ(proc.EarnedValue().UpdateEstimateAtCompletion(job), S_OK);
    EXPECT_EQ(Value(job, &IPlanJobLine::GetPreliminaryEstimateEnd), 700.0);
}

TEST_F(JobProcOnPlan, ReportDateStateOfAFinishedAndOfAStartedJob)
{
    SetFormInt(plan.form, u"IsReportDateSet", 1);
    auto done = plan.AddJob(u"Готово", u"1");
    SetDates(done, Date(2024, 1, 8, 8), Date(2024, 1, 8, 17));
    done->SetCompletionPer(100);
    done->SetPerformedMinutes(540);
    done->SetPerformedCost(250);
    // The job ended on the 8th, before the Friday that stands in for this Sunday. Its performed
    // cost of 250 is therefore taken whole as the actual cost, and its performed duration is 100
    // percent.
    done->SetReportDate(Date(2024, 1, 14, 12));  // a Sunday: Friday counts
    EXPECT_EQ(proc.EarnedValue().UpdateReportDateState(done), S_OK);
    EXPECT_EQ(Value(done, &IPlanJobLine::GetPerformedWorksActualCost), 250.0);
    EXPECT_EQ(Value(done, &IPlanJobLine::GetReportPerformDuration), 100.0);

    auto later = plan.AddJob(u"Потом", u"1");
    SetDates(later, Date(2024, 1, 16, 8), Date(2024, 1, 16, 17));
    later->SetCompletionPer(10);
    // 54 minutes are 10 percent of the 540, so the job does claim some progress. The old actual
    // cost of 9 must still be cleared to 0, since the job starts on the 16th, after the report
    // date.
    later->SetPerformedMinutes(54);
    later->SetPerformedWorksActualCost(9);
    later->SetReportDate(Date(2024, 1, 14, 12));
    EXPECT_EQ(proc.EarnedValue().UpdateReportDateState(later), S_OK);
    EXPECT_EQ(Value(later, &IPlanJobLine::GetPerformedWorksActualCost), 0.0) << "starts after the report date";
}

// The distribution of the job's own days: a job without a finish gets its
// whole cost as one entry, and the jobs after it are distributed all the same.
TEST_F(JobProcOnPlan, CostDistributionGoesOnAfterAJobWithoutFinish)
{
    osgard::jobproc::CCostDistribProc costs;
    ASSERT_EQ(costs.Attach(&engine), S_OK);
    auto open = plan.AddJob(u"Без срока", u"2");
    auto dated = plan.AddJob(u"Со сроком", u"2");
    // A zeroed SYSTEMTIME stands for a job without a finish date. There are no days to spread
    // over, so the 300 is kept as a single entry.
    open->SetFinishDate(SYSTEMTIME{});
    open->SetCost(300);
    SetDates(dated, Date(2024, 1, 12, 8), Date(2024, 1, 15, 17));
    // The engine's set is filled by hand with the open job first. If the finish step gave up at
    // that job, the dated one behind it would be left without its days.
    osgard::CPlanRecalcEnginePeer::m_CostDistribJobs(engine) = {IdOf(open), IdOf(dated)};
    EXPECT_EQ(costs.Finish(), 0);

    // Reads a job's stored distribution back as plain numbers. A cell with no distribution object,
    // or one whose count cannot be read, gives an empty list, so the comparison below fails
    // without a null pointer being used.
    auto days = [](IPlanJobLine* job) {
        kv::ComPtr<_IData> data;
        job->GetDaysCostDistribution(data.GetAddressOf());
        auto d = data.As<IDaysCostDistribution>();
        std::vector<double> out;
        int n = 0;
        if (d && SUCCEEDED(d->GetCount(&n)))
            for (int i = 0; i < n; ++i) {
                double v = 0;
                d->GetDayValue(i, &v);
                out.push_back(v);
            }
        return out;
    };
    EXPECT_EQ(days(open), (std::vector<double>{300}));
    EXPECT_EQ(days(dated).size(), 2u) << "Friday and Monday, not the weekend";
}

// The reverse of the step from the percentage: a performed finish at the end of the first shift
// covers 540 of 1080 minutes, which gives a completion of 50.
TEST_F(JobProcOnPlan, EnteredPerformedFinishGivesTheShare)
{
    auto job = plan.AddJob(u"Кладка", u"2");
    SetDates(job, Date(2024, 1, 8, 8), Date(2024, 1, 9, 17));
    job->SetPerformedFinishDate(Date(2024, 1, 8, 17));
    proc.SetCurrentJob(job);
    EXPECT_EQ(proc.Performance().PerformanceFromFinishDate(), S_OK);
    EXPECT_EQ(Value(job, &IPlanJobLine::GetCompletionPer), 50.0);
    int minutes = 0;
    job->GetPerformedMinutes(&minutes);
    EXPECT_EQ(minutes, 540);
}

TEST_F(JobProcOnPlan, VolumeRateOfAJobWithoutWorkingTimeIsZero)
{
    auto job = plan.AddJob(u"Кладка", u"2");
    job->SetVolume(90);
    proc.SetCurrentJob(job);
    double rate = -1;
    // Saturday and Sunday hold no working minutes, so the rate would divide 90 by 0. The step
    // still succeeds and returns 0.
    SetDates(job, Date(2024, 1, 13, 8), Date(2024, 1, 14, 17));  // a weekend
    EXPECT_EQ(proc.Performance().VolumePerWorkingMinute(&rate), S_OK);
    EXPECT_EQ(rate, 0.0);
    SetDates(job, Date(2024, 1, 8, 8), Date(2024, 1, 8, 17));
    // The current job is the same as before and only its dates moved. The rate follows them, 90
    // over 540, so the minutes counted for the weekend must not be reused.
    EXPECT_EQ(proc.Performance().VolumePerWorkingMinute(&rate), S_OK);
    EXPECT_DOUBLE_EQ(rate, 90.0 / 540);
}

// Only the changed leaf is in the set; its group is brought up to date with
// it, and the set is empty for the next finish step.
TEST_F(JobProcOnPlan, PerformanceUpdateReachesTheGroupAndEmptiesTheSet)
{
    SetFormInt(plan.form, u"IsReportDateSet", 1);
    auto group = plan.AddJob(u"Коробка", u"2");
    auto leaf = plan.AddJob(u"Кладка", u"1", group.Get());
    SetDates(leaf, Date(2024, 1, 8, 8), Date(2024, 1, 8, 17));
    leaf->SetCompletionPer(100);
    leaf->SetPerformedMinutes(540);
    leaf->SetPerformedCost(250);
    leaf->SetReportDate(Date(2024, 1, 10, 12));
    // Empties the set of whatever building the plan put there, so that the leaf added next is its
    // only entry.
    engine.TakePerformanceJobs();
    engine.AddPerformanceJob(IdOf(leaf));
    // The leaf takes its 250 first and the group then sums its leaves, so the group is updated
    // although its own id was not in the set.
    proc.EarnedValue().CalcReportDateIndicators();
    EXPECT_EQ(Value(leaf, &IPlanJobLine::GetPerformedWorksActualCost), 250.0);
    EXPECT_EQ(Value(group, &IPlanJobLine::GetPerformedWorksActualCost), 250.0);
    EXPECT_TRUE(engine.PerformanceJobs().empty());
    // A later addition of the same job is taken again.
    engine.AddPerformanceJob(IdOf(leaf));
    EXPECT_EQ(engine.PerformanceJobs().size(), 1u);
    // The next pass and the steps run alone read the report-date flag as it stands then.
    SetFormInt(plan.form, u"IsReportDateSet", 0);
    // With the flag off the leaf's actual cost is cleared and the group's sum follows it down to
    // 0. A flag remembered from the first pass would leave 250 in both.
    proc.EarnedValue().CalcReportDateIndicators();
    EXPECT_EQ(Value(leaf, &IPlanJobLine::GetPerformedWorksActualCost), 0.0);
    EXPECT_EQ(Value(group, &IPlanJobLine::GetPerformedWorksActualCost), 0.0);
    SetFormInt(plan.form, u"IsReportDateSet", 1);
    EXPECT_EQ(proc.EarnedValue().UpdateReportDateState(leaf), S_OK);
    EXPECT_EQ(Value(leaf, &IPlanJobLine::GetPerformedWorksActualCost), 250.0);
}

// Wraps a GUID in a data object, the form in which the link list takes its keys. The check is an
// EXPECT because an ASSERT cannot be used in a function that returns a value.
kv::ComPtr<IUnknown> GuidObject(const GUID& id)
{
    kv::ComPtr<_IData> data;
    EXPECT_EQ(CoCreateInstance(CLSID_GuidData, nullptr, CLSCTX_ALL, _IData::iid, data.PutVoid()), S_OK);
    data.As<IGuidData>()->SetGUID(id);
    return kv::ComPtr<IUnknown>(data.Get());
}

// Creates a line of the named type and inserts it last below the holder, which may be a job, one
// of the engine's roots or another resource. The result of the insertion is not checked here: on
// failure the returned pointer is null, so a caller should assert it before use.
kv::ComPtr<ILine> AddResource(ILine* holder, ITypeManager2* types, const char16_t* type, const char16_t* name)
{
    kv::ComPtr<ILine> line;
    INSERT_SUBLINE_STRUCT s{};
    s.iFlags = ISS_CREATE | ISS_INIT | ISS_INSERT | ISS_RETURN_LINE;
    s.clsid = CLSID_QMLine;
    s.pwcLineTypeName = type;
    s.pTypeMgr = types;
    s.iPos = ISP_LAST;
    s.ppRetLine = line.GetAddressOf();
    holder->InsertSubLine(&s);
    if (line)
        osgard::PutCellText(line, u"Name", name);
    return line;
}

// Gives the list of pairs, a job and a resource line below it, that a resource keeps in one of its
// cells. Pairs inserted through it are the ones the processor later finds and removes.
kv::ComPtr<IJobLinkList> JobLinks(ILine* resource)
{
    kv::ComPtr<_IData> data;
    EXPECT_EQ(osgard::GetCellData(resource, u"JobsGUID", data.GetAddressOf()), S_OK);
    return data.As<IJobLinkList>();
}

TEST_F(JobProcOnPlan, RenamedMachineLeavesTheResourcesOfOtherNames)
{
    auto job = plan.AddJob(u"Кладка", u"2");
    auto machine = AddResource(job.As<ILine>().Get(), plan.types, u"Машина", u"Кран");
    ASSERT_TRUE(machine);
    ILine* machines = engine.Root(osgard::RT_MACHINES).Get();
    auto crane = AddResource(machines, plan.types, u"Машина", u"Кран");
    auto digger = AddResource(machines, plan.types, u"Машина", u"Экскаватор");
    // Both resources start with the same pair, so after the edit the difference between them can
    // come only from their names.
    for (ILine* resource : {crane.Get(), digger.Get()})
        ASSERT_EQ(JobLinks(resource)->Insert(0, GuidObject(IdOf(job)), GuidObject(IdOf(machine))), S_OK);

    {
        // EditCell serves job cells only, so the change is built here. The line is a machine, but
        // the data set is Jobs because it lies below a job and not among the machine resources,
        // and its cell id comes from the machine table.
        osgard::SChange edited = engine.Change();
        edited.kind = EK_CELL_CHANGED;
        edited.lineKind = osgard::LineKind::Machine;
        edited.dataSet = osgard::DataSet::Jobs;
        edited.line = IdOf(machine);
        edited.cell = engine.MachineCells()[osgard::HC_Name];
        engine.SetChange(edited);
    }
    EXPECT_EQ(proc.Prepare(), 0);

    // Neither a found position nor the -1 for a missing pair equals -2, so a Find that writes
    // nothing fails the check.
    int index = -2;
    JobLinks(crane)->Find(GuidObject(IdOf(job)), GuidObject(IdOf(machine)), &index);
    EXPECT_EQ(index, 0) << "the same name keeps the pair";
    JobLinks(digger)->Find(GuidObject(IdOf(job)), GuidObject(IdOf(machine)), &index);
    EXPECT_EQ(index, -1);
}

TEST_F(JobProcOnPlan, MaterialCostIsSpreadOverTheJobsWorkingDays)
{
    osgard::jobproc::CCostDistribProc costs;
    ASSERT_EQ(costs.Attach(&engine), S_OK);
    auto job = plan.AddJob(u"Кладка", u"2");
    SetDates(job, Date(2024, 1, 12, 8), Date(2024, 1, 15, 17));  // Friday and Monday
    job->SetVolume(10);
    auto material = AddResource(job.As<ILine>().Get(), plan.types, u"Материал", u"Цемент");
    ASSERT_TRUE(material);
    osgard::PutCellDouble(material, u"Price", 2);
    osgard::PutCellDouble(material, u"Rate", 3);
    // Charging 0 spreads the cost evenly over the working minutes between the material's own
    // dates, set below to match the job's.
    osgard::PutCellInt(material, u"CostCharging", 0);
    SYSTEMTIME s = Date(2024, 1, 12, 8), f = Date(2024, 1, 15, 17);
    osgard::PutCellDate(material, u"StartDate", &s);
    osgard::PutCellDate(material, u"FinishDate", &f);
    ASSERT_EQ(costs.DistributeJob(job), S_OK);
    ASSERT_EQ(costs.Resources().size(), 1u);
    // The cost is volume 10 times rate 3 times price 2, or 60, and the amount is that cost per
    // working minute: 60 over 1080. Each of the two days has 540 minutes and so gets 30.
    EXPECT_NEAR(costs.Resources()[0].amount, 60.0 / 1080, 1e-12);
    std::vector<double> days = costs.Resources()[0].res.costDays;
    ASSERT_EQ(days.size(), 2u);
    EXPECT_NEAR(days[0], 30, 1e-9);
    EXPECT_NEAR(days[1], 30, 1e-9);
}

// A job distributed again with the same dates and resources keeps its days,
// and takes new ones when only its calendar changed: the day that held its
// start went off.
TEST_F(JobProcOnPlan, CostDaysFollowACalendarChangeAlone)
{
    osgard::jobproc::CCostDistribProc costs;
    ASSERT_EQ(costs.Attach(&engine), S_OK);
    auto job = plan.AddJob(u"Кладка", u"2");
    SetDates(job, Date(2024, 1, 12, 8), Date(2024, 1, 15, 17));  // Friday and Monday
    auto extra = AddResource(job.As<ILine>().Get(), plan.types, u"Доп_затраты", u"Доставка");
    ASSERT_TRUE(extra);
    osgard::PutCellDouble(extra, u"CostTotal", 50);
    // Charging 1 puts the whole cost on the day that holds the job's start, which is why the first
    // list has 50 on Friday and 0 on Monday.
    osgard::PutCellInt(extra, u"CostCharging", 1);
    // Returns a copy, so a later distribution cannot change a list already read. The checked at()
    // throws when no resource was listed, which gtest reports as a failure.
    auto costDays = [&] { return costs.Resources().at(0).res.costDays; };
    ASSERT_EQ(costs.DistributeJob(job), S_OK);
    EXPECT_EQ(costDays(), (std::vector<double>{50, 0}));
    ASSERT_EQ(costs.DistributeJob(job), S_OK);
    EXPECT_EQ(costDays(), (std::vector<double>{50, 0}));
    ASSERT_EQ(plan.calendar->SetDay(GUID_NULL, 12, 1, 2024, CAL_DAY_OFF, 0), S_OK);
    ASSERT_EQ(costs.DistributeJob(job), S_OK);
    EXPECT_EQ(costDays(), (std::vector<double>{0})) << "Monday, after the start; Tuesday after the finish";
}

// A spread additional cost is its total over the job's working minutes, which
// follow the calendar and the job's dates from one distribution to the next.
TEST_F(JobProcOnPlan, SpreadCostFollowsTheCalendarAndTheDates)
{
    osgard::jobproc::CCostDistribProc costs;
    ASSERT_EQ(costs.Attach(&engine), S_OK);
    auto job = plan.AddJob(u"Кладка", u"2");
    auto extra = AddResource(job.As<ILine>().Get(), plan.types, u"Доп_затраты", u"Доставка");
    ASSERT_TRUE(extra);
    osgard::PutCellDouble(extra, u"CostTotal", 54);
    osgard::PutCellInt(extra, u"CostCharging", 0);
    // The total of 54 stays and only the minutes change. Friday and Monday give 1080, or 0.05 a
    // minute; with Friday off Monday alone has 540, or 0.1; Monday and Tuesday make 1080 again,
    // and with Friday back the three days make 1620. The first and fourth steps share their
    // minutes but not their days.
    struct Step {
        const char* what;
        SYSTEMTIME finish;
        bool fridayOff;
        double minutes;
    } const steps[] = {
        {"Friday and Monday", Date(2024, 1, 15, 17), false, 1080},
        {"the same again", Date(2024, 1, 15, 17), false, 1080},
        {"Friday off", Date(2024, 1, 15, 17), true, 540},
        {"on to Tuesday", Date(2024, 1, 16, 17), true, 1080},
        {"Friday back", Date(2024, 1, 16, 17), false, 1620},
    };
    for (const Step& step : steps) {
        SetDates(job, Date(2024, 1, 12, 8), step.finish);
        // The day is written in each step, also where its state stays the same, so the second step
        // covers a calendar write that changes nothing.
        ASSERT_EQ(plan.calendar->SetDay(GUID_NULL, 12, 1, 2024, step.fridayOff ? CAL_DAY_OFF : CAL_DAY_WORKING, 0), S_OK);
        ASSERT_EQ(costs.DistributeJob(job), S_OK) << step.what;
        ASSERT_EQ(costs.Resources().size(), 1u) << step.what;
        EXPECT_DOUBLE_EQ(costs.Resources()[0].amount, 54 / step.minutes) << step.what;
    }
}

// A job distributed again takes its kept list and days only while every cell
// they are made from reads as before: after each edit the list and days equal
// those of a processor that never distributed the job, and differ from the
// ones before the edit.
TEST_F(JobProcOnPlan, KeptSpreadingFollowsEveryCellItIsMadeFrom)
{
    auto job = plan.AddJob(u"Кладка", u"2");
    SetDates(job, Date(2024, 1, 12, 8), Date(2024, 1, 17, 17));
    job->SetVolume(10);
    job->SetCostWage(300);
    ILine* jobLine = job.As<ILine>().Get();
    auto labour = AddResource(jobLine, plan.types, u"Затраты", u"Каменщик");
    auto material = AddResource(jobLine, plan.types, u"Материал", u"Цемент");
    auto machine = AddResource(jobLine, plan.types, u"Машина", u"Кран");
    auto extra = AddResource(jobLine, plan.types, u"Доп_затраты", u"Доставка");
    ASSERT_TRUE(labour && material && machine && extra);
    osgard::PutCellDouble(labour, u"Rate", 2);
    SYSTEMTIME s = Date(2024, 1, 12, 8), f = Date(2024, 1, 16, 17);
    for (ILine* line : {material.Get(), machine.Get()}) {
        osgard::PutCellDouble(line, u"Price", 2);
        osgard::PutCellDouble(line, u"Rate", 3);
        osgard::PutCellInt(line, u"CostCharging", 0);
        osgard::PutCellDate(line, u"StartDate", &s);
        osgard::PutCellDate(line, u"FinishDate", &f);
    }
    osgard::PutCellInt(material, u"UsesProfile", 0);
    osgard::PutCellDouble(extra, u"CostTotal", 54);
    osgard::PutCellInt(extra, u"CostCharging", 0);

    using Entries = std::vector<std::vector<uint64_t>>;
    // Numbers are compared by their bits, so a kept result has to equal a fresh one exactly and
    // not within a tolerance.
    auto bits = [](double v) {
        uint64_t b = 0;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    // Flattens each listed resource into one row of integers, so that whole distributions compare
    // with a single ==. The number of days goes in before the days themselves, which keeps cost
    // days and spending days from running into each other when their lengths differ.
    auto listed = [&](osgard::jobproc::CCostDistribProc& costs) {
        Entries out;
        for (const auto& e : costs.Resources()) {
            const auto& r = e.res;
            std::vector<uint64_t>& v = out.emplace_back();
            v = {common::DateOrderKey(r.start), common::DateOrderKey(r.finish), uint64_t(r.profile), uint64_t(r.charging),
                 uint64_t(r.daysMoved), bits(r.quantityPerMinute), bits(e.amount), r.costTarget ? 1u : 0u,
                 r.spendingTarget ? 1u : 0u};
            for (const auto& [from, to] : r.segments)
                v.insert(v.end(), {common::DateOrderKey(from), common::DateOrderKey(to)});
            for (const auto* days : {&r.costDays, &r.spendingDays}) {
                v.push_back(days->size());
                for (double d : *days)
                    v.push_back(bits(d));
            }
        }
        return out;
    };
    osgard::jobproc::CCostDistribProc kept;
    ASSERT_EQ(kept.Attach(&engine), S_OK);
    ASSERT_EQ(kept.DistributeJob(job), S_OK);
    Entries before = listed(kept);
    ASSERT_EQ(before.size(), 4u);

    SYSTEMTIME later = Date(2024, 1, 15, 12);
    // The job and its dated lines where the edits below leave them, moved on
    // by `days`: to working days alike the days kept before are taken.
    auto moved = [&](int days) {
        // For 0 the job runs from Friday the 12th to Thursday the 18th, and for 7 from the 19th to
        // the 25th. A shift by whole weeks keeps the weekdays, so the pattern of working days and
        // weekend is the same unless the calendar differs there.
        SetDates(job, Date(2024, 1, 12 + days, 8), Date(2024, 1, 18 + days, 17));
        // The SYSTEMTIME here holds a length and not a date: wDay is the number of days.
        SYSTEMTIME length{};
        length.wDay = 5;  // its working days, Friday to Thursday
        job->SetDurationTime(length);
        // The material runs from the first date to Monday noon, and the machine from Monday noon
        // to the third date. These are the dates the single edits before have already given them,
        // so moving back by 0 restores that state.
        SYSTEMTIME dates[] = {Date(2024, 1, 12 + days, 8), Date(2024, 1, 15 + days, 12), Date(2024, 1, 16 + days, 17)};
        osgard::PutCellDate(material, u"StartDate", &dates[0]);
        osgard::PutCellDate(material, u"FinishDate", &dates[1]);
        osgard::PutCellDate(machine, u"StartDate", &dates[1]);
        osgard::PutCellDate(machine, u"FinishDate", &dates[2]);
    };
    // The edits run in this order and are not undone, so each one starts from the state the
    // previous ones left. A new edit must change something compared below, because a result equal
    // to the one before it counts as a failure.
    struct Edit {
        const char* what;
        std::function<void()> apply;
    } const edits[] = {
        {"the same again", [] {}},
        {"material price", [&] { osgard::PutCellDouble(material, u"Price", 5); }},
        {"material rate", [&] { osgard::PutCellDouble(material, u"Rate", 4); }},
        {"material profile", [&] { osgard::PutCellInt(material, u"UsesProfile", 3); }},
        {"material finish", [&] { osgard::PutCellDate(material, u"FinishDate", &later); }},
        {"material charged at the start", [&] { osgard::PutCellInt(material, u"CostCharging", 1); }},
        {"machine price", [&] { osgard::PutCellDouble(machine, u"Price", 7); }},
        {"machine start", [&] { osgard::PutCellDate(machine, u"StartDate", &later); }},
        {"labour rate", [&] { osgard::PutCellDouble(labour, u"Rate", 3); }},
        {"labour charged at the finish", [&] { osgard::PutCellInt(labour, u"CostCharging", 2); }},
        {"additional cost", [&] { osgard::PutCellDouble(extra, u"CostTotal", 81); }},
        {"job volume", [&] { job->SetVolume(12); }},
        {"job wage", [&] { job->SetCostWage(400); }},
        {"job finish", [&] { job->SetFinishDate(Date(2024, 1, 18, 17)); }},
        {"everything a week on", [&] { moved(7); }},
        {"everything a week back", [&] { moved(0); }},
        {"everything a week on, the day after it shortened", [&] {
             // The 26th is the Friday after the moved job's finish on Thursday the 25th. A shift
             // from 8:00 to 16:00 gives it 480 minutes in place of 540, so the calendar is no
             // longer alike around the two positions of the job.
             const SHIFT shorter{1, 8, 0, 16, 0};
             int set = -1;
             ASSERT_EQ(plan.calendar->AddShiftSet(&shorter, 1, &set), S_OK);
             ASSERT_EQ(plan.calendar->SetDay(GUID_NULL, 26, 1, 2024, CAL_DAY_WORKING, set), S_OK);
             moved(7);
         }},
        {"everything a week on, onto a day off", [&] {
             // The 23rd is the Tuesday on which the moved machine line finishes, so the day off
             // falls inside the job. The next edit gives the day back and touches no date, which
             // leaves the calendar as the only reason for a new result.
             ASSERT_EQ(plan.calendar->SetDay(GUID_NULL, 23, 1, 2024, CAL_DAY_OFF, 0), S_OK);
             moved(7);
         }},
        {"the day back at work", [&] { ASSERT_EQ(plan.calendar->SetDay(GUID_NULL, 23, 1, 2024, -1, 0), S_OK); }},
    };
    for (const Edit& edit : edits) {
        edit.apply();
        ASSERT_EQ(kept.DistributeJob(job), S_OK) << edit.what;
        // The new processor has nothing kept from an earlier distribution, so its result is
        // counted in full and serves as the reference for the kept one.
        osgard::jobproc::CCostDistribProc fresh;
        ASSERT_EQ(fresh.Attach(&engine), S_OK);
        ASSERT_EQ(fresh.DistributeJob(job), S_OK) << edit.what;
        const Entries after = listed(kept);
        EXPECT_EQ(after, listed(fresh)) << edit.what;
        if (std::strcmp(edit.what, "the same again") == 0)
            EXPECT_EQ(after, before);
        else
            EXPECT_NE(after, before) << edit.what;
        // Each edit is compared with the state just before it and not with the first one. The move
        // back by a week, for instance, has to differ from the move forward.
        before = after;
    }
}

// The resources below a job at every level are distributed: a material under
// the labour line as well as one of the job's own.
TEST_F(JobProcOnPlan, ResourcesAtEveryLevelBelowTheJobAreDistributed)
{
    // Says where the material goes: nowhere, beside the labour line, or below it. The labour line
    // is there in each case, so one resource is listed without a material and two with it.
    enum Holder { None, Job, Labour };
    const Holder cases[] = {None, Job, Labour};
    for (Holder holder : cases) {
        osgard::jobproc::CCostDistribProc costs;
        ASSERT_EQ(costs.Attach(&engine), S_OK);
        // Each round adds another job to the same plan. The counts below still hold, because the
        // list covers only the job that was distributed.
        auto job = plan.AddJob(u"Кладка", u"2");
        SetDates(job, Date(2024, 1, 12, 8), Date(2024, 1, 15, 17));
        job->SetVolume(10);
        auto labour = AddResource(job.As<ILine>().Get(), plan.types, u"Затраты", u"Каменщик");
        ASSERT_TRUE(labour);
        ILine* under = holder == Job ? job.As<ILine>().Get() : holder == Labour ? labour.Get() : nullptr;
        if (under) {
            auto material = AddResource(under, plan.types, u"Материал", u"Цемент");
            ASSERT_TRUE(material);
            osgard::PutCellDouble(material, u"Price", 2);
            osgard::PutCellDouble(material, u"Rate", 3);
            SYSTEMTIME s = Date(2024, 1, 12, 8), f = Date(2024, 1, 15, 17);
            osgard::PutCellDate(material, u"StartDate", &s);
            osgard::PutCellDate(material, u"FinishDate", &f);
        }
        ASSERT_EQ(costs.DistributeJob(job), S_OK) << holder;
        ASSERT_EQ(costs.Resources().size(), under ? 2u : 1u) << holder;
        if (under)
            EXPECT_NEAR(costs.Resources()[1].amount, 60.0 / 1080, 1e-12) << holder;
    }
}

TEST_F(JobProcOnPlan, PerformedValuesNeverExceedThePlannedOnes)
{
    auto job = plan.AddJob(u"Кладка", u"2");
    struct {
        const char* what;
        double planned, performed;
        int cell;
        double stored;
    } volumes[] = {
        {"performed volume above the volume", 10, 15, osgard::JC_PerformedVolume, 10},
        {"volume lowered below the performed", 5, 8, osgard::JC_Volume, 5},
        {"performed volume within", 10, 4, osgard::JC_PerformedVolume, 4},
    };
    // The performed volume is held to the volume whichever of the two was edited: 15 entered
    // against 10 becomes 10, and lowering the volume to 5 pulls the performed 8 down to 5. The 4
    // within 10 is left alone.
    for (const auto& c : volumes) {
        job->SetVolume(c.planned);
        job->SetPerformedVolume(c.performed);
        EXPECT_EQ(EditCell(job, c.cell), 0) << c.what;
        EXPECT_EQ(Value(job, &IPlanJobLine::GetPerformedVolume), c.stored) << c.what;
    }
    job->SetCost(100);
    job->SetPerformedCost(150);
    EXPECT_EQ(EditCell(job, osgard::JC_PerformedCost), 0);
    EXPECT_EQ(Value(job, &IPlanJobLine::GetPerformedCost), 100.0);
}

TEST_F(JobProcOnPlan, EnteredPerformedFinishKeepsOnlyItsDay)
{
    auto job = plan.AddJob(u"Кладка", u"2");
    SYSTEMTIME typed = Date(2024, 1, 9, 17, 30);
    // Real days of the week run from 0 to 6, so this value can only be a mark. With it the entered
    // time of day is dropped and Prepare returns 0; without it the date keeps its 17:30 and
    // Prepare returns 1.
    typed.wDayOfWeek = 0xFFFF;
    job->SetPerformedFinishDate(typed);
    SYSTEMTIME stored{};
    job->GetPerformedFinishDate(&stored);
    // The mark has to survive being stored in the job line before Prepare can see it. Where the
    // line normalises the weekday there is nothing to test, and the test is skipped instead of
    // failing.
    if (stored.wDayOfWeek != 0xFFFF)
        GTEST_SKIP() << "the job line keeps no day-of-week mark";
    EXPECT_EQ(EditCell(job, osgard::JC_PerformedFinishDate), 0);
    job->GetPerformedFinishDate(&stored);
    EXPECT_EQ(DateText(stored), "2024-01-09 00:00");

    SYSTEMTIME plain = Date(2024, 1, 9, 17, 30);
    plain.wDayOfWeek = 2;
    job->SetPerformedFinishDate(plain);
    EXPECT_EQ(EditCell(job, osgard::JC_PerformedFinishDate), 1);
    job->GetPerformedFinishDate(&stored);
    EXPECT_EQ(DateText(stored), "2024-01-09 17:30");
}

TEST_F(JobProcOnPlan, MachinesQuantityFollowsTheMachineLines)
{
    auto bare = plan.AddJob(u"Без машин", u"2");
    // A job without machine lines cannot hold a quantity, so the entered 2 is set back to 0.
    bare->SetMachinesQuantity(2);
    EXPECT_EQ(EditCell(bare, osgard::JC_MachinesQuantity), 0);
    int n = -1;
    bare->GetMachinesQuantity(&n);
    EXPECT_EQ(n, 0);

    auto job = plan.AddJob(u"С машинами", u"2");
    ILine* line = job.As<ILine>().Get();
    auto first = AddResource(line, plan.types, u"Машина", u"Кран");
    auto second = AddResource(line, plan.types, u"Машина", u"Кран");
    osgard::PutCellInt(first, u"Amount", 1);
    osgard::PutCellInt(second, u"Amount", 2);
    // The job's quantity is given to each machine line: amounts of 1 and 2 both become 2. It is
    // neither shared out among the lines nor replaced by their sum of 3.
    job->SetMachinesQuantity(2);
    EXPECT_EQ(EditCell(job, osgard::JC_MachinesQuantity), 0);
    for (ILine* machine : {first.Get(), second.Get()}) {
        int amount = -1;
        osgard::GetCellInt(machine, u"Amount", &amount);
        EXPECT_EQ(amount, 2);
    }
}

TEST_F(JobProcOnPlan, DurationCalcTypeGivesTheResourcesTheJobsDates)
{
    auto job = plan.AddJob(u"Кладка", u"2");
    auto outer = plan.AddJob(u"Чужая", u"2");
    for (IPlanJobLine* j : {job.Get(), outer.Get()})
        SetDates(j, Date(2024, 1, 8, 8), Date(2024, 1, 9, 17));
    // Both jobs have the same dates and take the same edit. The outer mark is the one difference
    // that keeps the second job's machine from getting the dates.
    outer->SetOuterJob(1);
    auto machine = AddResource(job.As<ILine>().Get(), plan.types, u"Машина", u"Кран");
    auto outerMachine = AddResource(outer.As<ILine>().Get(), plan.types, u"Машина", u"Кран");
    for (IPlanJobLine* j : {job.Get(), outer.Get()}) {
        j->SetDurationCalcType(0);
        EXPECT_EQ(EditCell(j, osgard::JC_DurationCalcType), 0);
    }
    SYSTEMTIME st{};
    osgard::GetCellDate(machine, u"StartDate", &st);
    EXPECT_EQ(DateText(st), "2024-01-08 08:00");
    osgard::GetCellDate(machine, u"FinishDate", &st);
    EXPECT_EQ(DateText(st), "2024-01-09 17:00");
    SYSTEMTIME untouched{};
    osgard::GetCellDate(outerMachine, u"StartDate", &untouched);
    EXPECT_NE(DateText(untouched), "2024-01-08 08:00") << "an outer job's resources stay";
}

TEST_F(JobProcOnPlan, EditsMarkTheEngine)
{
    auto job = plan.AddJob(u"Кладка", u"2");
    // The marks are reset before the edits, so the values read afterwards come from those edits. A
    // start date sets the date mark to 1, while a duration sets it to 2, raises the duration flag
    // and counts one converted duration.
    engine.SetDateEditMark(0);
    EXPECT_EQ(EditCell(job, osgard::JC_StartDate), 0);
    EXPECT_EQ(engine.DateEditMark(), 1);
    engine.SetDurationEdited(false);
    EXPECT_EQ(EditCell(job, osgard::JC_Duration), 0);
    EXPECT_EQ(engine.DateEditMark(), 2);
    EXPECT_TRUE(engine.DurationEdited());
    EXPECT_EQ(proc.DurationsConverted(), 1);
    // The two edits above may have put the job into the set already; emptying it shows that the
    // report date edit adds the job by itself.
    engine.TakePerformanceJobs();
    EXPECT_EQ(EditCell(job, osgard::JC_ReportDate), 0);
    EXPECT_EQ(engine.PerformanceJobs(), std::vector<GUID>{IdOf(job)});
    // The finish step sets the count of converted durations back to 0, so the count belongs to one
    // pass.
    EXPECT_EQ(proc.Finish(), 0);
    EXPECT_EQ(proc.DurationsConverted(), 0);
}

TEST_F(JobProcOnPlan, WhichChangesConcernTheJobProcessor)
{
    auto job = plan.AddJob(u"Кладка", u"2");
    auto material = AddResource(job.As<ILine>().Get(), plan.types, u"Материал", u"Цемент");
    struct {
        const char* what;
        int item;
        osgard::LineKind lineKind;
        osgard::DataSet dataSet;
        int result;
    } cases[] = {
        {"material inserted under a job", EK_LINE_INSERTED, osgard::LineKind::Material, osgard::DataSet::Jobs, 0},
        {"material inserted among the resources", EK_LINE_INSERTED, osgard::LineKind::Material, osgard::DataSet::Materials, 1},
        {"link changed", EK_CELL_CHANGED, osgard::LineKind::Link, osgard::DataSet::Links, 0},
        {"cost line", EK_CELL_CHANGED, osgard::LineKind::Cost, osgard::DataSet::Jobs, 0},
        {"job inserted", EK_LINE_INSERTED, osgard::LineKind::Job, osgard::DataSet::Jobs, 0},
        {"job removed", EK_LINE_REMOVED, osgard::LineKind::Job, osgard::DataSet::Jobs, 0},
        {"nothing of a line", EK_FORM_PROPERTY, osgard::LineKind::None, osgard::DataSet::None, 1},
    };
    for (const auto& c : cases) {
        osgard::SChange edited = engine.Change();
        edited.kind = c.item;
        edited.lineKind = c.lineKind;
        edited.dataSet = c.dataSet;
        // The same material line is named in each case, whatever line kind the case claims. The
        // result therefore rests on the kind of change, the line kind and the data set: a material
        // inserted below a job gives 0, and one among the resources gives 1.
        edited.line = IdOf(material);
        engine.SetChange(edited);
        EXPECT_EQ(proc.Prepare(), c.result) << c.what;
    }
    // A unit property converts the leaf jobs and needs no process step.
    {
        osgard::SChange edited = engine.Change();
        edited.kind = EK_FORM_PROPERTY;
        edited.lineKind = osgard::LineKind::Job;
        engine.SetChange(edited);
    }
    // The leaf list is set by hand, since this conversion goes over the engine's leaf jobs and not
    // over the changed line. An entry that is no job makes Prepare fail with E_FAIL.
    osgard::CPlanRecalcEnginePeer::m_LeafJobs(engine) = {job.As<ILine>()};
    EXPECT_EQ(proc.Prepare(), 1);
    osgard::CPlanRecalcEnginePeer::m_LeafJobs(engine) = {material};
    EXPECT_EQ(proc.Prepare(), E_FAIL) << "an entry that is no job";
    // The material is taken out of the leaf list again, so it does not stand there as a job when
    // TearDown ends the recalculation.
    osgard::CPlanRecalcEnginePeer::m_LeafJobs(engine).clear();
}

TEST_F(JobProcOnPlan, GroupFloatDatesConcernItOnlyWithFloatCells)
{
    auto group = plan.AddJob(u"Коробка", u"2");
    plan.AddJob(u"Кладка", u"2", group.Get());
    EXPECT_EQ(EditCell(group, osgard::JC_StartDateEarly), 0);
    // An id of -1 makes the total float cell count as absent. A group's early date then has
    // nothing to feed, and the same edit that gave 0 now gives 1.
    osgard::CPlanRecalcEnginePeer::m_JobCells(engine)[osgard::JC_TotalSlack] = -1;
    EXPECT_EQ(EditCell(group, osgard::JC_StartDateEarly), 1);
}

TEST_F(JobProcOnPlan, OwnerJobIsTheNearestOne)
{
    auto group = plan.AddJob(u"Коробка", u"2");
    auto sub = plan.AddJob(u"Кладка", u"2", group.Get());
    auto machine = AddResource(sub.As<ILine>().Get(), plan.types, u"Машина", u"Кран");
    kv::ComPtr<IPlanJobLine> owner;
    // The search starts above the given line, so a top-level group has no owner job, even though
    // it is a job itself, and the output stays null. For the machine the nearest job is the one it
    // lies in, not the group above.
    EXPECT_FALSE(osgard::jobproc::FindOwnerJob(group, owner.GetAddressOf()));
    EXPECT_FALSE(owner);
    ASSERT_TRUE(osgard::jobproc::FindOwnerJob(machine, owner.GetAddressOf()));
    EXPECT_EQ(IdOf(owner), IdOf(sub));
    EXPECT_FALSE(osgard::jobproc::FindOwnerJob(machine, nullptr));
}

TEST_F(JobProcOnPlan, ContractPriceSharesOfTheFirstLevelCost)
{
    auto a = plan.AddJob(u"А", u"2");
    auto b = plan.AddJob(u"Б", u"2");
    a->SetCost(100);
    b->SetCost(300);
    // A job below a line of another type is no first-level job, and has its share.
    auto machine = AddResource(b.As<ILine>().Get(), plan.types, u"Машина", u"Кран");
    ASSERT_TRUE(machine);
    auto below = plan.AddJob(u"В", u"2", machine.Get());
    ASSERT_TRUE(below);
    below->SetCost(40);
    double total = 0;
    EXPECT_EQ(osgard::jobproc::SumFirstLevelJobCost(plan.form, &total), S_OK);
    // The total is 100 + 300. The 40 of the job below the machine is left out of it but still
    // measured against it, 40 of 400 being 10 percent, so the shares of all three jobs add up to
    // more than 100.
    EXPECT_EQ(total, 400);
    EXPECT_EQ(osgard::jobproc::UpdateContractPriceShares(plan.form), S_OK);
    EXPECT_EQ(Value(a, &IPlanJobLine::GetContractPriceShare), 25.0);
    EXPECT_EQ(Value(b, &IPlanJobLine::GetContractPriceShare), 75.0);
    EXPECT_EQ(Value(below, &IPlanJobLine::GetContractPriceShare), 10.0);
    // With both first-level costs at 0 the total is 0 and there is nothing to divide by. The step
    // still returns S_OK and leaves the old shares as they were.
    a->SetCost(0);
    b->SetCost(0);
    EXPECT_EQ(osgard::jobproc::UpdateContractPriceShares(plan.form), S_OK);
    EXPECT_EQ(Value(a, &IPlanJobLine::GetContractPriceShare), 25.0) << "a total of 0 writes nothing";
    EXPECT_EQ(osgard::jobproc::SumFirstLevelJobCost(nullptr, &total), E_POINTER);
}

TEST_F(JobProcOnPlan, ReportDateCuttingTheJobInHalf)
{
    SetFormInt(plan.form, u"IsReportDateSet", 1);
    auto job = plan.AddJob(u"Кладка", u"2");
    SetDates(job, Date(2024, 1, 8, 8), Date(2024, 1, 9, 17));
    job->SetCompletionPer(80);
    job->SetPerformedMinutes(864);
    // The report date falls at the start of the second shift, so 540 of the 1080 minutes lie
    // before it. The result is 50 percent although 80 percent, 864 minutes, are already done: the
    // report date cuts off what was performed later.
    job->SetReportDate(Date(2024, 1, 9, 8));
    EXPECT_EQ(proc.EarnedValue().UpdateReportDateState(job), S_OK);
    EXPECT_EQ(Value(job, &IPlanJobLine::GetReportPerformDuration), 50.0);
}

TEST_F(JobProcOnPlan, PlannedBaseCostBeforeAndAfterTheBasePlan)
{
    SetFormInt(plan.form, u"IsReportDateSet", 1);
    auto job = plan.AddJob(u"Кладка", u"2");
    auto base = AddResource(engine.Root(osgard::RT_BASE_PLAN).Get(), plan.types, u"Базовый план работы", u"Кладка");
    ASSERT_TRUE(base);
    SYSTEMTIME s = Date(2024, 1, 8, 8), f = Date(2024, 1, 9, 17);
    osgard::PutCellDate(base, u"StartDate", &s);
    osgard::PutCellDate(base, u"FinishDate", &f);
    // The job finds its base plan by this id. The dates compared with the report date are those of
    // the base-plan line, while the cost of 900 comes from the job.
    job->SetBaseLineID(IdOf(base));
    job->SetBaseCost(900);
    // On the 5th the base plan has not begun, so nothing is planned yet. On the 12th it has ended,
    // and the whole 900 counts. The base line's dates are the 8th and the 9th.
    job->SetReportDate(Date(2024, 1, 5, 12));
    EXPECT_EQ(proc.EarnedValue().UpdatePlannedBaseCost(job), S_OK);
    EXPECT_EQ(Value(job, &IPlanJobLine::GetPlanedWorksBaseCost), 0.0);
    job->SetReportDate(Date(2024, 1, 12, 12));
    EXPECT_EQ(proc.EarnedValue().UpdatePlannedBaseCost(job), S_OK);
    EXPECT_EQ(Value(job, &IPlanJobLine::GetPlanedWorksBaseCost), 900.0);
    // Without a base-plan line nothing was planned.
    job->SetBaseLineID(GUID_NULL);
    EXPECT_EQ(proc.EarnedValue().UpdatePlannedBaseCost(job), S_OK);
    EXPECT_EQ(Value(job, &IPlanJobLine::GetPlanedWorksBaseCost), 0.0);
    EXPECT_EQ(proc.EarnedValue().UpdateDeviationCompletion(job), S_OK);
    EXPECT_EQ(Value(job, &IPlanJobLine::GetDeviationCompletion), 0.0);
}

TEST_F(JobProcOnPlan, GroupPerformanceSumsItsLeavesOnly)
{
    auto group = plan.AddJob(u"Коробка", u"2");
    auto middle = plan.AddJob(u"Этаж", u"2", group.Get());
    auto a = plan.AddJob(u"Кладка", u"1", middle.Get());
    auto b = plan.AddJob(u"Перекрытие", u"1", group.Get());
    a->SetPerformedWorksActualCost(30);
    b->SetPerformedWorksActualCost(12);
    // A figure far larger than the others, on a job that is itself a group: if it were added, the
    // sum would be far from the 30 + 12 = 42 of the two leaves.
    middle->SetPerformedWorksActualCost(1000);
    auto machine = AddResource(b.As<ILine>().Get(), plan.types, u"Машина", u"Кран");
    ASSERT_TRUE(machine);
    // Walked at every depth, or by levels within the jobs root while no job
    // lies below a line of another type; one that does is a leaf too.
    ILine* const tree = engine.Root(osgard::RT_JOBS).Get();
    const GUID jobType = engine.LineType(osgard::LT_JOB);
    const struct {
        bool jobBelowMachine;
        bool byLevels;
        double sum;
    } cases[] = {{false, true, 42.0}, {true, false, 47.0}};
    // The order of the cases matters, because the job below the machine stays in the plan once it
    // is added. It breaks the rule that jobs lie below jobs only, so the walk by levels is no
    // longer allowed, and its 5 raises the sum from 42 to 47.
    for (const auto& c : cases) {
        if (c.jobBelowMachine) {
            auto below = plan.AddJob(u"Разгрузка", u"1", machine.Get());
            ASSERT_TRUE(below);
            below->SetPerformedWorksActualCost(5);
        }
        EXPECT_EQ(osgard::jobproc::TypeLinesBelowTypeOnly(tree, jobType), c.byLevels);
        // The group is summed once without the tree and once with it. Both ways of walking have to
        // give the same sum, so a leaf missed by one of them shows up here.
        for (ILine* within : {static_cast<ILine*>(nullptr), tree}) {
            EXPECT_EQ(proc.EarnedValue().RollUpGroupPerformance(group.As<ILine>().Get(), within), S_OK);
            EXPECT_EQ(Value(group, &IPlanJobLine::GetPerformedWorksActualCost), c.sum);
        }
    }
    EXPECT_EQ(proc.EarnedValue().RollUpGroupPerformance(nullptr), E_INVALIDARG);
}

TEST_F(JobProcOnPlan, SummaryOfTheChangedJob)
{
    auto job = plan.AddJob(u"Кладка", u"2");
    SetDates(job, Date(2024, 1, 8, 8), Date(2024, 1, 9, 17));
    job->SetVolume(12);
    job->SetDurationCalcType(1);
    auto machine = AddResource(job.As<ILine>().Get(), plan.types, u"Машина", u"Кран");
    {
        osgard::SChange edited = engine.Change();
        // The changed line is the machine, and the summary has to climb from it to the job that
        // holds it. The line stays the same in the cases below, so only the line kind decides
        // whether a job is looked for.
        edited.line = IdOf(machine);
        engine.SetChange(edited);
    }
    struct {
        osgard::LineKind lineKind;
        bool found;
    } cases[] = {{osgard::LineKind::Machine, true}, {osgard::LineKind::Link, false}, {osgard::LineKind::Cost, false}};
    for (const auto& c : cases) {
        osgard::SChange edited = engine.Change();
        edited.lineKind = c.lineKind;
        engine.SetChange(edited);
        osgard::jobproc::SJobSummary summary;
        EXPECT_EQ(summary.ReadChangedJobSummary(engine.Faces()), c.found) << static_cast<int>(c.lineKind);
        if (c.found) {
            EXPECT_EQ(summary.Volume, 12);
            EXPECT_EQ(summary.DurationCalcType, 1);
            EXPECT_EQ(summary.DurationDays, 2);
            EXPECT_EQ(DateText(summary.Finish), "2024-01-09 17:00");
        }
    }
}

TEST_F(JobProcOnPlan, FormReportDateIsCopiedWhenSet)
{
    auto job = plan.AddJob(u"Кладка", u"2");
    const SYSTEMTIME before = Date(2024, 2, 1, 0);
    job->SetReportDate(before);
    // The result is 1 whether or not the form had a date to copy, so it tells that the job was
    // handled and not that its date changed. A null job gives 0.
    EXPECT_EQ(proc.EarnedValue().CopyFormReportDate(job), 1) << "an unset form date leaves the job's own";
    SYSTEMTIME st{};
    job->GetReportDate(&st);
    EXPECT_EQ(DateText(st), "2024-02-01 00:00");

    kv::ComPtr<_IData> data;
    ASSERT_TRUE(osgard::GetFormPropertyData(plan.form, u"ReportDate", data.GetAddressOf()));
    ASSERT_EQ(data.As<IDateTimeData>()->SetValue(Date(2024, 3, 4, 0)), S_OK);
    EXPECT_EQ(proc.EarnedValue().CopyFormReportDate(job), 1);
    job->GetReportDate(&st);
    EXPECT_EQ(DateText(st), "2024-03-04 00:00");
    EXPECT_EQ(proc.EarnedValue().CopyFormReportDate(nullptr), 0);
}

TEST_F(JobProcOnPlan, PerformedCostLeadsThePerformance)
{
    auto job = plan.AddJob(u"Кладка", u"2");
    SetDates(job, Date(2024, 1, 8, 8), Date(2024, 1, 9, 17));
    job->SetVolume(10);
    job->SetCost(60);
    auto material = AddResource(job.As<ILine>().Get(), plan.types, u"Материал", u"Цемент");
    osgard::PutCellDouble(material, u"Price", 2);
    osgard::PutCellDouble(material, u"Rate", 3);
    osgard::PutCellInt(material, u"CostCharging", 0);
    SYSTEMTIME s = Date(2024, 1, 8, 8), f = Date(2024, 1, 9, 17);
    osgard::PutCellDate(material, u"StartDate", &s);
    osgard::PutCellDate(material, u"FinishDate", &f);
    job->SetVolumeCalcType(3);
    // The cost of 60 is volume 10 times price 2 times rate 3, spread over 1080 minutes. An entered
    // 30 is used up after 540 of them, at the end of the first shift, and the percentage of 50 and
    // the performed volume of 5 follow from that.
    job->SetPerformedCost(30);
    proc.SetCurrentJob(job);
    EXPECT_EQ(proc.Performance().PerformanceFromCost(), S_OK);
    int minutes = 0;
    job->GetPerformedMinutes(&minutes);
    EXPECT_EQ(minutes, 540);
    SYSTEMTIME finish{};
    job->GetPerformedFinishDate(&finish);
    EXPECT_EQ(DateText(finish), "2024-01-08 17:00");
    EXPECT_EQ(Value(job, &IPlanJobLine::GetCompletionPer), 50.0);
    EXPECT_EQ(Value(job, &IPlanJobLine::GetPerformedVolume), 5.0);
    EXPECT_EQ(Value(job, &IPlanJobLine::GetPerformedCost), 30.0) << "the entered cost stays";
}

TEST(ShiftText, ShiftsOfOneNumberShareTheirPrefix)
{
    struct Case {
        std::vector<SHIFT> shifts;
        std::u16string text;
    };
    // Shifts with the same number are joined under one prefix, and a new number starts another.
    // Hours are written without a leading zero and minutes with two digits. Values out of range
    // are held to the last valid one, so 25:05 reads 23:05 and 17:75 reads 17:59. An overnight
    // shift keeps its times as they are, and an empty list gives an empty text.
    const Case cases[] = {
        {{{1, 8, 0, 12, 0}, {1, 13, 0, 17, 0}}, u"1 смена: 8:00 - 12:00; 13:00 - 17:00; "},
        {{{1, 8, 0, 17, 0}, {2, 22, 0, 6, 0}}, u"1 смена: 8:00 - 17:00; 2 смена: 22:00 - 6:00; "},
        {{{1, 25, 5, 17, 75}}, u"1 смена: 23:05 - 17:59; "},
        {{}, u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(osgard::jobproc::FormatShiftText(c.shifts.data(), int(c.shifts.size())), c.text);
}

TEST_F(JobProcOnPlan, NotStartedAndCompletedStates)
{
    auto job = plan.AddJob(u"Кладка", u"5");
    plan.Commit();
    job->SetVolume(12.5);
    job->SetCost(1000);
    // This earlier progress has to be wiped out: a job not started has its whole volume and cost
    // as residual, a performed volume of 0, and a performed finish equal to its start.
    job->SetPerformedVolume(3);
    proc.SetCurrentJob(job);
    ASSERT_EQ(proc.Performance().SetNotStarted(), S_OK);
    EXPECT_EQ(Value(job, &IPlanJobLine::GetResidualVolume), 12.5);
    EXPECT_EQ(Value(job, &IPlanJobLine::GetResidualCost), 1000.0);
    EXPECT_EQ(Text(&IPlanJobLine::GetResidualDuration, job.Get()), Text(&IPlanJobLine::GetDuration, job.Get()));
    // The job line keeps day texts in its own normal form.
    EXPECT_EQ(Text(&IPlanJobLine::GetPerformedDuration, job.Get()), u"0дн");
    EXPECT_EQ(Value(job, &IPlanJobLine::GetPerformedVolume), 0.0);
    SYSTEMTIME start{}, performed{};
    job->GetStartDate(&start);
    job->GetPerformedFinishDate(&performed);
    EXPECT_EQ(DateText(performed), DateText(start));

    // Ten days planned, four performed: six remain.
    job->SetDuration(kv::Bstr(u"10дн"));
    // The two texts are written with and without a blank before the unit, and both are read as
    // numbers of days before they are subtracted.
    job->SetPerformedDuration(kv::Bstr(u"4 дн"));
    ASSERT_EQ(proc.Performance().CalcResidualDuration(), S_OK);
    EXPECT_EQ(Text(&IPlanJobLine::GetResidualDuration, job.Get()), u"6дн");

    // A job line outside any plan has no calendar: the cells that need none
    // are written, the performed minutes and date stay.
    kv::ComPtr<IPlanJobLine> loose;
    ASSERT_EQ(CoCreateInstance(CLSID_QMPlanJobLine, nullptr, CLSCTX_ALL, IPlanJobLine::iid, loose.PutVoid()), S_OK);
    loose->SetVolume(4);
    loose->SetPerformedMinutes(77);
    proc.SetCurrentJob(loose);
    // The step writes the volume and the 100 percent before it needs the calendar, and fails only
    // there. A caller that gets E_FAIL must therefore expect a job that is partly updated, with
    // the 77 minutes unchanged.
    EXPECT_EQ(proc.Performance().SetCompleted(), E_FAIL);
    EXPECT_EQ(Value(loose, &IPlanJobLine::GetPerformedVolume), 4.0);
    EXPECT_EQ(Value(loose, &IPlanJobLine::GetCompletionPer), 100.0);
    int minutes = 0;
    loose->GetPerformedMinutes(&minutes);
    EXPECT_EQ(minutes, 77);
    // With no current job the performance steps have nothing to work on and refuse with
    // E_INVALIDARG.
    proc.SetCurrentJob(nullptr);
    EXPECT_EQ(proc.Performance().SetNotStarted(), E_INVALIDARG);
}

TEST_F(JobProcOnPlan, CompletionFromVolumeWithoutVolumeIsZero)
{
    auto job = plan.AddJob(u"Кладка", u"2");
    plan.Commit();
    job->SetVolume(0);
    job->SetVolumeCalcType(1);
    // Dividing this by the volume of 0 would give infinity in floating point. The percentage has
    // to be a finite 0 instead, even though some performed volume was entered.
    job->SetPerformedVolume(0.5);
    proc.SetCurrentJob(job);
    ASSERT_EQ(proc.Performance().CalcCompletionFromVolume(), S_OK);
    const double percent = Value(job, &IPlanJobLine::GetCompletionPer);
    EXPECT_TRUE(std::isfinite(percent));
    EXPECT_EQ(percent, 0.0);
}

TEST_F(JobProcOnPlan, AdditionalCostsInAPeriod)
{
    auto job = plan.AddJob(u"Кладка", u"2");
    plan.Commit();
    SetDates(job, Date(2024, 1, 8, 8), Date(2024, 1, 9, 17));
    job->SetVolume(3);
    auto cost = AddResource(job.As<ILine>().Get(), plan.types, u"Доп_затраты", u"Доставка");
    ASSERT_TRUE(cost);
    osgard::PutCellDouble(cost, u"Cost", 100);
    osgard::PutCellInt(cost, u"CostCharging", 1);
    const SPlanDate jan7 = DateMake(2024, 1, 7, 0, 0), jan8 = DateMake(2024, 1, 8, 23, 0),
                    jan9 = DateMake(2024, 1, 9, 0, 0), jan10 = DateMake(2024, 1, 10, 23, 0);
    struct Case {
        int charging, linkVolume;
        SPlanDate from, to;
        double cost;
    };
    // The job runs over the 8th and 9th, 1080 minutes. A cost charged at the start or finish
    // counts whole or not at all, depending on whether that moment lies in the period. A spread
    // cost counts by minutes: 540 of 1080 give 50 of the 100. With the volume link the cost is per
    // unit, 3 times 100.
    const Case cases[] = {
        {1, 0, jan7, jan8, 100},  // charged at the start, which lies in the period
        {1, 0, jan9, jan10, 0},   // the start lies before it
        {1, 1, jan7, jan8, 300},  // per unit of the job's volume
        {2, 0, jan9, jan10, 100}, // charged at the finish
        {0, 0, DateMake(2024, 1, 8, 8, 0), DateMake(2024, 1, 9, 17, 0), 100},  // spread over its working time
        {0, 0, DateMake(2024, 1, 8, 8, 0), DateMake(2024, 1, 8, 17, 0), 50},   // half of it
        {7, 0, jan7, jan10, 0},   // no such way of charging
    };
    // The cases share one cost line, so both cells are written in each round to keep the settings
    // of the previous case from carrying over.
    for (const Case& c : cases) {
        osgard::PutCellInt(cost, u"CostCharging", c.charging);
        osgard::PutCellInt(cost, u"LinkVolume", c.linkVolume);
        EXPECT_NEAR(proc.Costs().GetUsersCostInPeriod(job, c.from, c.to), c.cost, 1e-9) << c.charging << c.linkVolume;
    }
}

}  // namespace
