// Civil days against dates whose day numbers are known, and the OLE dates of
// the COM runtime that count on them.
#include "common/CivilDays.h"
#include "common/WorkingTime.h"

#include <kvcom/variant.h>

#include <gtest/gtest.h>

namespace common::test {
namespace {

// Day 0 is 1 January of year 1, a Monday, so the weekday is the day number modulo 7: 693593 leaves
// 5, a Saturday. Each row is checked in both directions and then once more through a moment, a
// count of minutes from that same day 0.
TEST(CivilDays, KnownDatesRoundTripAndFallOnTheirWeekday)
{
    static const struct {
        int year, month, day;
        int64_t number;
        int weekday;  // 0 = Monday
    } kCases[] = {
        {1, 1, 1, 0, 0},
        {1899, 12, 30, 693593, 5},
        {1970, 1, 1, 719162, 3},
        {2000, 2, 29, 730178, 1},
        {2026, 12, 14, 739963, 0},
        {9999, 12, 31, 3652058, 4},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(DaysFromCivil(c.year, c.month, c.day), c.number);
        const CivilDate d = CivilFromDays(c.number);
        EXPECT_EQ(d.year, c.year);
        EXPECT_EQ(d.month, c.month);
        EXPECT_EQ(d.day, c.day);
        EXPECT_EQ(WeekdayMondayFirst(c.number), c.weekday);
        // Turns Monday = 0 into Sunday = 0: Monday becomes 1, and Sunday, 6, becomes 0.
        EXPECT_EQ(WeekdaySundayFirst(c.number), (c.weekday + 1) % 7);
        // 1439 is 23:59, the last minute of the day; a split that rounded up would land on the
        // next date.
        const CivilMoment m = CivilFromMoment(c.number * kMinutesPerDay + 1439);
        EXPECT_EQ(m.year, c.year);
        EXPECT_EQ(m.month, c.month);
        EXPECT_EQ(m.day, c.day);
        EXPECT_EQ(m.weekday, (c.weekday + 1) % 7);
        EXPECT_EQ(m.hour * 60 + m.minute, 1439);
    }
    // Past year 9999 and before day 0.
    for (const int64_t day :
         {DaysFromCivil(10000, 1, 1), DaysFromCivil(65535, 12, 31), DaysFromCivil(99999, 2, 28)}) {
        // 61 minutes is 01:01. These days have no known numbers in the table, so the two
        // conversions are held against each other.
        const CivilMoment m = CivilFromMoment(day * kMinutesPerDay + 61);
        const CivilDate d = CivilFromDays(day);
        EXPECT_EQ(m.year, d.year);
        EXPECT_EQ(m.month, d.month);
        EXPECT_EQ(m.day, d.day);
        EXPECT_EQ(m.weekday, WeekdaySundayFirst(day));
        EXPECT_EQ(m.hour * 60 + m.minute, 61);
    }
    const CivilMoment before = CivilFromMoment(-1);
    // 10101 is year 1, month 1, day 1: a moment before day 0 is shown as the first date at 00:00.
    EXPECT_EQ(before.year * 10000 + before.month * 100 + before.day, 10101);
    EXPECT_EQ(before.hour + before.minute, 0);
    // DayOfMoment rounds down and does not hold at 0; plain integer division of -1 by the minutes
    // of a day would give 0.
    EXPECT_EQ(DayOfMoment(-1), -1);
    // A century year is a leap year only if 400 divides it, which holds for 2000 but not for 1900.
    EXPECT_FALSE(IsValidCivilDate(1900, 2, 29));
    EXPECT_TRUE(IsValidCivilDate(2000, 2, 29));
}

TEST(CivilDays, OleDatesCountFromTheirEpoch)
{
    // The day of the week is given as 0 although the 14th is a Monday; the conversion does not use
    // it, and the way back fills in the right one.
    SYSTEMTIME t{2026, 12, 0, 14, 12, 0, 0, 0};
    DATE d = 0;
    ASSERT_TRUE(SystemTimeToVariantTime(&t, &d));
    // Whole days from 30 December 1899 plus the part of the day gone by: 739963 - 693593 = 46370,
    // and noon adds 0.5.
    EXPECT_EQ(d, double(DaysFromCivil(2026, 12, 14) - DaysFromCivil(1899, 12, 30)) + 0.5);
    SYSTEMTIME back{};
    ASSERT_TRUE(VariantTimeToSystemTime(d, &back));
    EXPECT_EQ(back.wDay, 14);
    EXPECT_EQ(back.wDayOfWeek, 1);  // a Monday, counted from Sunday
}

// Measures single shifts under each midnight rule, then places the three shifts of one day on the
// time line.
TEST(WorkingTime, ShiftsOfADayAndTheMidnightRules)
{
    // After the first number come the start hour and minute, then the end hour and minute. An end
    // not later than the start lies on the next day: 22:00 to 06:00 is 120 + 360 = 480 minutes.
    const SHIFT day{1, 8, 0, 17, 0}, night{2, 22, 0, 6, 0}, whole{1, 8, 0, 8, 0}, early{3, 2, 0, 4, 0};
    static const struct {
        const char* what;
        SHIFT shift;
        int runsOn, stopsAtMidnight, carriedOwnDay, carriedAfterMidnight;
    } kLengths[] = {
        {"a day shift", day, 540, 540, 540, 0},
        {"a night shift", night, 480, 120, 120, 360},
        {"ending where it starts", whole, 1440, 0, 960, 480},
        {"ending at midnight", SHIFT{1, 20, 0, 0, 0}, 240, 240, 240, 0},
        {"starting at midnight", SHIFT{1, 0, 0, 6, 0}, 360, 360, 360, 0},
    };
    for (const auto& c : kLengths) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ShiftMinutes(c.shift, MidnightRule::RunsIntoNextDay), c.runsOn);
        // A shift ending where it starts counts 0 here, although the carried rule gives the same
        // shift 960 minutes before midnight and 480 after it.
        EXPECT_EQ(ShiftMinutes(c.shift, MidnightRule::StopsAtMidnight), c.stopsAtMidnight);
        EXPECT_EQ(ShiftMinutes(c.shift, MidnightRule::CarriedToNextWorkingDay), c.carriedOwnDay);
        EXPECT_EQ(ShiftMinutesAfterMidnight(c.shift), c.carriedAfterMidnight);
        // The carried rule loses no minute of the shift.
        EXPECT_EQ(c.carriedOwnDay + c.carriedAfterMidnight, c.runsOn);
    }

