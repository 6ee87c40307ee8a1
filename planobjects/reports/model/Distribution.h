// Amounts by calendar day: the walk over the days of a job's period that
// skips days off and holidays, the working minutes between two instants in
// a calendar's shifts, and the spreads of a volume, of a distribution read
// between instants and of values per working day. The calendar is a plain
// interface here; the report module hands in the job's calendar behind it.
#pragma once

#include "helpers/PlanDate.h"

#include "idl/Calendar.h"

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace reports {

using common::SPlanDate;

// A job's working calendar: a day's type (CAL_DAY_OFF and CAL_DAY_HOLIDAY
// carry no work) and the shifts of its shift set, in their stored order.
class IWorkCalendar {
public:
    virtual ~IWorkCalendar() = default;
    virtual int DayType(const SPlanDate& day) = 0;
    virtual std::vector<SHIFT> Shifts(const SPlanDate& day) = 0;
};

struct PlanDateOrder {
    bool operator()(const SPlanDate& a, const SPlanDate& b) const noexcept { return common::DateLess(a, b); }
};
// Amounts by day (each day at 00:00); every spread adds into it.
using DayMap = std::map<SPlanDate, double, PlanDateOrder>;

void AddToDay(DayMap& map, const SPlanDate& day, double amount);

// The slices of [start, end): from 00:00 of the start day, one per day that
// works or that is the end's own day, each [day, min(day + 1 day, end)].
void WalkDays(IWorkCalendar& calendar, const SPlanDate& start, const SPlanDate& end,
              const std::function<void(const SPlanDate& day, const SPlanDate& from, const SPlanDate& to)>& slice);

// The minutes of [from, to] inside the calendar's shifts. With the project's
// start given, a shift that began on an earlier working day and runs into
// from's day counts too.
int64_t WorkingMinutes(IWorkCalendar& calendar, const SPlanDate& from, const SPlanDate& to,
                       const SPlanDate* projectStart);

// A job's volume by day in its working minutes: at `storedRate` per minute
// when given, else the volume spread evenly over the job's working minutes.
void DistributeVolume(IWorkCalendar& calendar, SPlanDate start, const SPlanDate& finish,
                      std::optional<double> storedRate, double volume, const SPlanDate* projectStart, DayMap& map);

// The amount between two instants of a distribution; nullopt adds nothing.
using AmountBetween = std::function<std::optional<double>(const SPlanDate& from, const SPlanDate& to)>;
// Per day the amount over the day's slice; or, `carryOver`, from the end of
// the slice counted before (at first the start instant) to the end of this
// slice, so that what a skipped day holds lands on the next working day.
void SpreadByDay(IWorkCalendar& calendar, const SPlanDate& start, const SPlanDate& end, bool carryOver,
                 const AmountBetween& amount, DayMap& map);

// The value of working day `index` (0 the start day); nullopt adds nothing.
using DayValue = std::function<std::optional<double>(int index)>;
// Values per working day from the start day on. A start at 00:00 counts
// from 00:01; `oneDay` puts only the start day's value.
void SpreadDayValues(IWorkCalendar& calendar, SPlanDate start, SPlanDate end, bool oneDay, const DayValue& value,
                     DayMap& map);

// How an additional cost is charged.
enum CostCharging : int { CC_SPREAD = 0, CC_AT_START = 1, CC_AT_FINISH = 2 };

// An additional cost's share of one slice: spread in proportion to the
// slice's working minutes over the job's (nothing when the job has none),
// whole in the slice that holds the job's start or finish.
double AdditionalCostShare(int charging, double cost, int64_t sliceMinutes, int64_t jobMinutes,
                           bool startInSlice, bool finishInSlice) noexcept;

}  // namespace reports
