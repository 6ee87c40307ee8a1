/*
 * Converts between calendar fields and a single count of minutes. The year, month and day come
 * from the shared plan-date functions; only the arithmetic on days, hours and minutes is done
 * here. The remainder-based functions assume a count of 0 or more.
 */
#include "exchange/PlanMinutes.h"

#include "common/PlanDate.h"

#include <kvcom/variant.h>

#include <cstdio>

namespace osgard {

namespace {

common::SPlanYearDay DayOf(PlanMinutes x) noexcept
{
    return common::PlanYearDayOf(x / kPlanMinutesPerDay);
}

}  // namespace

PlanMinutes SystemTimeToMinutes(const SYSTEMTIME& st) noexcept
{
    // On day number n, 08:30 becomes n * 1440 + 510.
    return (common::PlanDayNumber(st.wYear, st.wMonth, st.wDay) * 24 + st.wHour) * 60 + st.wMinute;
}

int MinutesYear(PlanMinutes x) noexcept
{
    return int(DayOf(x).year);
}

int MinutesDayOfMonth(PlanMinutes x) noexcept
{
    return DayOf(x).day;
}

PlanMinutes MinutesSetDayOfMonth(PlanMinutes x, int day) noexcept
{
    // Going from the 5th to the 1st subtracts 4 * 1440 = 5760 minutes, which leaves the time of
    // day as it was.
    return x + (day - MinutesDayOfMonth(x)) * kPlanMinutesPerDay;
}

PlanMinutes MinutesFloorToDay(PlanMinutes x) noexcept
{
    return x - x % kPlanMinutesPerDay;
}

PlanMinutes MinutesTimeOfDay(PlanMinutes x) noexcept
{
    return x % kPlanMinutesPerDay;
}

std::u16string MinutesToDateText(PlanMinutes x)
{
    const SYSTEMTIME st = MinutesToSystemTime(x);
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", int(st.wDay), int(st.wMonth), int(st.wYear));
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

SYSTEMTIME MinutesToSystemTime(PlanMinutes x) noexcept
{
    const common::SPlanYearDay day = DayOf(x);
    SYSTEMTIME st{};
    st.wYear = WORD(day.year);
    st.wMonth = WORD(day.month);
    st.wDay = WORD(day.day);
    // Dividing by 60 gives hours since the start of the count; the remainder by 24 is the hour of
    // the day.
    st.wHour = WORD((x / 60) % 24);
    st.wMinute = WORD(x % 60);
    return st;
}

PlanMinutes GetCurrentMinutes() noexcept
{
    SYSTEMTIME st{};
    GetSystemTime(&st);
    return SystemTimeToMinutes(st);
}

}  // namespace osgard
