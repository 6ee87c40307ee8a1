/*
 * Turns a job's period and its calendar into amounts per day, added up in the caller's DayMap.
 * WalkDays cuts the period into day slices; DistributeVolume values a slice at its WorkingMinutes
 * times a rate, while SpreadByDay asks a callback for the slice's amount. SpreadDayValues walks
 * the days itself, since it must count the skipped ones to number the working days. Nothing is
 * kept between calls, so the calendar is asked again for the same day on each pass.
 */
#include "model/Distribution.h"

#include "common/WorkingTime.h"

#include <algorithm>
#include <cmath>

namespace reports {

using namespace common;

namespace {

// DayMap compares the time as well, so its keys must be cut to 00:00 or one day would get several
// entries.
SPlanDate DayOf(const SPlanDate& d) { return DateMake(d.year, d.month, d.day, 0, 0); }

bool SameDay(const SPlanDate& a, const SPlanDate& b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

int64_t DayIndex(const SPlanDate& d) { return DateToMinutes(d) / kMinutesPerDay; }

// Moves a start at exactly 00:00 one minute on.
void SkipMidnight(SPlanDate& start)
{
    if (start.hour == 0 && start.minute == 0)
        DateAddMinute(start);
}

}  // namespace

void AddToDay(DayMap& map, const SPlanDate& day, double amount) { map[day] += amount; }

// With an end on Wednesday at 15:00 the last slice is Wednesday 00:00 to 15:00; with an end on
// Wednesday at 00:00 the walk stops before Wednesday.
void WalkDays(IWorkCalendar& calendar, const SPlanDate& start, const SPlanDate& end,
              const std::function<void(const SPlanDate&, const SPlanDate&, const SPlanDate&)>& slice)
{
    SPlanDate d = DayOf(start);
    while (DateLess(d, end)) {
        SPlanDate next = d;
        DateAddDays(next, 1);
        if (SameDay(d, end) || !IsNonWorkingDay(calendar.DayType(d)))
            slice(d, d, DateLess(next, end) ? next : end);
        if (!DateGreater(next, d))
            break;  // the last representable day
        d = next;
    }
}

int64_t WorkingMinutes(IWorkCalendar& calendar, const SPlanDate& from, const SPlanDate& to,
                       const SPlanDate* projectStart)
{
    const int64_t fromMinute = DateToMinutes(from);
    const int64_t toMinute = DateToMinutes(to);
    int64_t first = DayIndex(from);
    std::vector<WorkSpan> spans;

    // A shift of an earlier working day may run into from's day.
    if (projectStart && from.year > 1) {
        const int64_t limit = DayIndex(*projectStart);
        // Days off are passed over as idle, and the first other day ends the search. Its result
        // only sets where the count below starts: a day taken in needlessly adds nothing, because
        // spans that end by `from` are dropped there.
        WalkDaysBackward(first - 1, std::max<int64_t>(limit, 0), [&](int64_t day) {
            const SPlanDate date = DateFromMinutes(day * kMinutesPerDay);
            const int type = calendar.DayType(date);
            if (type == CAL_DAY_OFF)
                return DayVisit::Idle;
            if (type != CAL_DAY_HOLIDAY) {
                for (const SHIFT& s : calendar.Shifts(date)) {
                    const int64_t begin = day * kMinutesPerDay + ShiftStartMinute(s);
                    int64_t finish = DayIndex(from) * kMinutesPerDay + ShiftFinishMinute(s);
                    if (finish <= begin)
                        finish += kMinutesPerDay;
                    if (begin < fromMinute && finish > fromMinute)
                        first = day;
                }
            }
            return DayVisit::Done;
        });
    }

    // An end at exactly 00:00 holds no minute of its own day, so that day is left out: day 10 at
    // 00:00 makes day 9 the last.
    const int64_t last = DayIndex(to) - (to.hour == 0 && to.minute == 0 ? 1 : 0);
    int64_t total = 0;
    for (int64_t day = first; day <= last; ++day) {
        const SPlanDate date = DateFromMinutes(day * kMinutesPerDay);
        if (IsNonWorkingDay(calendar.DayType(date)))
            continue;
        const std::vector<SHIFT> shifts = calendar.Shifts(date);
        PlaceDayShifts(shifts, day, spans);
        for (const WorkSpan& span : spans) {
            if (span.begin >= toMinute || span.end <= fromMinute)
                continue;
            // Only the overlap counts: a span from 08:00 to 17:00 against a period from 10:00 to
            // 12:00 adds 120. The count ends at the first span that reaches `to`.
            total += std::min(span.end, toMinute) - std::max(span.begin, fromMinute);
            if (span.end >= toMinute)
                return total;
        }
    }
    return total;
}

void DistributeVolume(IWorkCalendar& calendar, SPlanDate start, const SPlanDate& finish,
                      std::optional<double> storedRate, double volume, const SPlanDate* projectStart, DayMap& map)
{
    SkipMidnight(start);
    double rate = 0;
    if (storedRate) {
        rate = *storedRate;
    } else if (const int64_t minutes = WorkingMinutes(calendar, start, finish, projectStart); minutes != 0) {
        // A volume of 480 over two days of 480 working minutes each gives 0.5 a minute, so 240 a
        // day. Without working minutes the rate stays 0, which avoids a division by zero.
        rate = volume / double(minutes);
    }
    WalkDays(calendar, start, finish, [&](const SPlanDate& day, const SPlanDate& from, const SPlanDate& to) {
        AddToDay(map, day, double(WorkingMinutes(calendar, from, to, projectStart)) * rate);
    });
}

void SpreadByDay(IWorkCalendar& calendar, const SPlanDate& start, const SPlanDate& end, bool carryOver,
                 const AmountBetween& amount, DayMap& map)
{
    SPlanDate counted = start;
    WalkDays(calendar, start, end, [&](const SPlanDate& day, const SPlanDate& from, const SPlanDate& to) {
        const std::optional<double> value = amount(carryOver ? counted : from, to);
        // Moves on even when the callback gave no amount. With carryOver, a Friday slice ending on
        // Saturday at 00:00 makes Monday's amount run from Saturday 00:00, so the weekend is
        // included.
        counted = to;
        if (value)
            AddToDay(map, day, *value);
    });
}

void SpreadDayValues(IWorkCalendar& calendar, SPlanDate start, SPlanDate end, bool oneDay, const DayValue& value,
                     DayMap& map)
{
    // Needed twice below: the ceil must give 1 on the start day for index 0, and with oneDay the
    // end must lie after 00:00 or the loop would not run at all.
    SkipMidnight(start);
    if (oneDay)
        end = start;
    // Skipped days counted from the start, so that working days number 0, 1, 2 ...
    int skipped = 0;
    SPlanDate d = DayOf(start);
    const int64_t startMinute = DateToMinutes(start);
    while (DateLess(d, end)) {
        if (!SameDay(d, end) && IsNonWorkingDay(calendar.DayType(d))) {
            ++skipped;
        } else {
            // For a start at 08:00 the start day gives ceil(480/1440) = 1, so index 0; the next
            // day gives ceil(-960/1440) = 0, so index 1. If that next day is skipped, the day
            // after has -1 + 1 = 0 and takes index 1 instead.
            const double before = std::ceil(double(startMinute - DateToMinutes(d)) / double(kMinutesPerDay));
            const int index = int(1 - (before + skipped));
            if (const std::optional<double> v = value(index))
                AddToDay(map, d, *v);
        }
        SPlanDate next = d;
        DateAddDays(next, 1);
        if (!DateGreater(next, d))
            break;
        d = next;
    }
}

double AdditionalCostShare(int charging, double cost, int64_t sliceMinutes, int64_t jobMinutes, bool startInSlice,
                           bool finishInSlice) noexcept
{
    switch (charging) {
    case CC_SPREAD:
        // A cost of 1000 with 480 of the job's 2400 minutes in the slice gives 200.
        return jobMinutes == 0 ? 0.0 : cost * double(sliceMinutes) / double(jobMinutes);
    case CC_AT_START:
        return startInSlice ? cost : 0.0;
    case CC_AT_FINISH:
        return finishInSlice ? cost : 0.0;
    default:
        return 0.0;
    }
}

}  // namespace reports
