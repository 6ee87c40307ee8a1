// Working-time arithmetic of the resource processors over the host's calendar:
// the machine and labour minute counts, the walk over working minutes and the
// base-plan deviation count.
#include "workingdays/CalendarDayScope.h"
#include "processors/resource/ResourceLines.h"
#include "processors/resource/WorkingTime.h"

#include "idl/Calendar.h"

#include <kvcom/module.h>
#include <kvcom/ptr.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace osgard;
using namespace osgard::resproc;

namespace {

// 1 March 2027 is a Monday.
SPlanDate At(int day, int hour = 0, int minute = 0, int month = 3)
{
    return DateMake(2027, month, day, hour, minute);
}

std::string Text(const SPlanDate& d)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d.%02d %02d:%02d", d.day, d.month, d.hour, d.minute);
    return buf;
}

class WorkingTime : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kv::CreateByProgId(u"QMDataTypes.CalendarData", ICalendarSettings::iid, cal.PutVoid()), S_OK);
    }
    // Every week day of the given type, one set of shifts for every day.
    void Use(std::vector<SHIFT> shifts, int dayType = CAL_DAY_WORKING)
    {
        int week[7];
        std::fill(std::begin(week), std::end(week), dayType);
        ASSERT_EQ(cal->SetWeek(GUID_NULL, week), S_OK);
        int set = -1;
        ASSERT_EQ(cal->AddShiftSet(shifts.data(), int(shifts.size()), &set), S_OK);
        ASSERT_EQ(cal->SetJobShiftSet(GUID_NULL, set), S_OK);
    }
    void DayOff(int day, int type = CAL_DAY_OFF)
    {
        int set = 0;
        cal->GetJobShiftSet(GUID_NULL, &set);
        ASSERT_EQ(cal->SetDay(GUID_NULL, day, 3, 2027, type, set), S_OK);
    }
    kv::ComPtr<ICalendarSettings> cal;
};

constexpr SHIFT kDay{1, 8, 0, 17, 0};
constexpr SHIFT kNight{1, 22, 0, 6, 0};

TEST_F(WorkingTime, MachineMinutesCountWholeDaysOfThePeriod)
{
    Use({kDay});
    struct Case {
        SPlanDate from, to;
        int minutes;
    } cases[] = {
        {At(1, 8), At(3, 17), 1620},  // three whole days
        {At(1, 8), At(3, 8), 1080},   // the third day is not visited
        {At(1, 8), At(1, 8), 0},      // an empty period
        {At(3, 17), At(1, 8), 0},     // a reversed period
    };
    for (const Case& c : cases)
        EXPECT_EQ(machine::CountWholeDayMinutes(cal, GUID_NULL, c.from, c.to), c.minutes)
            << Text(c.from) << " - " << Text(c.to);
}

TEST_F(WorkingTime, NightShiftsCountDifferentlyForMachinesAndLabour)
{
    struct Case {
        SHIFT shift;
        int machine, labour;
    } cases[] = {
        {kNight, 480, 120},            // labour counts only up to midnight
        {{1, 8, 0, 8, 0}, 1440, 0},    // a shift ending where it starts
        {kDay, 540, 540},
    };
    for (const Case& c : cases) {
        Use({c.shift});
        EXPECT_EQ(machine::CountWholeDayMinutes(cal, GUID_NULL, At(1), At(2)), c.machine)
            << c.shift.startHour << "-" << c.shift.finishHour;
        EXPECT_EQ(labour::CountJobWorkingMinutes(cal, GUID_NULL, At(1), At(2)), c.labour)
            << c.shift.startHour << "-" << c.shift.finishHour;
    }
}

