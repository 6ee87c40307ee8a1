// The plan session in the test's own process: what a new plan holds, and
// that it comes back from its file.
#include "ComTools.h"
#include "Edits.h"
#include "Errors.h"
#include "PlanSession.h"
#include "Schedule.h"
#include "Text.h"

#include "idl/Calendar.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace korvelt {
namespace {

// The process ID keeps runs going at the same time apart, and the name keeps the tests of one run
// apart. Only the path is made here; the caller creates the file and removes it.
std::string TempPlan(const char* name)
{
    return (std::filesystem::temp_directory_path() /
            (std::string("korvelt-session-") + name + std::to_string(::getpid()) + ".kvt"))
        .string();
}

// Start date, working week and shift hours are read back through the plan's properties and its
// calendar, so the defaults are checked as other code would see them.
TEST(PlanSession, ANewPlanHasItsStartAndAFiveDayWeek)
{
    PlanSession plan;
    plan.CreateNew(*ParseDate("2027-03-01"));
    ASSERT_TRUE(plan.Form() && plan.Master() && plan.Jobs() && plan.Links());
    const std::optional<SYSTEMTIME> start = PropertyDate(plan, u"StartDate");
    ASSERT_TRUE(start);
    EXPECT_EQ(FormatDate(*start), "01.03.2027");

    kv::ComPtr<ICalendarSettings> calendar;
    auto data = plan.FormProperty(u"Calendar");
    // A missing property, or one without the calendar interface, ends the test here, before the
    // pointer is used.
    ASSERT_TRUE(data && SUCCEEDED(data.As(&calendar)) && calendar);
    int week[7] = {};
    ASSERT_EQ(calendar->GetWeek(GUID_NULL, week), S_OK);
    // The two days off stand at indexes 5 and 6, so the week is counted from Monday.
    const int expected[7] = {CAL_DAY_WORKING, CAL_DAY_WORKING, CAL_DAY_WORKING, CAL_DAY_WORKING,
                             CAL_DAY_WORKING, CAL_DAY_OFF,     CAL_DAY_OFF};
    for (int d = 0; d < 7; ++d)
        EXPECT_EQ(week[d], expected[d]) << d;
    int shiftSet = -1;
    ASSERT_EQ(calendar->GetJobShiftSet(GUID_NULL, &shiftSet), S_OK);
    SHIFT* shifts = nullptr;
    int count = 0;
    ASSERT_EQ(calendar->GetShifts(shiftSet, &shifts, &count), S_OK);
    // An assertion that stops the test, because shifts[0] and shifts[count - 1] below need at
    // least one shift.
    ASSERT_GE(count, 1);
    // Times are compared as minutes from midnight: 8:00 is 480 and 17:00 is 1020. Only the outer
    // ends are checked, so the number of shifts and the breaks between them may vary.
    EXPECT_EQ(shifts[0].startHour * 60 + shifts[0].startMinute, 8 * 60);
    EXPECT_EQ(shifts[count - 1].finishHour * 60 + shifts[count - 1].finishMinute, 17 * 60);
    // The caller owns the array GetShifts hands out and gives it back to the COM allocator.
    CoTaskMemFree(shifts);
    EXPECT_TRUE(plan.JobLines().empty());
}

// The first session ends with its block, so what is compared below can only come from the file.
TEST(PlanSession, JobsAndLinksComeBackFromTheFile)
{
    const std::string path = TempPlan("roundtrip");
    {
        PlanSession plan;
        plan.CreateNew(*ParseDate("2027-03-01"));
        auto group = AddJob(plan, {"Каркас", "", "", ""});
        // The parent is given once by number and once by name; both jobs land under the group, as
        // 1.1 and 1.2.
        auto a = AddJob(plan, {"Монтаж колонн", "8дн", "1", ""});
        auto b = AddJob(plan, {"Монтаж плит", "10дн", "Каркас", ""});
        AddLink(plan, a.Get(), b.Get(), LinkKind::StartStart, 3);
        // A second link between the same two jobs is refused even with another kind, and a group
        // cannot be the end of a link. Only the first link is found after loading.
        EXPECT_THROW(AddLink(plan, a.Get(), b.Get(), LinkKind::FinishStart, 0), CliError);
        EXPECT_THROW(AddLink(plan, group.Get(), b.Get(), LinkKind::FinishStart, 0), CliError);
        plan.Recalculate();
        plan.Save(path);
    }
    PlanSession plan;
    plan.Open(path);
    // Removed this early so that a failed assertion below leaves no file behind; the open plan
    // goes on reading the file it opened.
    std::filesystem::remove(path);
    const auto jobs = plan.JobLines();
    ASSERT_EQ(jobs.size(), 3u);
    const struct {
        const char* number;
        const char* name;
        const char* duration;
        bool group;
    } expected[] = {{"1", "Каркас", "", true}, {"1.1", "Монтаж колонн", "8дн", false}, {"1.2", "Монтаж плит", "10дн", false}};
    for (size_t i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(JobNumber(jobs[i].Get()), expected[i].number);
        EXPECT_EQ(JobName(jobs[i].Get()), expected[i].name);
        EXPECT_EQ(PlanSession::IsGroup(jobs[i].Get()), expected[i].group);
        // A group's duration is not compared; its empty text in the table only fills the field.
        if (!expected[i].group) {
            EXPECT_EQ(CellText(jobs[i].Get(), u"Duration"), expected[i].duration);
        }
    }
    const auto links = plan.LinkLines();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(CellInt(links[0].Get(), u"Type"), int(LinkKind::StartStart));
    EXPECT_EQ(CellText(links[0].Get(), u"Delay"), "3");
    EXPECT_EQ(FormatDate(PropertyDate(plan, u"StartDate").value_or(SYSTEMTIME{})), "01.03.2027");
    // The search by name ignores case, for Cyrillic letters too.
    EXPECT_EQ(LineID(FindJob(plan, "монтаж ПЛИТ").Get()), LineID(jobs[2].Get()));
}

TEST(PlanSession, ValuesAreCheckedBeforeTheyReachACell)
{
    PlanSession plan;
    plan.CreateNew(*ParseDate("2027-03-01"));
    auto job = AddJob(plan, {"Кладка стен", "12дн", "", ""});
    // Both decimal marks are accepted, a fraction is refused where a whole number is wanted, and
    // 31 April is refused as a day that does not exist.
    const struct {
        const char* cell;
        const char* value;
        bool accepted;
    } cases[] = {
        {"Volume", "380,5", true},  {"Volume", "380.5", true},       {"Volume", "сто", false},
        {"Side", "3", true},        {"Side", "3.5", false},          {"ConstraintDate", "2027-04-01", true},
        {"ConstraintDate", "2027-04-31", false}, {"Comment", "любой текст", true},
        {"Duration", "99999дн", false}, {"NoSuchCell", "1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cell) + "=" + c.value);
        if (c.accepted) {
            EXPECT_NO_THROW(SetCell(job.Get(), c.cell, c.value));
        } else {
            // Written out instead of EXPECT_THROW because the exit code inside the exception is
            // checked as well.
            try {
                SetCell(job.Get(), c.cell, c.value);
                ADD_FAILURE() << "accepted";
            } catch (const CliError& e) {
                EXPECT_EQ(e.Code(), kExitBadInput);
            }
        }
    }
    // Refused values leave the cell alone: the volume is still 380.5 after "сто", and the duration
    // still 12 days after 99999.
    EXPECT_DOUBLE_EQ(CellDouble(job.Get(), u"Volume"), 380.5);
    EXPECT_EQ(CellText(job.Get(), u"Duration"), "12дн");
}

}  // namespace
}  // namespace korvelt
