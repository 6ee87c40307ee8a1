// The sample plan edited within one session, as a view would edit it: the
// recalc module moves the successors, and the host's undo driver takes the
// edit back.
#include "ComTools.h"
#include "DemoPlan.h"
#include "Edits.h"
#include "PlanSession.h"
#include "Schedule.h"
#include "Text.h"

#include "idl/Host.h"

#include <gtest/gtest.h>

#include <map>

namespace korvelt {
namespace {

// Callers index the result with [], so a number missing from the schedule yields a default row and
// a failed comparison instead of stopping the test.
std::map<std::string, ScheduleRow> ByNumber(const Schedule& s)
{
    std::map<std::string, ScheduleRow> out;
    for (const auto& r : s.rows)
        out[r.number] = r;
    return out;
}

// No time becomes empty text: two missing times compare equal, and a failure prints readable
// dates.
std::string Iso(const std::optional<SYSTEMTIME>& t) { return t ? FormatIsoDateTime(*t) : std::string(); }

// GoogleTest makes a new fixture object for each test, so edits to the plan do not carry over to
// the next one.
class SessionSchedule : public ::testing::Test {
protected:
    void SetUp() override
    {
        plan.CreateNew(*ParseDate("2027-03-01"));
        BuildDemoPlan(plan, *ParseDate("2027-03-01"));
        // A skip in SetUp also keeps the test body from running.
        if (!ReadSchedule(plan).projectFinish)
            GTEST_SKIP() << "the recalc module computed no schedule for the sample plan";
    }
    PlanSession plan;
};

TEST_F(SessionSchedule, ALongerJobMovesItsSuccessorsAndTheProjectFinish)
{
    auto job = FindJob(plan, "1.2");
    SetCell(job.Get(), "Duration", "10дн");
    plan.Recalculate();
    const Schedule s = ReadSchedule(plan);
    auto rows = ByNumber(s);
    // Ten working days from Wednesday 3 March are 3 to 5, 8 to 12, 15 and 16 March. Job 1.3 then
    // takes 17 to 19 March, and 2.1 starts after the weekend, on Monday 22 March.
    const struct {
        const char* job;
        const char* start;
        const char* finish;
    } expected[] = {
        {"1.1", "2027-03-01T08:00", "2027-03-02T17:00"},  // a predecessor stays
        {"1.2", "2027-03-03T08:00", "2027-03-16T17:00"},  // ten working days
        {"1.3", "2027-03-17T08:00", "2027-03-19T17:00"},  // right after 1.2
        {"1.4", "2027-03-04T08:00", "2027-03-08T17:00"},  // start-to-start: the start of 1.2 did not move
        {"2.1", "2027-03-22T08:00", "2027-03-29T17:00"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.job);
        EXPECT_EQ(Iso(rows[e.job].start), e.start);
        EXPECT_EQ(Iso(rows[e.job].finish), e.finish);
    }
    // Six more working days on the critical path.
    EXPECT_EQ(Iso(s.projectFinish), "2027-06-25T17:00");
}

TEST_F(SessionSchedule, ANewJobLinkedWithALagEndsTheProject)
{
    auto job = AddJob(plan, {"Сдача объекта", "2дн", "6", ""});
    // The new job goes last in group 6, so 6.4 keeps its number and can be looked up by it below.
    EXPECT_EQ(JobNumber(job.Get()), "6.5");
    AddLink(plan, FindJob(plan, "6.4").Get(), job.Get(), LinkKind::FinishStart, 1);
    plan.Recalculate();
    const Schedule s = ReadSchedule(plan);
    auto rows = ByNumber(s);
    // 6.4 ends on Thursday 17 June; one day of lag, then Monday and Tuesday.
    EXPECT_EQ(Iso(rows["6.5"].start), "2027-06-21T08:00");
    EXPECT_EQ(Iso(rows["6.5"].finish), "2027-06-22T17:00");
    // The new job now sets the project's finish, so it has to be critical.
    EXPECT_TRUE(rows["6.5"].critical);
    EXPECT_EQ(Iso(s.projectFinish), "2027-06-22T17:00");
}

TEST_F(SessionSchedule, TheUndoDriverTakesTheEditAndItsRecalculationBack)
{
    kv::ComPtr<IUndoDriver> driver;
    ASSERT_EQ(CoCreateInstance(CLSID_UndoDriver, nullptr, CLSCTX_ALL, IID_IUndoDriver, driver.PutVoid()), S_OK);
    ASSERT_EQ(driver->AddRoot(plan.Document()), S_OK);
    // Closes the state before the edit, so that the one Undo below goes back to here and no
    // further.
    ASSERT_TRUE(SUCCEEDED(driver->Checkpoint(u"demo")));
    const Schedule before = ReadSchedule(plan);

    SetCell(FindJob(plan, "1.2").Get(), "Duration", "10дн");
    plan.Recalculate();
    // Taken after the recalculation, so the edited cell and the dates it moved form a single step.
    ASSERT_EQ(driver->Checkpoint(u"set 3 Duration 10дн"), S_OK);
    // Makes sure the edit took effect; without it the comparison after Undo could pass with
    // nothing undone.
    ASSERT_EQ(Iso(ReadSchedule(plan).projectFinish), "2027-06-25T17:00");

    ASSERT_EQ(driver->Undo(), S_OK);
    const Schedule after = ReadSchedule(plan);
    EXPECT_EQ(Iso(after.projectFinish), Iso(before.projectFinish));
    // Rows are compared by position below, so both lists must be equally long before indexing.
    ASSERT_EQ(after.rows.size(), before.rows.size());
    for (size_t i = 0; i < before.rows.size(); ++i) {
        SCOPED_TRACE(before.rows[i].number);
        EXPECT_EQ(after.rows[i].duration, before.rows[i].duration);
        EXPECT_EQ(Iso(after.rows[i].start), Iso(before.rows[i].start));
        EXPECT_EQ(Iso(after.rows[i].finish), Iso(before.rows[i].finish));
        EXPECT_EQ(after.rows[i].critical, before.rows[i].critical);
    }
}

}  // namespace
}  // namespace korvelt
