// Working time of the plan's calendars as the resource processors count it.
// The machine and the labour processors count the minutes of a period with
// two different rules on shifts that run over midnight; each rule keeps its
// own scope so that neither can be called in place of the other.
#pragma once

#include "common/WorkingTime.h"
#include "helpers/PlanDate.h"

#include <kvcom/guid.h>
#include <kvcom/types.h>

#include <vector>

struct ICalendarSettings;
struct IPlanJobLine;
struct SHIFT;

namespace osgard::resproc {

// The day type and the shifts of one day of a line's calendar (the null GUID:
// the project calendar), the shifts as the calendar gives them. An unreadable
// day is a working day without shifts.
struct SDayShifts {
    int type = 0;
    std::vector<SHIFT> shifts;
};
SDayShifts DayShiftsOf(ICalendarSettings* calendar, const GUID& id, const SPlanDate& date);
inline bool IsWorkingDayType(int type) noexcept { return !common::IsNonWorkingDay(type); }

// Moves `date` on, a whole day at a time, to the first working day of the
// calendar (the day itself when it works); true when it moved. A calendar
// without a working day stops the walk after common::kMaxIdleDays days.
bool MoveOnToWorkingDay(ICalendarSettings* calendar, const GUID& id, SPlanDate& date);

namespace machine {
// Whole days from `start` to `finish` (the time of day only decides which days
// are visited); every shift counted in full, over midnight included.
int CountWholeDayMinutes(ICalendarSettings* calendar, const GUID& id, const SPlanDate& start,
                        const SPlanDate& finish);
}  // namespace machine

namespace labour {
// As the machine count, but a night shift counts only up to midnight and a
// shift whose finish equals its start counts nothing (MidnightRule::StopsAtMidnight).
int CountJobWorkingMinutes(ICalendarSettings* calendar, const GUID& id, const SPlanDate& from,
                           const SPlanDate& to);
}  // namespace labour

// Moves `date` on by `minutes` of working time, day by day through the day's
// shifts (a day's whole capacity counts, whatever the time of day). A negative
// amount walks nothing. False when common::kMaxIdleDays days pass without a working minute: the
// date is then left where the walk stood, and the caller falls back.
bool AdvanceByWorkingMinutes(ICalendarSettings* calendar, const GUID& id, SPlanDate& date, long long minutes);

// Working days among the days d = from, from + 1 day, ... while d is earlier than `to`.
int CountWorkingDaysBefore(ICalendarSettings* calendar, const GUID& id, const SPlanDate& from,
                           const SPlanDate& to);

// The signed count of working days between a base date and a current date
// (positive when the current date is later): the days from the earlier one on
// while the later one is still ahead.
int DeviationDays(ICalendarSettings* calendar, const SPlanDate& current, const SPlanDate& base);

// The job's own calendar (null when it has none) and its ID.
bool JobCalendar(IPlanJobLine* job, ICalendarSettings** calendar, GUID* id);

// Moves a date on to a working day of the job's calendar (same time of day,
// seconds cleared); false when it did not move.
bool MoveToWorkingDay(IPlanJobLine* job, SYSTEMTIME& date);

}  // namespace osgard::resproc