TEST_F(WorkingTime, WalkOverWorkingMinutes)
{
    Use({kDay});
    struct Case {
        long long minutes;
        bool tuesdayOff;
        std::string end;
    } cases[] = {
        {60, false, "01.03 09:00"},   // the whole first day counts from its shift start
        {540, false, "02.03 08:00"},  // a day's work filled exactly ends at the next shift start
        {600, false, "02.03 09:00"},
        {600, true, "03.03 09:00"},
        {0, false, "01.03 13:00"},    // nothing to walk
        {-30, false, "01.03 13:00"},  // negative work walks nothing
    };
    for (const Case& c : cases) {
        SetUp();
        Use({kDay});
        if (c.tuesdayOff)
            DayOff(2);
        SPlanDate d = At(1, 13);
        EXPECT_TRUE(AdvanceByWorkingMinutes(cal, GUID_NULL, d, c.minutes));
        EXPECT_EQ(Text(d), c.end) << c.minutes << (c.tuesdayOff ? " with Tuesday off" : "");
    }
}

TEST_F(WorkingTime, MachineFinishOnShortShifts)
{
    // One shift of 480 minutes a day; the job starts at the shift start.
    Use({{1, 8, 0, 16, 0}});
    struct Case {
        long long minutes;
        std::string end;
        int days;
    } cases[] = {
        {1800, "04.03 14:00", 4},  // 360 minutes into the fourth working day
        {1920, "05.03 08:00", 4},  // the fifth working day's shift start
    };
    for (const Case& c : cases) {
        SPlanDate d = At(1, 8);
        ASSERT_TRUE(AdvanceByWorkingMinutes(cal, GUID_NULL, d, c.minutes));
        EXPECT_EQ(Text(d), c.end) << c.minutes;
        EXPECT_EQ(CountWorkingDaysBefore(cal, GUID_NULL, At(1, 8), d), c.days) << c.minutes;
    }
}

TEST_F(WorkingTime, CalendarWithoutWorkingTimeEndsTheWalk)
{
    // The first day's capacity counts whatever its type; work beyond it must
    // find a later working day, and a year of days off ends the search.
    for (int type : {CAL_DAY_OFF, CAL_DAY_HOLIDAY}) {
        SetUp();
        Use({kDay}, type);
        SPlanDate d = At(1, 13);
        EXPECT_FALSE(AdvanceByWorkingMinutes(cal, GUID_NULL, d, 600)) << type;
        EXPECT_LT(DateDiffDays(d, At(1)), 2 * common::kMaxIdleDays) << type;
    }
    SPlanDate d = At(1, 13);
    EXPECT_FALSE(AdvanceByWorkingMinutes(nullptr, GUID_NULL, d, 60));
    EXPECT_EQ(Text(d), "01.03 13:00");
}

