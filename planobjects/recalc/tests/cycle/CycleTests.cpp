// The recalculation as the host runs it: a cell edit posts a change, the form
// manager hands it to the form, the master to its recalc module, and the
// module's own commands carry the full recalculation to its end.
#include "PlanFixture.h"

#include "recalc/CellAccess.h"
#include "recalc/PlanRecalcEngine.h"

#include <gtest/gtest.h>
#include <kvcom/text.h>

#include <algorithm>
#include <functional>

using namespace recalctest;

namespace {

const std::vector<int> kFullCycle = {EC_RECALC_SCHEDULE, EC_RECALC_ALL, EC_RECALC_DONE};

// The commands of one cycle. The schedule command runs only as the first item
// of a delivery: when the processors' own cell writes are delivered ahead of
// it, it is posted again, so repeats of it count once.
std::vector<int> CycleCommands()
{
    std::vector<int> out;
    for (int c : Log().commands)
        if (out.empty() || !(c == EC_RECALC_SCHEDULE && out.back() == EC_RECALC_SCHEDULE))
            out.push_back(c);
    return out;
}

class RecalcCycle : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string failed = plan.Create();
        ASSERT_EQ(failed, "");
        plan.SetProjectStart(Date(2024, 1, 8));  // a Monday
    }

    std::string Text(IPlanJobLine* job, const char16_t* cell)
    {
        std::u16string s;
        osgard::GetCellText(job, cell, s);
        return kv::ToUtf8(s);
    }

    CPlan plan;
};

}  // namespace

// A -> B (two days' delay) -> C, and A -> D beside them, on the plan's
// calendar: Monday to Friday, 08:00 to 17:00.
TEST_F(RecalcCycle, DurationEditRunsTheWholeCycleAndWritesTheCalendarDates)
{
    auto A = plan.AddJob(u"A", u"2");
    auto B = plan.AddJob(u"B", u"1");
    auto C = plan.AddJob(u"C", u"3");
    auto D = plan.AddJob(u"D", u"1");
    ASSERT_TRUE(A && B && C && D);
    auto ab = plan.AddLink(A, B, u"2");
    auto bc = plan.AddLink(B, C);
    auto ad = plan.AddLink(A, D);
    plan.Commit();
    EXPECT_EQ(ReadJob(A).finish, "2024-01-09 17:00");

    Log().Clear();
    osgard::PutCellText(A, u"Duration", u"3");
    plan.Commit();
    EXPECT_EQ(CycleCommands(), kFullCycle);
    EXPECT_TRUE(Log().messages.empty());

    struct Expected {
        IPlanJobLine* job;
        const char* name;
        JobDates dates;
    };
    const Expected expected[] = {
        {A, "A", {"2024-01-08 08:00", "2024-01-10 17:00", "2024-01-08 08:00", "2024-01-10 17:00",
                  "2024-01-08 08:00", "2024-01-10 17:00", 1, CT_NONE}},
        // two working days of delay: Thursday and Friday
        {B, "B", {"2024-01-15 08:00", "2024-01-15 17:00", "2024-01-15 08:00", "2024-01-15 17:00",
                  "2024-01-15 08:00", "2024-01-15 17:00", 1, CT_NONE}},
        {C, "C", {"2024-01-16 08:00", "2024-01-18 17:00", "2024-01-16 08:00", "2024-01-18 17:00",
                  "2024-01-16 08:00", "2024-01-18 17:00", 1, CT_NONE}},
        // free to slip up to the plan's last day
        {D, "D", {"2024-01-11 08:00", "2024-01-11 17:00", "2024-01-11 08:00", "2024-01-11 17:00",
                  "2024-01-18 08:00", "2024-01-18 17:00", 0, CT_NONE}},
    };
    for (const Expected& e : expected) {
        const JobDates got = ReadJob(e.job);
        EXPECT_EQ(got.start, e.dates.start) << e.name;
        EXPECT_EQ(got.finish, e.dates.finish) << e.name;
        EXPECT_EQ(got.startEarly, e.dates.startEarly) << e.name;
        EXPECT_EQ(got.finishEarly, e.dates.finishEarly) << e.name;
        EXPECT_EQ(got.startLate, e.dates.startLate) << e.name;
        EXPECT_EQ(got.finishLate, e.dates.finishLate) << e.name;
        EXPECT_EQ(got.critical, e.dates.critical) << e.name;
        EXPECT_EQ(got.conflict, e.dates.conflict) << e.name;
    }
    struct LinkCase {
        ILine* link;
        int critical;
    };
    for (const LinkCase& l : {LinkCase{ab, 1}, LinkCase{bc, 1}, LinkCase{ad, 0}}) {
        int critical = -1;
        osgard::GetCellInt(l.link, u"Critical", &critical);
        EXPECT_EQ(critical, l.critical);
    }
    // Calendar days of each job in the form's unit (0: months of 30 days, weeks, days).
    EXPECT_EQ(Text(A, u"DurationMinute"), "0мес-0нед-3кдн");
    EXPECT_EQ(DateText(plan.FormDate(u"FinishDate")), "2024-01-18 17:00");
    // 10 days and 17 hours from the project start: 11 days begun
    EXPECT_EQ(plan.FormInt(u"Duration"), 11);

    // The module is idle again: the next edit starts a new cycle.
    Log().Clear();
    osgard::PutCellText(C, u"Duration", u"1");
    plan.Commit();
    EXPECT_EQ(CycleCommands(), kFullCycle);
    EXPECT_EQ(ReadJob(C).finish, "2024-01-16 17:00");
    EXPECT_EQ(ReadJob(D).startLate, "2024-01-16 08:00");
}

