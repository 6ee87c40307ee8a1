// Amounts by day over one small calendar: Monday to Friday with one shift
// 08:00-17:00, holidays where a case puts them, and a night-shift variant.
#include "model/Distribution.h"

#include <gtest/gtest.h>

#include <set>

namespace reports::test {

namespace {

using common::DateMake;

class CWeekCalendar : public IWorkCalendar {
public:
    // Holidays are tested first, so a holiday wins over a weekday and over allWeek. The key is the
    // minute count divided by 1440, which drops the time of day; AddHoliday must build its key the
    // same way.
    int DayType(const SPlanDate& day) override
    {
        if (holidays.count(common::DateToMinutes(day) / 1440))
            return CAL_DAY_HOLIDAY;
        // Monday counts as 1, so values up to 5 are Monday to Friday.
        return allWeek || common::DateDayOfWeek(day) <= 5 ? CAL_DAY_WORKING : CAL_DAY_OFF;
    }
    // The day is ignored: holidays and weekends report shifts too, so the code under test has to
    // consult DayType before it counts them.
    std::vector<SHIFT> Shifts(const SPlanDate&) override { return shifts; }

    void AddHoliday(const SPlanDate& day) { holidays.insert(common::DateToMinutes(day) / 1440); }

    std::vector<SHIFT> shifts = {{1, 8, 0, 17, 0}};
    std::set<int64_t> holidays;
    bool allWeek = false;
};

// 4 March 2024 is a Monday.
SPlanDate At(int day, int hour = 0, int minute = 0) { return DateMake(2024, 3, day, hour, minute); }

// Month and year are dropped, so two days with the same number in different months would overwrite
// each other. The cases stay within March 2024.
std::map<int, double> ByDayOfMonth(const DayMap& map)
{
    std::map<int, double> out;
    for (const auto& [day, amount] : map)
        out[day.day] = amount;
    return out;
}

}  // namespace

TEST(Distribution, VolumeFallsOnWorkingDaysAndOnTheEndDay)
{
    struct Case {
        const char* name;
        SPlanDate start, finish;
        std::optional<double> rate;
        double volume;
        std::map<int, double> expected;
    };
    // Monday and Tuesday have 540 shift minutes each, so 1080 splits into 540 and 540. The end day
    // gets an entry even when it is off, hence the zero on Saturday the 9th. A stored rate
    // replaces the one derived from the volume: 08:00 to 12:00 is 240 minutes, times 0.5 gives 120
    // although the volume is 0. With no working time at all, the volume of 100 is not placed and
    // just the end day's zero remains.
    const Case cases[] = {
        {"Sunday to Tuesday", At(3, 10), At(5, 17), std::nullopt, 1080, {{4, 540}, {5, 540}}},
        {"ends on a Saturday", At(8, 8), At(9, 12), std::nullopt, 540, {{8, 540}, {9, 0}}},
        {"stored rate", At(4, 8), At(4, 12), 0.5, 0, {{4, 120}}},
        {"no working time", At(9, 8), At(10, 12), std::nullopt, 100, {{10, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CWeekCalendar calendar;
        DayMap map;
        DistributeVolume(calendar, c.start, c.finish, c.rate, c.volume, nullptr, map);
        EXPECT_EQ(ByDayOfMonth(map), c.expected);
    }
}

TEST(Distribution, QuantityOfAHolidayLandsOnTheNextWorkingDay)
{
    CWeekCalendar calendar;
    calendar.AddHoliday(At(6));
    // A distribution even over calendar time: one per day.
    const AmountBetween perDay = [](const SPlanDate& from, const SPlanDate& to) -> std::optional<double> {
        return double(common::DateDiffMinutes(to, from)) / 1440.0;
    };
    DayMap quantity, cost;
    SpreadByDay(calendar, At(5), At(8), true, perDay, quantity);
    SpreadByDay(calendar, At(5), At(8), false, perDay, cost);
    // The 6th is the holiday. With the flag set its amount is carried to the 7th, giving 1 + 1 =
    // 2; without it the amount is dropped and the 7th keeps 1. The end is midnight of the 8th, so
    // the 8th has no share.
    EXPECT_EQ(ByDayOfMonth(quantity), (std::map<int, double>{{5, 1}, {7, 2}}));
    EXPECT_EQ(ByDayOfMonth(cost), (std::map<int, double>{{5, 1}, {7, 1}}));

    // Amounts add into what the map holds.
    SpreadByDay(calendar, At(5), At(6), false, perDay, cost);
    EXPECT_EQ(ByDayOfMonth(cost), (std::map<int, double>{{5, 2}, {7, 1}}));
}

TEST(Distribution, DayValuesNumberTheWorkingDays)
{
    CWeekCalendar calendar;
    const std::vector<double> values = {5, 7, 9};
    // Indexes count from 0, and an index outside the list answers nullopt rather than 0, so the
    // caller can tell "no value" from a zero amount.
    const DayValue value = [&](int index) -> std::optional<double> {
        if (index < 0 || size_t(index) >= values.size())
            return std::nullopt;
        return values[size_t(index)];
    };
    struct Case {
        const char* name;
        SPlanDate start, end;
        bool oneDay;
        std::map<int, double> expected;
    };
    // The index advances on working days only: Friday the 8th takes value 0, Monday the 11th value
    // 1 and Tuesday the 12th value 2. Once the three values are used up, the 7th and 8th get no
    // entry, not a zero. With oneDay set, just the start day is filled, however far away the end
    // is.
    const Case cases[] = {
        {"one day", At(4, 10), At(8, 17), true, {{4, 5}}},
        {"one day from midnight", At(4), At(8, 17), true, {{4, 5}}},
        {"over a weekend", At(8, 10), At(12, 12), false, {{8, 5}, {11, 7}, {12, 9}}},
        {"past the last value", At(4, 10), At(8, 12), false, {{4, 5}, {5, 7}, {6, 9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DayMap map;
        SpreadDayValues(calendar, c.start, c.end, c.oneDay, value, map);
        EXPECT_EQ(ByDayOfMonth(map), c.expected);
    }
}

TEST(Distribution, WorkingMinutesFollowTheShifts)
{
    CWeekCalendar day;
    CWeekCalendar night;
    night.allWeek = true;
    // The finish is earlier than the start, which means the shift runs into the next day: 22:00 to
    // 06:00 is 480 minutes.
    night.shifts = {{1, 22, 0, 6, 0}};
    const SPlanDate projectStart = At(1);
    struct Case {
        const char* name;
        CWeekCalendar* calendar;
        SPlanDate from, to;
        const SPlanDate* projectStart;
        int64_t expected;
    };
    // Over the weekend, Friday 16:00 to 17:00 and Monday 08:00 to 09:00 make 60 + 60 = 120. From
    // 02:00 on the 5th, the shift begun at 22:00 on the 4th still has 240 minutes to run, but it
    // is found only when a project start is passed; with null the count begins with the 5th's own
    // shift at 22:00, after the range has ended, and gives 0.
    const Case cases[] = {
        {"one working day", &day, At(4), At(5), nullptr, 540},
        {"part of a shift", &day, At(4, 10), At(4, 12, 30), nullptr, 150},
        {"over a weekend", &day, At(8, 16), At(11, 9), nullptr, 120},
        {"to midnight ends before the day", &day, At(4, 9), At(5), nullptr, 480},
        {"night shift over midnight", &night, At(4, 20), At(5, 8), nullptr, 480},
        {"night shift begun the day before", &night, At(5, 2), At(5, 8), &projectStart, 240},
        {"without the project start no look-back", &night, At(5, 2), At(5, 8), nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WorkingMinutes(*c.calendar, c.from, c.to, c.projectStart), c.expected);
    }
}

TEST(Distribution, AdditionalCostShares)
{
    struct Case {
        int charging;
        int64_t slice, job;
        bool start, finish;
        double expected;
    };
    // Spreading takes the slice's part of the job: 100 * 540 / 1080 = 50, and a job of zero
    // minutes gives 0 instead of dividing by zero. The start and finish kinds charge the whole 100
    // on their own flag, even when slice and job are 0. An unknown kind, 7, charges nothing with
    // both flags set.
    const Case cases[] = {
        {CC_SPREAD, 540, 1080, false, false, 50},  {CC_SPREAD, 540, 0, false, false, 0},
        {CC_AT_START, 0, 0, true, false, 100},     {CC_AT_START, 540, 540, false, true, 0},
        {CC_AT_FINISH, 0, 0, false, true, 100},    {7, 540, 540, true, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AdditionalCostShare(c.charging, 100, c.slice, c.job, c.start, c.finish), c.expected)
            << c.charging;
}

}  // namespace reports::test
