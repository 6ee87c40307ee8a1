// Working time over civil days (CivilDays.h): the shifts of a day placed as
// spans of moments, shift lengths under a named midnight rule, and the walk
// over days with the one limit every walk keeps.
//
// The walk limit: a walk gives up after kMaxIdleDays days in a row without a
// working minute. Ten years is far beyond any real calendar's gap (the
// longest holiday runs are weeks), so the limit only ends walks over a
// calendar that has no working time at all, instead of running for ever.
#pragma once

#include "common/CivilDays.h"
#include "idl/Calendar.h"

#include <kvcom/variant.h>

#include <cstdint>
#include <span>
#include <vector>

namespace common {

inline constexpr int kMaxIdleDays = 3660;

// A span of working time [begin, end) in moments.
struct WorkSpan {
    int64_t begin = 0;
    int64_t end = 0;
    bool operator==(const WorkSpan&) const = default;
};

// Days off and holidays carry no work; every other day type works.
constexpr bool IsNonWorkingDay(int dayType) noexcept
{
    return dayType == CAL_DAY_OFF || dayType == CAL_DAY_HOLIDAY;
}

// How a shift whose finish is not after its start is counted.
enum class MidnightRule {
    // It runs over midnight into the next day: 22:00-06:00 lasts eight
    // hours, 08:00-08:00 a whole day.
    RunsIntoNextDay,
    // It counts up to midnight of its own day only: 22:00-06:00 lasts two
    // hours, a shift that ends where it starts counts nothing.
    StopsAtMidnight,
    // Its part up to midnight counts on its own day, the part after midnight
    // (ShiftMinutesAfterMidnight) is carried to the next working day:
    // 22:00-06:00 gives two hours and carries six, 08:00-08:00 gives sixteen
    // and carries eight.
    CarriedToNextWorkingDay,
};

// The start and finish of a shift as minutes of the day, each field held to
// the clock (hours 0..23, minutes 0..59).
constexpr int ShiftStartMinute(const SHIFT& s) noexcept
{
    return (s.startHour < 0 ? 0 : s.startHour > 23 ? 23 : s.startHour) * 60 +
           (s.startMinute < 0 ? 0 : s.startMinute > 59 ? 59 : s.startMinute);
}
constexpr int ShiftFinishMinute(const SHIFT& s) noexcept
{
    return (s.finishHour < 0 ? 0 : s.finishHour > 23 ? 23 : s.finishHour) * 60 +
           (s.finishMinute < 0 ? 0 : s.finishMinute > 59 ? 59 : s.finishMinute);
}

constexpr int ShiftMinutes(const SHIFT& s, MidnightRule rule) noexcept
{
    const int start = ShiftStartMinute(s), finish = ShiftFinishMinute(s);
    if (finish > start)
        return finish - start;
    switch (rule) {
    case MidnightRule::RunsIntoNextDay:
        return finish + int(kMinutesPerDay) - start;
    case MidnightRule::CarriedToNextWorkingDay:
        return int(kMinutesPerDay) - start;
    case MidnightRule::StopsAtMidnight:
        return finish < start ? int(kMinutesPerDay) - start : 0;
    }
    return 0;
}

// The minutes of a shift that lie after midnight: none unless its finish is
// not after its start.
constexpr int ShiftMinutesAfterMidnight(const SHIFT& s) noexcept
{
    return ShiftFinishMinute(s) > ShiftStartMinute(s) ? 0 : ShiftFinishMinute(s);
}

// The working minutes of one day's shift set.
inline int64_t ShiftSetMinutes(std::span<const SHIFT> shifts, MidnightRule rule) noexcept
{
    int64_t total = 0;
    for (const SHIFT& s : shifts)
        total += ShiftMinutes(s, rule);
    return total;
}

// Asks a line's calendar (the null GUID: the project's) for one civil day:
// its day type and shift set, and hands each shift of the set to
// `eachShift` in the calendar's order. False, with type and set 0 and no
// shift handed over, when there is no calendar or it does not answer for
// the day; a set whose shifts cannot be read hands over none.
template <class EachShift>
bool ReadDayShifts(ICalendarSettings* calendar, const GUID& line, int year, int month, int day, int& type,
                   int& shiftSet, EachShift&& eachShift)
{
    int mark = 0;
    if (!calendar || FAILED(calendar->GetDay(line, day, month, year, &type, &shiftSet, &mark))) {
        type = 0;
        shiftSet = 0;
        return false;
    }
    SHIFT* block = nullptr;
    int count = 0;
    if (SUCCEEDED(calendar->GetShifts(shiftSet, &block, &count)) && block)
        for (int k = 0; k < count; ++k)
            eachShift(block[k]);
    CoTaskMemFree(block);
    return true;
}

// Which day each shift of a day's set lies on, asked shift by shift in the
// calendar's order: a shift that starts at an earlier hour than the one
// before it, and every shift after one that ran over midnight, lies on the
// next day.
class ShiftDayRule {
public:
    // Whether the shift that starts at `startHour` lies on the next day;
    // `overnight` tells that its finish is not after its start.
    bool OnNextDay(int startHour, bool overnight) noexcept
    {
        if (previousStartHour_ >= 0 && startHour < previousStartHour_)
            nextDay_ = true;
        previousStartHour_ = startHour;
        const bool onNextDay = nextDay_;
        if (overnight)
            nextDay_ = true;
        return onNextDay;
    }
    // Whether a shift asked so far lay on the next day or ran into it.
    bool Carries() const noexcept { return nextDay_; }

private:
    int previousStartHour_ = -1;
    bool nextDay_ = false;
};

// The shifts of day `day` as spans, in shift order, placed by ShiftDayRule;
// a shift whose finish is not after its start runs into the next day.
inline void PlaceDayShifts(std::span<const SHIFT> shifts, int64_t day, std::vector<WorkSpan>& out)
{
    out.clear();
    const int64_t base = day * kMinutesPerDay;
    ShiftDayRule rule;
    for (const SHIFT& s : shifts) {
        const int startMinute = ShiftStartMinute(s);
        const int finishMinute = ShiftFinishMinute(s);
        const bool overnight = finishMinute <= startMinute;
        const int64_t dayBase = base + (rule.OnNextDay(startMinute / 60, overnight) ? kMinutesPerDay : 0);
        out.push_back({dayBase + startMinute, dayBase + finishMinute + (overnight ? kMinutesPerDay : 0)});
    }
}

// What a walk's visitor made of one day.
enum class DayVisit {
    Idle,  // no working time was taken from the day
    Used,  // working time was taken; the walk goes on
    Done,  // the walk has what it looked for
};

// Visits the days first, first + 1, ... up to `last`: visit(day) answers a
// DayVisit. Idle days count from the day after `countIdleAfter` on; the walk
// gives up after `maxIdle` idle days in a row. True when a visit answered
// Done.
template <class Visit>
bool WalkDaysForward(int64_t first, int64_t last, int64_t countIdleAfter, Visit&& visit, int maxIdle = kMaxIdleDays)
{
    int idle = 0;
    for (int64_t day = first; day <= last; ++day) {
        const DayVisit v = visit(day);
        if (v == DayVisit::Done)
            return true;
        if (v == DayVisit::Used)
            idle = 0;
        else if (day > countIdleAfter && ++idle > maxIdle)
            return false;
    }
    return false;
}

// The same backwards: first, first - 1, ... down to `last`, every idle day
// counted.
template <class Visit>
bool WalkDaysBackward(int64_t first, int64_t last, Visit&& visit)
{
    int idle = 0;
    for (int64_t day = first; day >= last; --day) {
        const DayVisit v = visit(day);
        if (v == DayVisit::Done)
            return true;
        if (v == DayVisit::Used)
            idle = 0;
        else if (++idle > kMaxIdleDays)
            return false;
    }
    return false;
}

}  // namespace common
