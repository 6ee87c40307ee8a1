// Working time of the plan's calendars as the resource processors count it.
// The machine and the labour processors count the minutes of a period with
// two different rules on shifts that run over midnight; each rule keeps its
// own scope so that neither can be called in place of the other.
#pragma once

#include "helpers/PlanDate.h"

#include <kvcom/guid.h>
#include <kvcom/types.h>

#include <vector>

struct ICalendarSettings;
struct IPlanJobLine;
struct SHIFT;

namespace osgard::resproc {

// Days a walk looks ahead for working time before it gives up: a calendar
// where every day is off (or has no shifts) ends the walk instead of hanging it.
inline constexpr int kWalkDayLimit = 366;

// The day type and the shifts of one day of a line's calendar (the null GUID:
// the project calendar). An unreadable day is a working day without shifts.
struct SCalendarDay {
    int type = 0;
    std::vector<SHIFT> shifts;
};
SCalendarDay ReadCalendarDay(ICalendarSettings* calendar, const GUID& id, const SPlanDate& date);
bool IsWorkingDayType(int type) noexcept;

// A shift's length with the walk's rule: a finish not after the start lies on
// the next day (08:00-08:00 lasts a whole day).
int ShiftLengthOverMidnight(const SHIFT& shift) noexcept;

namespace machine {
// Whole days from `start` to `finish` (the time of day only decides which days
// are visited); every shift counted in full, over midnight included.
int CountWorkingMinutes(ICalendarSettings* calendar, const GUID& id, const SPlanDate& start,
                        const SPlanDate& finish);
}  // namespace machine

namespace labour {
// As the machine count, but a night shift counts only up to midnight and a
// shift whose finish equals its start counts nothing.
int CountJobWorkingMinutes(ICalendarSettings* calendar, const GUID& id, const SPlanDate& from,
                           const SPlanDate& to);
}  // namespace labour

// Moves `date` on by `minutes` of working time, day by day through the day's
// shifts (a day's whole capacity counts, whatever the time of day). A negative
// amount walks nothing. False when a year passes without a working minute: the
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
