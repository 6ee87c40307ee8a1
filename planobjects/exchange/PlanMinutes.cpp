#include "exchange/PlanMinutes.h"

#include <kvcom/variant.h>

#include <algorithm>
#include <cstdio>

namespace osgard {

namespace {

constexpr int kDaysBeforeMonth[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

bool IsPlanLeapYear(int64_t year) noexcept
{
    return year % 4 == 0;
}

}  // namespace

PlanMinutes SystemTimeToMinutes(const SYSTEMTIME& st) noexcept
{
    const int month = std::clamp<int>(st.wMonth, 1, 12);
    const int64_t year = st.wYear;
    const int64_t days = kDaysBeforeMonth[IsPlanLeapYear(year)][month - 1] + (year - 1) * 1461 / 4 + st.wDay;
    return ((days - 1) * 24 + st.wHour) * 60 + st.wMinute;
}

SYearMonth DaysToYearMonth(int64_t days) noexcept
{
    const int64_t q = days / 1461, r = days % 1461;
    SYearMonth out;
    if (r == 1460) {
        out.year = int(4 * q + 4);
        out.dayOfYear = 365;
    } else {
        out.year = int(4 * q + 1 + r / 365);
        out.dayOfYear = int(r % 365);
    }
    const int* before = kDaysBeforeMonth[IsPlanLeapYear(out.year)];
    out.month = 0;
    while (out.month < 11 && out.dayOfYear >= before[out.month + 1])
        ++out.month;
    return out;
}

int MinutesYear(PlanMinutes x) noexcept
{
    return DaysToYearMonth(x / kPlanMinutesPerDay).year;
}

int MinutesDayOfMonth(PlanMinutes x) noexcept
{
    const SYearMonth ym = DaysToYearMonth(x / kPlanMinutesPerDay);
    return ym.dayOfYear - kDaysBeforeMonth[IsPlanLeapYear(ym.year)][ym.month] + 1;
}

PlanMinutes MinutesSetDayOfMonth(PlanMinutes x, int day) noexcept
{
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
    const SYearMonth ym = DaysToYearMonth(x / kPlanMinutesPerDay);
    SYSTEMTIME st{};
    st.wYear = WORD(ym.year);
    st.wMonth = WORD(ym.month + 1);
    st.wDay = WORD(MinutesDayOfMonth(x));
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
