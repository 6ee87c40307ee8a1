/*
 * Does date arithmetic over a linear count of days and minutes in which every fourth year is a
 * leap year. PlanDayNumber and PlanYearDayOf convert between calendar fields and the day count,
 * and DateToMinutes and DateFromMinutes add the time of day. Steps by days or minutes and the
 * differences rest on that count, while steps by quarter or year work on the fields and rebuild
 * the date through DateMake, which clamps each field.
 */
#include "common/PlanDate.h"

#include <algorithm>
#include <cstring>

namespace common {

namespace {

// Days before each month, the second row for leap years. The thirteenth entry is the length of the
// year, so a month's length is the difference of two neighbours, December included.
constexpr int kMonthStart[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

// There is no exception for centuries: 1900 is a leap year here. Day numbers and the four-year
// cycle both depend on this rule.
bool IsLeap(int64_t year) noexcept { return year % 4 == 0; }

// The month of each day of the year (0-based), for common and leap years.
struct SMonthOfDay {
    uint8_t month[2][366];
};

constexpr SMonthOfDay MakeMonthOfDay()
{
    SMonthOfDay t{};
    for (int leap = 0; leap < 2; ++leap)
        for (int day = 0; day < 366; ++day) {
            int month = 1;
            // Day 59 is 1 March in a common year (59 <= 59) and 29 February in a leap year (60 >
            // 59). The bound of 12 keeps the unused day 365 of the common row in December.
            while (month < 12 && kMonthStart[leap][month] <= day)
                ++month;
            t.month[leap][day] = uint8_t(month);
        }
    return t;
}

constexpr SMonthOfDay kMonthOfDay = MakeMonthOfDay();

// The reference for the day of the week: 1 January 2000, a Saturday.
constexpr int64_t kReferenceDay = (365 * 1999 + 1999 / 4);

int Clamp(int v, int lo, int hi) noexcept { return std::min(std::max(v, lo), hi); }

int64_t DayNumber(const SPlanDate& d) noexcept { return PlanDayNumber(d.year, d.month, d.day); }

}  // namespace

int64_t PlanDayNumber(int64_t year, int month, int day) noexcept
{
    const int m = Clamp(month, 1, 12);
    // (year - 1) / 4 counts the leap years already over. 1 March of year 4 is 365 * 3 + 0 + 60 + 1
    // - 1 = 1155.
    return 365 * (year - 1) + (year - 1) / 4 + kMonthStart[IsLeap(year)][m - 1] + day - 1;
}

SPlanYearDay PlanYearDayOf(int64_t days) noexcept
{
    const int64_t c = days / kDaysPerCycle;
    int64_t r = days - kDaysPerCycle * c;
    SPlanYearDay out;
    out.year = 4 * c + 1;
    // The leap year closes each cycle, so day 1460 is its 31 December. Dividing by 365 would give
    // 4 and land in the next cycle's first year.
    if (r == 1460) {
        out.year += 3;
        r = 365;
    } else {
        out.year += r / 365;
        r %= 365;
    }
    const int leap = IsLeap(out.year) ? 1 : 0;
    // Division truncates toward zero, so a negative day number leaves r negative or zero, and a
    // negative r must not index the table. Day -1 gives year 1, month 1, day 0.
    out.month = r < 0 ? 1 : kMonthOfDay.month[leap][r];
    out.day = int(r - kMonthStart[leap][out.month - 1] + 1);
    return out;
}

int DaysInMonth(int year, int month) noexcept
{
    month = Clamp(month, 1, 12);
    return kMonthStart[IsLeap(year)][month] - kMonthStart[IsLeap(year)][month - 1];
}

void DateInit(SPlanDate& date) noexcept { date = SPlanDate{}; }

SPlanDate DateMake(int year, int month, int day, int hour, int minute) noexcept
{
    SPlanDate d;
    // Years past the 16-bit field are held at its top rather than wrapped.
    d.year = uint16_t(Clamp(year, 1, 65535));
    d.month = uint8_t(Clamp(month, 1, 12));
    // The year and month are clamped first because the day's upper bound depends on them: 31
    // February 2023 becomes 28 February.
    d.day = uint8_t(Clamp(day, 1, DaysInMonth(d.year, d.month)));
    d.hour = uint8_t(Clamp(hour, 0, 23));
    d.minute = uint8_t(Clamp(minute, 0, 59));
    return d;
}

void DateSet(SPlanDate& date, int year, int month, int day, int hour, int minute) noexcept
{
    date = DateMake(year, month, day, hour, minute);
}

SPlanDate DateMakeDay(int year, int month, int day) noexcept { return DateMake(year, month, day, 0, 0); }

void DateSetYearMonth(SPlanDate& date, int year, int month) noexcept
{
    // The day goes back to the 1st and the time of day is kept.
    date = DateMake(year, month, 1, date.hour, date.minute);
}

void DateSetDayFromSystemTime(const SYSTEMTIME& st, SPlanDate& date) noexcept
{
    // Only the date comes from st; the hour and minute stay those of the plan date.
    date = DateMake(st.wYear, st.wMonth, st.wDay, date.hour, date.minute);
}

void DateSetFromSystemTime(const SYSTEMTIME& st, SPlanDate& date) noexcept { date = DateFromSystemTime(st); }

int64_t DateToMinutes(const SPlanDate& date) noexcept
{
    // 2 January of year 1 at 01:30 is (1 * 24 + 1) * 60 + 30 = 1530.
    return (DayNumber(date) * 24 + date.hour) * 60 + date.minute;
}

SPlanDate DateFromMinutes(int64_t m) noexcept
{
    // Anything before the start of the count is held at 1 January of year 1, 00:00, so moving a
    // date back cannot go past it.
    if (m < 0)
        m = 0;
    SPlanDate d;
    d.minute = uint8_t(m % 60);
    d.hour = uint8_t((m / 60) % 24);
    const SPlanYearDay yd = PlanYearDayOf(m / kMinutesPerDay);
    d.year = uint16_t(std::min<int64_t>(yd.year, 65535));
    d.month = uint8_t(yd.month);
    d.day = uint8_t(yd.day);
    return d;
}

void DateToSystemTime(const SPlanDate& date, SYSTEMTIME* st) noexcept
{
    if (!st)
        return;
    // Clears the seconds and milliseconds, which a plan date does not have and which are not set
    // below.
    std::memset(st, 0, sizeof(*st));
    st->wYear = date.year;
    st->wMonth = date.month;
    st->wDay = date.day;
    st->wHour = date.hour;
    st->wMinute = date.minute;
    st->wDayOfWeek = WORD(DateDayOfWeek(date));
}

SYSTEMTIME SystemTimeFromMinutes(int64_t minutes) noexcept
{
    const SPlanDate d = DateFromMinutes(minutes);
    SYSTEMTIME st{};
    st.wYear = d.year;
    st.wMonth = d.month;
    st.wDay = d.day;
    st.wHour = d.hour;
    st.wMinute = d.minute;
    if (d.year == 65535) {  // held at the top: the count of days is no longer the date's
        st.wDayOfWeek = WORD(DateDayOfWeek(d));
    } else {
        // Uses the day count already at hand instead of rebuilding it from the fields; the formula
        // is that of DateDayOfWeek.
        const int64_t days = std::max<int64_t>(minutes, 0) / kMinutesPerDay - kReferenceDay;
        st.wDayOfWeek = WORD(((days + 5) % 7 + 7) % 7 + 1);
    }
    return st;
}

int64_t DurationToMinutes(const SYSTEMTIME* st) noexcept
{
    if (!st)
        return 0;
    // wDay is a number of whole days here, not a day of the month, so 0 is valid. 1 day, 2 hours
    // and 5 minutes give 1440 + 120 + 5 = 1565.
    return int64_t(st->wDay) * kMinutesPerDay + int64_t(st->wHour) * 60 + st->wMinute;
}

bool SystemTimeIsSet(const SYSTEMTIME* st) noexcept
{
    static const SYSTEMTIME zero{};
    return st && std::memcmp(st, &zero, sizeof(SYSTEMTIME)) != 0;
}

void DateAddDay(SPlanDate& date) noexcept
{
    // A date as DateFromMinutes makes them steps to the next civil day
    // without the trip through minutes; any other (a field out of its
    // range, or the last year, where DateFromMinutes holds its top) takes
    // the trip.
    const bool made = date.year >= 1 && date.year < 65535 && date.month >= 1 && date.month <= 12 &&
                      date.day >= 1 && date.hour < 24 && date.minute < 60 &&
                      date.day <= DaysInMonth(date.year, date.month);
    if (!made) {
        // A day beyond its month runs on into the next: 30 February 2023 counts as 2 March, so
        // this answers 3 March.
        DateAddDays(date, 1);
        return;
    }
    if (date.day < DaysInMonth(date.year, date.month)) {
        ++date.day;
    } else if (date.month < 12) {
        date.day = 1;
        ++date.month;
    } else {
        date.day = 1;
        date.month = 1;
        ++date.year;
    }
}

void DateAddDays(SPlanDate& date, int64_t days) noexcept
{
    date = DateFromMinutes(DateToMinutes(date) + days * kMinutesPerDay);
}

void DateAddMinute(SPlanDate& date) noexcept { date = DateFromMinutes(DateToMinutes(date) + 1); }

void DateAddQuarter(SPlanDate& date) noexcept
{
    // Months are counted from zero so that the year carries by division. November 2023 gives 2023
    // * 12 + 10 + 3 = 24289, which is year 2024, remainder 1: February.
    const int64_t index = std::max<int64_t>(int64_t(date.year) * 12 + date.month - 1 + 3, 0);
    const int year = int(index / 12);
    const int month = int(index % 12) + 1;
    // The day is cut to the new month's length, as from 30 November 2023 to 29 February 2024. A
    // later step does not bring the lost day back.
    date = DateMake(year, month, std::min<int>(date.day, DaysInMonth(year, month)), date.hour, date.minute);
}

void DateAddYear(SPlanDate& date) noexcept
{
    // 29 February 2024 becomes 28 February 2025.
    const int year = date.year + 1;
    date = DateMake(year, date.month, std::min<int>(date.day, DaysInMonth(year, date.month)), date.hour,
                    date.minute);
}

int64_t DateDiffMinutes(const SPlanDate& a, const SPlanDate& b) noexcept
{
    return DateToMinutes(a) - DateToMinutes(b);
}

int64_t DateDiffDays(const SPlanDate& a, const SPlanDate& b) noexcept
{
    // Counts full 24-hour spans, truncated toward zero, not calendar days: 23:00 and 01:00 the
    // next day differ by 0.
    return DateDiffMinutes(a, b) / kMinutesPerDay;
}

int DateDayOfWeek(const SPlanDate& date) noexcept
{
    // Whole calendar days, so that any time before midnight still counts for its own day.
    const int64_t days = DayNumber(date) - kReferenceDay;
    // The reference Saturday gives (0 + 5) % 7 + 1 = 6, and the day before it gives 5. Adding 7
    // and taking the remainder again keeps dates before the reference in 1..7.
    return int(((days + 5) % 7 + 7) % 7) + 1;
}

int DateDaysInMonth(const SPlanDate& date) noexcept { return DaysInMonth(date.year, date.month); }

std::vector<SPlanDate> MakePlanDateArray(size_t count) { return std::vector<SPlanDate>(count); }

size_t SetPlanDateAt(std::vector<SPlanDate>& dates, int64_t index, uint32_t packed, uint16_t year) noexcept
{
    if (index < 0 || uint64_t(index) >= dates.size())
        return dates.size();
    // The fields are stored as they come, without the clamping of DateMake. A packed value of
    // 0x03150A1E means month 3, day 21, 10:30.
    SPlanDate& d = dates[size_t(index)];
    d.minute = uint8_t(packed & 0xFF);
    d.hour = uint8_t((packed >> 8) & 0xFF);
    d.day = uint8_t((packed >> 16) & 0xFF);
    d.month = uint8_t((packed >> 24) & 0xFF);
    d.year = year;
    return dates.size();
}

// Both keep the first of equal dates.
SPlanDate LatestPlanDate(const std::vector<SPlanDate>& dates) noexcept
{
    // An empty array answers the default date, 1 January of year 1, which looks the same as a
    // stored date of that value.
    return dates.empty() ? SPlanDate{} : *std::max_element(dates.begin(), dates.end(), DateLess);
}

SPlanDate EarliestPlanDate(const std::vector<SPlanDate>& dates) noexcept
{
    return dates.empty() ? SPlanDate{} : *std::min_element(dates.begin(), dates.end(), DateLess);
}

}  // namespace common
