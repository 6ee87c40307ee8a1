// Civil days: dates of the proleptic Gregorian calendar counted as whole
// days, day 0 being 1 January of year 1 (a Monday), and moments counted as
// minutes on top (day * 1440 + the minute of the day). Header only and free
// of any other header of the tree, so that the COM runtime's OLE dates use it
// too. Plan dates (PlanDate.h) keep their own calendar.
#pragma once

#include <cstdint>

namespace common {

inline constexpr int64_t kMinutesPerDay = 1440;

constexpr bool IsCivilLeapYear(int64_t year) noexcept
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The days of a month (1..12) of a year.
constexpr int CivilDaysInMonth(int64_t year, int month) noexcept
{
    constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsCivilLeapYear(year) ? 29 : kDays[month - 1];
}

// Years 1..9999, months 1..12 and days within the month.
constexpr bool IsValidCivilDate(int year, int month, int day) noexcept
{
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= CivilDaysInMonth(year, month);
}

namespace detail {
constexpr int64_t FloorDiv(int64_t a, int64_t b) noexcept
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
// Day 0 of the count below (1 January 1970) as a day number of ours.
inline constexpr int64_t kDaysTo1970 = 719162;
}  // namespace detail

// The day number of a date (H. Hinnant's algorithm); any year, also before 1.
constexpr int64_t DaysFromCivil(int64_t year, int month, int day) noexcept
{
    const int64_t y = year - (month <= 2);
    const int64_t era = detail::FloorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t mp = (month + 9) % 12;
    const int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + detail::kDaysTo1970;
}

struct CivilDate {
    int64_t year = 1;
    int month = 1;
    int day = 1;
};

constexpr CivilDate CivilFromDays(int64_t days) noexcept
{
    const int64_t z = days - detail::kDaysTo1970 + 719468;
    const int64_t era = detail::FloorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    CivilDate d;
    d.day = int(doy - (153 * mp + 2) / 5 + 1);
    d.month = int(mp < 10 ? mp + 3 : mp - 9);
    d.year = yoe + era * 400 + (d.month <= 2);
    return d;
}

// The same into ints, for years that fit one.
constexpr void CivilFromDays(int64_t days, int& year, int& month, int& day) noexcept
{
    const CivilDate d = CivilFromDays(days);
    year = int(d.year);
    month = d.month;
    day = d.day;
}

// The date and time of day of a moment; a moment before day 0 is taken as
// day 0's midnight. `weekday` counts 0 = Sunday .. 6 = Saturday.
struct CivilMoment {
    int64_t year = 1;
    int month = 1;
    int day = 1;
    int weekday = 1;
    int hour = 0;
    int minute = 0;
};

constexpr CivilMoment CivilFromMoment(int64_t moment) noexcept
{
    if (moment < 0)
        moment = 0;
    CivilMoment c;
    // Up to the last day of year 9999 in unsigned arithmetic, the civil
    // date counted from 1 March of year 0 (days + 306).
    constexpr int64_t kEndOf9999 = (DaysFromCivil(9999, 12, 31) + 1) * kMinutesPerDay;
    if (moment < kEndOf9999) {
        const uint64_t m = uint64_t(moment);
        const uint32_t days = uint32_t(m / 1440), minute = uint32_t(m % 1440);
        const uint32_t z = days + 306;
        const uint32_t era = z / 146097;
        const uint32_t doe = z - era * 146097;
        const uint32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const uint32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const uint32_t mp = (5 * doy + 2) / 153;
        const uint32_t month = mp < 10 ? mp + 3 : mp - 9;
        c.year = yoe + era * 400 + (month <= 2);
        c.month = int(month);
        c.day = int(doy - (153 * mp + 2) / 5 + 1);
        c.weekday = int((days + 1) % 7);
        c.hour = int(minute / 60);
        c.minute = int(minute % 60);
        return c;
    }
    const int64_t days = moment / kMinutesPerDay;
    const int minute = int(moment % kMinutesPerDay);
    const CivilDate d = CivilFromDays(days);
    c.year = d.year;
    c.month = d.month;
    c.day = d.day;
    c.weekday = int((days + 1) % 7);
    c.hour = minute / 60;
    c.minute = minute % 60;
    return c;
}

// The day a moment lies on, also for moments before day 0.
constexpr int64_t DayOfMoment(int64_t moment) noexcept
{
    return detail::FloorDiv(moment, kMinutesPerDay);
}

// 0 = Monday .. 6 = Sunday.
constexpr int WeekdayMondayFirst(int64_t days) noexcept
{
    const int64_t w = days % 7;
    return int(w < 0 ? w + 7 : w);
}

// 0 = Sunday .. 6 = Saturday, as SYSTEMTIME counts the days of the week.
constexpr int WeekdaySundayFirst(int64_t days) noexcept
{
    return (WeekdayMondayFirst(days) + 1) % 7;
}

static_assert(DaysFromCivil(1, 1, 1) == 0);
static_assert(DaysFromCivil(1970, 1, 1) == detail::kDaysTo1970);
static_assert(CivilFromDays(DaysFromCivil(2000, 2, 29)).day == 29);
static_assert(CivilFromMoment(DaysFromCivil(2000, 2, 29) * kMinutesPerDay + 1439).day == 29);
static_assert(CivilFromMoment(DaysFromCivil(2000, 2, 29) * kMinutesPerDay + 1439).weekday == 2);
static_assert(CivilFromMoment(DaysFromCivil(10000, 3, 1) * kMinutesPerDay + 61).month == 3);
static_assert(CivilFromMoment(-5).weekday == 1);

}  // namespace common