TEST_F(RecalcCycle, CalendarDaysOfALongJobInMonthsWeeksAndDays)
{
    // 33 working days from Monday 8 January end on Wednesday 21 February: 45 calendar days.
    auto A = plan.AddJob(u"A", u"33");
    plan.Commit();
    EXPECT_EQ(ReadJob(A).finish, "2024-02-21 17:00");
    EXPECT_EQ(Text(A, u"DurationMinute"), "1мес-2нед-1кдн");
}

TEST_F(RecalcCycle, ProjectDurationCountsEveryBegunDay)
{
    plan.MakeRoundTheClock();
    // One day placed from one minute past the project start: 1441 minutes.
    auto A = plan.AddJob(u"A", u"1");
    A->SetSide(JS_FIXED);
    A->SetConstraintDate(Date(2024, 1, 8, 0, 1));
    plan.Commit();
    EXPECT_EQ(DateText(plan.FormDate(u"FinishDate")), "2024-01-09 00:01");
    EXPECT_EQ(plan.FormInt(u"Duration"), 2);
}

TEST_F(RecalcCycle, LinkClosingACycleIsLeftOutAndStaysOut)
{
    auto A = plan.AddJob(u"A", u"2");
    auto B = plan.AddJob(u"B", u"1");
    auto ab = plan.AddLink(A, B);
    plan.Commit();

    Log().Clear();
    auto ba = plan.AddLink(B, A);
    plan.Commit();
    EXPECT_EQ(CycleCommands(), kFullCycle);
    EXPECT_EQ(Log().messages, std::vector<std::u16string>{osgard::kWarnCycleLink});
    int count = 0;
    plan.links->GetSubLineCount(GUID_NULL, &count, 0);
    EXPECT_EQ(count, 2);  // both lines stay for the user to mend
    EXPECT_EQ(ReadJob(B).start, "2024-01-10 08:00");

    // A later recalculation without a link edit schedules without the left-out link and says nothing.
    Log().Clear();
    osgard::PutCellText(A, u"Duration", u"3");
    plan.Commit();
    EXPECT_EQ(CycleCommands(), kFullCycle);
    EXPECT_TRUE(Log().messages.empty());
    EXPECT_EQ(ReadJob(B).start, "2024-01-11 08:00");

    // Once A -> B is gone, B -> A closes no cycle and joins the network again.
    GUID abID{};
    ab->GetID(&abID);
    kv::ComPtr<ILine> removed;
    ASSERT_EQ(plan.links->RemoveSubLine(abID, removed.GetAddressOf()), S_OK);
    plan.Commit();
    EXPECT_TRUE(Log().messages.empty());
    EXPECT_EQ(ReadJob(B).start, "2024-01-08 08:00");
    EXPECT_EQ(ReadJob(A).start, "2024-01-09 08:00");
    (void)ba;
}