// Within a recalculation step the days come from the step's kept days and
// summed tables: every count and walk answers as the calendar itself does.
TEST_F(WorkingTime, StepAnswersAsTheCalendar)
{
    // A day shift, an evening shift and a night shift running over midnight;
    // a day off, a holiday, a day whose one shift ends where it starts; a job
    // with days of its own.
    Use({kDay, {1, 18, 0, 20, 0}, kNight});
    DayOff(3);
    DayOff(8, CAL_DAY_HOLIDAY);
    const SHIFT allDay{1, 8, 0, 8, 0};
    int allDaySet = -1, set = -1;
    ASSERT_EQ(cal->AddShiftSet(&allDay, 1, &allDaySet), S_OK);
    ASSERT_EQ(cal->SetDayShiftSet(GUID_NULL, 10, 3, 2027, allDaySet), S_OK);
    cal->GetJobShiftSet(GUID_NULL, &set);
    const GUID job{0x5eedu, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    ASSERT_EQ(cal->AddJob(job), S_OK);
    ASSERT_EQ(cal->SetDay(job, 4, 3, 2027, CAL_DAY_OFF, set), S_OK);
    ASSERT_EQ(cal->SetDay(job, 3, 3, 2027, CAL_DAY_WORKING, allDaySet), S_OK);

    struct Answers {
        int machine, labour, days, moved;
        std::string end, workingDay;
        bool walked;
        bool operator==(const Answers&) const = default;
    };
    auto ask = [&](const GUID& id, const SPlanDate& from, const SPlanDate& to, long long minutes) {
        Answers a{};
        a.machine = machine::CountWholeDayMinutes(cal, id, from, to);
        a.labour = labour::CountJobWorkingMinutes(cal, id, from, to);
        a.days = CountWorkingDaysBefore(cal, id, from, to);
        SPlanDate end = from, day = from;
        a.walked = AdvanceByWorkingMinutes(cal, id, end, minutes);
        a.moved = MoveOnToWorkingDay(cal, id, day);
        a.end = Text(end);
        a.workingDay = Text(day);
        return a;
    };
    struct Case {
        SPlanDate from, to;
        long long minutes;
    } cases[] = {
        {At(1, 8), At(12, 17), 600},
        {At(2, 13), At(9, 8), 5000},
        {At(3, 23, 30), At(11, 0, 15), 1439},
        {At(8), At(9), 0},
        {At(9, 17), At(2, 8), 20000},             // a reversed period
        {At(1, 8), At(20, 8, 0, 6), 100000},      // months
        {At(28, 12, 0, 2), At(2, 7), 120},        // over the month's end
    };
    for (const GUID& id : {GUID_NULL, job})
        for (const Case& c : cases) {
            const Answers calendar = ask(id, c.from, c.to, c.minutes);
            workingdays::CCalendarDayScope step;
            // The second time from what the step kept.
            for (int pass = 0; pass < 2; ++pass) {
                const Answers kept = ask(id, c.from, c.to, c.minutes);
                EXPECT_TRUE(kept == calendar) << Text(c.from) << " - " << Text(c.to) << " " << c.minutes
                                              << (id == job ? " (own days)" : "") << " pass " << pass << ": "
                                              << kept.machine << "/" << calendar.machine << " " << kept.labour
                                              << "/" << calendar.labour << " " << kept.days << "/" << calendar.days
                                              << " " << kept.end << "/" << calendar.end;
            }
        }
}

// A count kept by one step is given again by the next one only while the
// calendar stands as it was: days made off, or shifts changed, in between
// are counted anew.
TEST_F(WorkingTime, KeptCountsFollowTheCalendarBetweenSteps)
{
    Use({kDay, kNight});
    const SPlanDate from = At(1, 8), to = At(5, 8);
    auto stepCounts = [&] {
        workingdays::CCalendarDayScope step;
        return std::pair{labour::CountJobWorkingMinutes(cal, GUID_NULL, from, to),
                         machine::CountWholeDayMinutes(cal, GUID_NULL, from, to)};
    };
    struct Case {
        const char* change;
        std::function<void()> apply;
        int labour, machine;
    } cases[] = {
        {"none", [] {}, 4 * (540 + 120), 4 * (540 + 480)},
        {"Tuesday off", [&] { DayOff(2); }, 3 * (540 + 120), 3 * (540 + 480)},
        {"day shift only", [&] { Use({kDay}); DayOff(2); }, 3 * 540, 3 * 540},
    };
    for (const Case& c : cases) {
        c.apply();
        for (int pass = 0; pass < 2; ++pass) {
            const auto [labour, machine] = stepCounts();
            EXPECT_EQ(labour, c.labour) << c.change << " pass " << pass;
            EXPECT_EQ(machine, c.machine) << c.change << " pass " << pass;
        }
    }
}

TEST_F(WorkingTime, DeviationDays)
{
    struct Case {
        SPlanDate current, base;
        bool mondayHoliday;
        int days;
    } cases[] = {
        {At(2, 8), At(1, 8), false, 1},
        {At(2, 8, 1), At(1, 8), false, 2},
        {At(1, 8), At(2, 8), false, -1},
        {At(1, 8), At(2, 8, 1), false, -2},
        {At(2, 8), At(1, 8), true, 0},
        {At(2, 8, 1), At(1, 8), true, 1},
        {At(1, 8), At(1, 8), false, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        Use({kDay});
        if (c.mondayHoliday)
            DayOff(1, CAL_DAY_HOLIDAY);
        EXPECT_EQ(DeviationDays(cal, c.current, c.base), c.days)
            << Text(c.current) << " against " << Text(c.base) << (c.mondayHoliday ? " (Monday holiday)" : "");
    }
    EXPECT_EQ(DaysText(-2), u"-2 дн");
}

}  // namespace
