// Minutes since 00:00 on 1 January of year 1 in the Julian calendar (1440 a
// day, every year divisible by 4 a leap year): the plan dates' own day count
// (common::PlanDayNumber), with no field clamped but the month. The work
// orders hold their periods and job dates in it. The count is 64 bits wide so
// that every date the pickers allow (up to 9999) fits.
#pragma once

#include <kvwin/windows.h>

#include <cstdint>
#include <string>

namespace osgard {

using PlanMinutes = int64_t;

inline constexpr PlanMinutes kPlanMinutesPerDay = 1440;

// Seconds and milliseconds are ignored; the month is clamped into 1..12.
PlanMinutes SystemTimeToMinutes(const SYSTEMTIME& st) noexcept;
int MinutesYear(PlanMinutes x) noexcept;
int MinutesDayOfMonth(PlanMinutes x) noexcept;
// The same time of day on day `day` of x's month (not clamped).
PlanMinutes MinutesSetDayOfMonth(PlanMinutes x, int day) noexcept;
PlanMinutes MinutesFloorToDay(PlanMinutes x) noexcept;
PlanMinutes MinutesTimeOfDay(PlanMinutes x) noexcept;
// "05.03.2011".
std::u16string MinutesToDateText(PlanMinutes x);
// wDayOfWeek is left 0.
SYSTEMTIME MinutesToSystemTime(PlanMinutes x) noexcept;
// The current system time in UTC.
PlanMinutes GetCurrentMinutes() noexcept;

}  // namespace osgard