// One predecessor P of two days (Monday and Tuesday) before the constrained
// job J of one day.
TEST_F(RecalcCycle, ConstraintsPlaceTheJobAndFlagConflicts)
{
    struct Case {
        JobSide side;
        SYSTEMTIME constraint;
        const char16_t* duration;
        const char* start;
        const char* finish;
        int conflict;
    };
    const Case cases[] = {
        // fixed at its date whatever the predecessor requires
        {JS_FIXED, Date(2024, 1, 9), u"1", "2024-01-09 08:00", "2024-01-09 17:00", CT_NONE},
        {JS_NOT_EARLIER, Date(2024, 1, 12), u"1", "2024-01-12 08:00", "2024-01-12 17:00", CT_NONE},
        {JS_NOT_EARLIER, Date(2024, 1, 8), u"1", "2024-01-10 08:00", "2024-01-10 17:00", CT_NONE},
        {JS_NOT_LATER, Date(2024, 1, 12), u"1", "2024-01-10 08:00", "2024-01-10 17:00", CT_NONE},
        // the predecessor pushes it past its date: it starts at the date, in conflict
        {JS_NOT_LATER, Date(2024, 1, 9), u"1", "2024-01-09 08:00", "2024-01-09 17:00", CT_CONSTRAINT},
        {JS_ENDS_NOT_EARLIER, Date(2024, 1, 12), u"1", "2024-01-12 08:00", "2024-01-12 17:00", CT_NONE},
        {JS_ENDS_NOT_EARLIER, Date(2024, 1, 8), u"1", "2024-01-10 08:00", "2024-01-10 17:00", CT_NONE},
        {JS_ENDS_NOT_LATER, Date(2024, 1, 12), u"1", "2024-01-10 08:00", "2024-01-10 17:00", CT_NONE},
        {JS_ENDS_NOT_LATER, Date(2024, 1, 9), u"1", "2024-01-09 08:00", "2024-01-09 17:00", CT_CONSTRAINT},
        // to end by Sunday 7 January it would begin before the project: placed at the start instead
        {JS_ENDS_NOT_LATER, Date(2024, 1, 7), u"1", "2024-01-08 08:00", "2024-01-08 17:00", CT_TOO_EARLY},
    };
    auto P = plan.AddJob(u"P", u"2");
    auto J = plan.AddJob(u"J", u"1");
    plan.AddLink(P, J);
    plan.Commit();
    for (const Case& c : cases) {
        J->SetSide(c.side);
        J->SetConstraintDate(c.constraint);
        osgard::PutCellText(J, u"Duration", c.duration);
        plan.Commit();
        const JobDates got = ReadJob(J);
        EXPECT_EQ(got.start, c.start) << c.side << " " << DateText(c.constraint);
        EXPECT_EQ(got.finish, c.finish) << c.side << " " << DateText(c.constraint);
        EXPECT_EQ(got.conflict, c.conflict) << c.side << " " << DateText(c.constraint);
    }
}

// A cell read by its name on a job line gives what the cell's data object
// gives, on every job line and in any letter case, however often the name
// was read before; a name no job line has is refused each time.
TEST_F(RecalcCycle, JobCellsReadByNameAnswerAsTheirDataObjects)
{
    auto A = plan.AddJob(u"A", u"2");
    auto B = plan.AddJob(u"B", u"5");
    ASSERT_TRUE(A && B);
    plan.Commit();
    for (int round = 0; round < 2; ++round) {
        for (IPlanJobLine* job : {A.Get(), B.Get()}) {
            for (const char16_t* name : {u"Duration", u"duration", u"StartDate", u"FINISHDATE", u"Name"}) {
                kv::ComPtr<_IData> data;
                ASSERT_EQ(osgard::GetCellData(job, name, data.GetAddressOf()), S_OK);
                kv::Bstr expected;
                data->get_String(&expected);
                std::u16string read;
                ASSERT_EQ(osgard::GetCellText(job, name, read), S_OK);
                EXPECT_EQ(read, std::u16string(expected.View())) << round;
            }
            std::u16string none;
            EXPECT_TRUE(FAILED(osgard::GetCellText(job, u"NoSuchCell", none)));
            double number = 0;
            EXPECT_TRUE(FAILED(osgard::GetCellDouble(job, u"NoSuchCell", &number)));
        }
    }
}

