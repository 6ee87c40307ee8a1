// The spreads and look-ups over a plan of the real objects: the host's form,
// master, calendar and job lines, created through the registry.
#include "PlanFixture.h"

#include "Distributions.h"
#include "LineFilter.h"
#include "recalc/CellAccess.h"

#include <kvcom/text.h>

#include <gtest/gtest.h>

namespace reports::test {

using namespace recalctest;

// The job and the line are two interfaces of one plan object, and the report context borrows the
// form pointer, so the plan has to outlive both.
class ReportPlan : public ::testing::Test {
protected:
    void SetUp() override
    {
        kv::SetUserLanguage("ru");
        ASSERT_EQ(plan.Create(), "");
        // The project starts at 13:00, so the first day of the job is not a full one.
        plan.SetProjectStart(Date(2024, 1, 10, 13));  // a Wednesday
        job = plan.AddJob(u"Работа", u"4");
        ASSERT_TRUE(job);
        plan.Commit();
        job->QueryInterface(ILine::iid, line.PutVoid());
        report.form = plan.form.Get();
    }
    // The user language is shared by the whole process, so it is put back for the tests that
    // follow.
    void TearDown() override { kv::SetUserLanguage(""); }

    CPlan plan;
    kv::ComPtr<IPlanJobLine> job;
    kv::ComPtr<ILine> line;
    SReportContext report;
};

TEST_F(ReportPlan, VolumeOfARealJobFallsOnItsWorkingDays)
{
    kv::ComPtr<ICalendarSettings> calendar = JobCalendarSettings(line.Get());
    ASSERT_TRUE(calendar);
    SYSTEMTIME start{}, finish{};
    ASSERT_EQ(osgard::GetCellDate(line.Get(), u"StartDate", &start), S_OK);
    ASSERT_EQ(osgard::GetCellDate(line.Get(), u"FinishDate", &finish), S_OK);
    double volume = 0;
    ASSERT_EQ(job->GetVolume(&volume), S_OK);
    ASSERT_GT(volume, 0);

    DayMap map;
    DistributeVolumeByDay(calendar.Get(), map, report, line.Get(), false);
    ASSERT_FALSE(map.empty());
    double total = 0;
    GUID id{};
    line->GetID(&id);
    for (const auto& [day, amount] : map) {
        int type = 0, shiftSet = 0, mark = 0;
        ASSERT_EQ(calendar->GetDay(id, day.day, day.month, day.year, &type, &shiftSet, &mark), S_OK);
        // The map may hold a day off or a holiday, but only with an amount of zero.
        EXPECT_TRUE(amount == 0 || (type != CAL_DAY_OFF && type != CAL_DAY_HOLIDAY))
            << int(day.day) << "." << int(day.month) << " " << amount;
        total += amount;
    }
    // The tolerance is relative to the volume: the daily shares are floating-point parts, and
    // their sum may differ in the last digits.
    EXPECT_NEAR(total, volume, 1e-9 * volume);
    EXPECT_GT(WorkingMinutes(plan.form.Get(), common::DateFromSystemTime(start), common::DateFromSystemTime(finish),
                             line.Get(), calendar.Get()),
              0);

    // Nothing performed: no performed cost; a line without a calendar adds nothing.
    DayMap performed;
    PerformedCostByDay(report, line.Get(), performed);
    EXPECT_TRUE(performed.empty());
    // The map is still empty from the check above, so an entry found now could come only from this
    // call with no calendar.
    DistributeVolumeByDay(nullptr, performed, report, line.Get(), false);
    EXPECT_TRUE(performed.empty());
}

// With no base plan made, the look-up still succeeds and signals the absence by a null set, so a
// caller must test the pointer and not just the result code.
TEST_F(ReportPlan, BasePlanOfAnEmptyPlanIsNone)
{
    kv::ComPtr<ILine> set;
    EXPECT_EQ(GetBasePlanSet(plan.form.Get(), set), S_OK);
    EXPECT_FALSE(set);
}

}  // namespace reports::test