    // After a night shift, and after a shift that starts earlier than the one
    // before it, the day's later shifts lie on the next day.
    std::vector<WorkSpan> spans;
    const SHIFT shifts[] = {day, night, early};
    PlaceDayShifts(shifts, 10, spans);
    const int64_t base = 10 * kMinutesPerDay;
    // The night shift runs from 22:00 to 06:00 on day 11. The early shift starts at 02:00, before
    // 22:00, and so moves to day 11 as well. It lies within the night span there, and the two stay
    // separate entries.
    EXPECT_EQ(spans, (std::vector<WorkSpan>{{base + 480, base + 1020},
                                            {base + 1320, base + 1440 + 360},
                                            {base + 1440 + 120, base + 1440 + 240}}));
}

// Walks over days that the callback calls idle must give up and return false, while a Done ends
// the walk with true.
TEST(WorkingTime, AWalkWithoutWorkingTimeStopsAtTheLimit)
{
    int visited = 0;
    EXPECT_FALSE(WalkDaysForward(0, 1'000'000, -1, [&](int64_t) {
        ++visited;
        return DayVisit::Idle;
    }));
    // The limit itself may be reached: the walk ends with the idle day that goes beyond it, hence
    // the one extra visit.
    EXPECT_EQ(visited, kMaxIdleDays + 1);
    // A walk given a shorter patience gives up after it; a working day just
    // before the limit starts the count again.
    visited = 0;
    EXPECT_FALSE(WalkDaysForward(0, 1'000'000, -1, [&](int64_t) {
        ++visited;
        return DayVisit::Idle;
    }, 366));
    EXPECT_EQ(visited, 367);
    EXPECT_TRUE(WalkDaysForward(0, 1'000'000, -1, [&](int64_t day) {
        // Days 0 to 365 are 366 idle days, just within the limit. Day 366 is used and starts the
        // count again, and days 367 to 732 are another 366, so day 733 is still reached.
        if (day == 366 + 366 + 1)
            return DayVisit::Done;
        return day == 366 ? DayVisit::Used : DayVisit::Idle;
    }, 366));
    visited = 0;
    EXPECT_TRUE(WalkDaysBackward(100, 0, [&](int64_t day) {
        ++visited;
        return day == 90 ? DayVisit::Done : DayVisit::Used;
    }));
    // Both ends count: the walk visits day 100 itself and goes down to day 90, 11 days.
    EXPECT_EQ(visited, 11);
}

}  // namespace
}  // namespace common::test