// After an edited duration every job's resource lines take the job's dates,
// whatever happened to the job or its lines since the last such edit. Each
// step changes something without editing a duration, then another job's
// duration is edited.
TEST_F(RecalcCycle, ResourceLinesTakeTheirJobsDatesAtEveryEditedDuration)
{
    auto A = plan.AddJob(u"A", u"2");
    auto B = plan.AddJob(u"B", u"1");
    auto C = plan.AddJob(u"C", u"3");
    ASSERT_TRUE(A && B && C);
    auto ab = plan.AddLink(A, B);
    auto lineA = plan.AddLine(A.As<ILine>().Get(), u"Материал");
    auto lineB = plan.AddLine(B.As<ILine>().Get(), u"Материал");
    auto costC = plan.AddLine(C.As<ILine>().Get(), u"Затраты");
    // A group whose only job is taken out at the last step: a job then, whose
    // line takes its dates.
    auto G = plan.AddJob(u"G", u"1");
    ASSERT_TRUE(G);
    auto K = plan.AddJob(u"K", u"2", G.As<ILine>().Get());
    auto lineG = plan.AddLine(G.As<ILine>().Get(), u"Материал");
    ASSERT_TRUE(ab && lineA && lineB && costC && K && lineG);
    plan.Commit();
    osgard::PutCellText(C, u"Duration", u"2");
    plan.Commit();

    kv::ComPtr<ILine> added, groupLine;
    struct Step {
        const char* what;
        std::function<void()> change;
        IPlanJobLine* edited;  // the job whose duration is edited next
        const char16_t* duration;
    };
    const Step steps[] = {
        {"nothing", [] {}, A.Get(), u"3"},
        {"a line's start", [&] {
             const SYSTEMTIME d = Date(2024, 3, 1, 8);
             osgard::PutCellDate(lineB, u"StartDate", &d);
         }, C.Get(), u"4"},
        {"a line's offsets and days",
         [&] {
             osgard::PutCellInt(lineA, u"FinishOffset", 9);
             osgard::PutCellInt(costC, u"Duration", 7);
         },
         B.Get(), u"2"},
        {"a link's delay", [&] { osgard::PutCellText(ab, u"Delay", u"3"); }, C.Get(), u"1"},
        {"a line added", [&] { added = plan.AddLine(C.As<ILine>().Get(), u"Материал"); }, A.Get(), u"1"},
        {"a job's own start", [&] {
             const SYSTEMTIME d = Date(2024, 1, 22, 8);
             osgard::PutCellDate(B, u"StartDate", &d);
         },
         C.Get(), u"5"},
        {"a group's last job taken out",
         [&] {
             GUID id{};
             K->GetID(&id);
             kv::ComPtr<ILine> out;
             G->RemoveSubLine(id, out.GetAddressOf());
             groupLine = lineG;
         },
         A.Get(), u"2"},
    };
    for (const Step& step : steps) {
        step.change();
        plan.Commit();
        osgard::PutCellText(step.edited, u"Duration", step.duration);
        plan.Commit();
        struct Held {
            IPlanJobLine* job;
            ILine* line;
            const char16_t *startOffset, *finishOffset;
        };
        const Held held[] = {
            {A.Get(), lineA.Get(), u"StartOffset", u"FinishOffset"},
            {B.Get(), lineB.Get(), u"StartOffset", u"FinishOffset"},
            {C.Get(), costC.Get(), u"StartDateOffset", u"FinishDateOffset"},
            {C.Get(), added.Get(), u"StartOffset", u"FinishOffset"},
            {G.Get(), groupLine.Get(), u"StartOffset", u"FinishOffset"},
        };
        for (const Held& h : held) {
            if (!h.line)
                continue;
            const JobDates job = ReadJob(h.job);
            SYSTEMTIME start{}, finish{};
            osgard::GetCellDate(h.line, u"StartDate", &start);
            osgard::GetCellDate(h.line, u"FinishDate", &finish);
            // The days of the job (the times follow its shifts).
            EXPECT_EQ(DateText(start).substr(0, 10), job.start.substr(0, 10)) << step.what;
            EXPECT_EQ(DateText(finish).substr(0, 10), job.finish.substr(0, 10)) << step.what;
            SYSTEMTIME days{};
            h.job->GetDurationTime(&days);
            int lineDays = -1, startOffset = -1, finishOffset = -1;
            osgard::GetCellInt(h.line, u"Duration", &lineDays);
            osgard::GetCellInt(h.line, h.startOffset, &startOffset);
            osgard::GetCellInt(h.line, h.finishOffset, &finishOffset);
            EXPECT_EQ(lineDays, days.wDay) << step.what;
            EXPECT_EQ(startOffset, 0) << step.what;
            EXPECT_EQ(finishOffset, std::max(days.wDay - 1, 0)) << step.what;
        }
    }
}
