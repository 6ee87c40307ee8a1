// Working-time arithmetic over a job's calendar: working minutes between two
// moments, a moment moved on by working minutes, the minutes of the previous
// day's night shifts that run into a day, and the whole-day measures that the
// job float is counted in.
//
// Every walk over days is bounded: a calendar without a working day, or with
// working days that hold no shift, stops the walk after kMaxIdleDays days
// without progress (the one limit of every working-time walk) instead of
// running for ever. The functions that move a date
// report such a stop through their bool result.
#pragma once

#include "common/WorkingTime.h"
#include "helpers/PlanDate.h"

#include <kvcom/guid.h>

#include <vector>

struct ICalendarSettings;

namespace osgard::workingdays {

// Days a walk may pass without finding working time before it gives up.
using common::kMaxIdleDays;

// Day types that carry no work.
inline constexpr int kDayOff = CAL_DAY_OFF;
inline constexpr int kHoliday = CAL_DAY_HOLIDAY;

// One shift as placed on a day: minutes from that day's 00:00, the finish
// after the start (an overnight shift finishes past 1440).
struct SPlacedShift {
    int startHour = 0;
    int start = 0;
    int finish = 0;
    bool overnight = false;
    int Length() const noexcept { return finish - start; }
    // Up to midnight of its own day only; an overnight shift that ends where
    // it starts counts nothing (common::MidnightRule::StopsAtMidnight).
    int MinutesToMidnight() const noexcept
    {
        if (!overnight)
            return Length();
        return finish - int(kMinutesPerDay) < start ? int(kMinutesPerDay) - start : 0;
    }
    bool operator==(const SPlacedShift&) const = default;
};

// The working state and the shifts of one calendar day. A failing calendar
// call leaves the day non-working and without shifts.
struct SCalendarDay {
    bool working = false;
    bool read = false;  // the calendar answered for the day: `type` and `shiftSet` are its answer
    int type = 0;
    int shiftSet = 0;
    std::vector<SPlacedShift> shifts;  // in the calendar's order, not moved to later days
    int TotalMinutes() const noexcept;
    // The shifts summed, each up to midnight of its own day.
    int MinutesToMidnight() const noexcept;
    bool operator==(const SCalendarDay&) const = default;
};

SCalendarDay ReadCalendarDay(ICalendarSettings* calendar, const GUID& job, const SPlanDate& day);
// The same day with no copy made: within a calendar day scope the day the
// scope keeps (valid while the scope keeps its days), else `scratch` filled
// by ReadCalendarDay.
const SCalendarDay& CalendarDayOf(ICalendarSettings* calendar, const GUID& job, const SPlanDate& day,
                                  SCalendarDay& scratch);
// The calendar days kept on the calling thread (see CCalendarDayScope). A
// walk over many days looks them up once and hands them to CalendarDayOf for
// each day, which then answers without asking for the thread's storage; the
// reference stays valid for the thread's life.
struct SThreadDays;
SThreadDays& ThreadCalendarDays() noexcept;
const SCalendarDay& CalendarDayOf(SThreadDays& kept, ICalendarSettings* calendar, const GUID& job,
                                  const SPlanDate& day, SCalendarDay& scratch);
// The day's working minutes, its shifts summed.
int CalendarDayMinutes(ICalendarSettings* calendar, const GUID& job, const SPlanDate& day);
bool IsWorkingDay(ICalendarSettings* calendar, const GUID& job, const SPlanDate& day);

// Minutes since the plan-date epoch, and back.
int64_t ToMinutes(const SPlanDate& d) noexcept;
SPlanDate FromMinutes(int64_t m) noexcept;
SPlanDate PlusDays(const SPlanDate& d, int64_t days) noexcept;
SPlanDate DayStart(const SPlanDate& d) noexcept;
bool SameDay(const SPlanDate& a, const SPlanDate& b) noexcept;

// Working minutes between `from` and `to`, beginning on `from`'s calendar day
// (night shifts of the day before are CountCarriedMinutes' part). With
// lastDayToMidnight an overnight shift on `to`'s day counts up to 24:00 only.
int CountWorkingMinutes(const SPlanDate& from, const SPlanDate& to, const GUID& job, ICalendarSettings* calendar,
                        bool lastDayToMidnight = false);

// What the shifts of one working day (beginning at `base`, minutes since the
// epoch) give of the working minutes between F and T, as CountWorkingMinutes
// counts that day; toMidnight ends an overnight shift at 24:00.
int64_t DayWorkingMinutes(const SCalendarDay& day, int64_t base, int64_t F, int64_t T, bool toMidnight) noexcept;

// The job's start moved on by `minutes` working minutes, landing on a working
// day. `complete` (optional) turns false when the walk gave up.
SPlanDate AddWorkingMinutesFromStart(ICalendarSettings* calendar, const GUID& job, const SPlanDate& start,
                                     int minutes, bool* complete = nullptr);

// Moves the date to the first shift start of the next working day; false
// (date unchanged) when no working day with a shift lies within reach.
bool NextWorkingDayStart(const GUID& job, SPlanDate& date, ICalendarSettings* calendar);

// Minutes of the previous working day's night shifts that fall between
// `from` and `to`; -1 without a calendar. In the marking form `to` is moved to
// the finish of the carried part. skipDayTest counts even when `from`'s day
// does not work (a resource ending on a day off).
int CountCarriedMinutes(const SPlanDate& from, SPlanDate& to, const GUID& job, ICalendarSettings* calendar,
                        bool marking, bool skipDayTest = false);

// Moves the date on by `minutes` working minutes. Zero or negative minutes
// leave it alone; false when the calendar holds too little working time.
bool AddWorkingMinutes(ICalendarSettings* calendar, const GUID& job, SPlanDate& date, int minutes);
// AddWorkingMinutes from one date for each of `count` minute counts, in one
// walk over the days: moved[k] is the date AddWorkingMinutes gives for
// minutes[k]. The counts must not decrease. False when the walk gave up
// before the last count.
bool AddWorkingMinutesEach(ICalendarSettings* calendar, const GUID& job, const SPlanDate& date, const int* minutes,
                           size_t count, SPlanDate* moved);

// Before a report date on a day off is compared with a job's dates, it goes
// back to the nearest working day; false when none lies within reach.
bool MoveToPreviousWorkingDay(SPlanDate& date, ICalendarSettings* calendar, const GUID& job);

// --- whole-day measures of the float

// The whole shift minutes of the working days from the earlier to the later
// date; `reversed` is set when `a` is not earlier than `b`.
int CountWholeDayMinutes(ICalendarSettings* calendar, const GUID& job, const SPlanDate& a, const SPlanDate& b,
                         bool& reversed);
// How many working days, from the date's day on, it takes to use up `minutes`.
int CountDaysForMinutes(const SPlanDate& date, ICalendarSettings* calendar, const GUID& job, int minutes);
// Working minutes of the shifts between two dates in either order.
int CountLinkMinutes(const SPlanDate& a, const SPlanDate& b, const GUID& job, ICalendarSettings* calendar,
                     bool& reversed);
// The date moved on by minutes, passing to the next working days while its
// own day holds too few.
bool AddShiftMinutes(ICalendarSettings* calendar, const GUID& job, SPlanDate& date, int minutes);

}  // namespace osgard::workingdays
