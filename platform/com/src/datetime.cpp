// OLE dates: whole days since 30 December 1899, the fraction the time of
// day. Before that day the whole part counts backwards but the fraction still
// runs forwards: -1.25 is 29 December 1899 06:00.
#include <kvcom/clock.h>
#include <kvcom/variant.h>

#include "common/CivilDays.h"

#include <atomic>
#include <cmath>
#include <ctime>

namespace {

// The moment the clock functions answer while a test has fixed it (seconds
// since 1970, UTC); process-wide, kMoving when the real clock runs.
constexpr long long kMoving = -1LL << 62;
std::atomic<long long>& FixedMoment()
{
    static std::atomic<long long> moment{kMoving};
    return moment;
}

timespec Now()
{
    timespec ts{};
    const long long fixed = FixedMoment().load();
    if (fixed != kMoving)
        ts.tv_sec = time_t(fixed);
    else
        clock_gettime(CLOCK_REALTIME, &ts);
    return ts;
}

using common::CivilDaysInMonth;
using common::CivilFromDays;
using common::DaysFromCivil;

constexpr int64_t kEpochDays = DaysFromCivil(1899, 12, 30);
// 1 January 100 and the day after 31 December 9999, in OLE days.
constexpr double kFirstDay = -657434.0;
constexpr double kPastLastDay = 2958466.0;

void FillFromTimespec(const std::tm& tm, long nanoseconds, SYSTEMTIME* st)
{
    st->wYear = WORD(tm.tm_year + 1900);
    st->wMonth = WORD(tm.tm_mon + 1);
    st->wDayOfWeek = WORD(tm.tm_wday);
    st->wDay = WORD(tm.tm_mday);
    st->wHour = WORD(tm.tm_hour);
    st->wMinute = WORD(tm.tm_min);
    st->wSecond = WORD(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    st->wMilliseconds = WORD(nanoseconds / 1000000);
}

}  // namespace

extern "C" {

// Milliseconds are ignored, as Windows does; years before 100 are refused
// rather than read as two-digit years.
KV_EXPORT int SystemTimeToVariantTime(const SYSTEMTIME* st, DATE* pvtime) noexcept
{
    if (!st || !pvtime)
        return FALSE;
    if (st->wYear < 100 || st->wYear > 9999 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
        st->wDay > CivilDaysInMonth(st->wYear, st->wMonth) || st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59)
        return FALSE;
    const int64_t days = DaysFromCivil(st->wYear, st->wMonth, st->wDay) - kEpochDays;
    const double fraction = (st->wHour * 3600.0 + st->wMinute * 60.0 + st->wSecond) / 86400.0;
    *pvtime = days >= 0 ? double(days) + fraction : double(days) - fraction;
    return TRUE;
}

// Rounds to the nearest second.
KV_EXPORT int VariantTimeToSystemTime(DATE vtime, SYSTEMTIME* st) noexcept
{
    if (!st || !(vtime > kFirstDay - 1.0 && vtime < kPastLastDay))
        return FALSE;
    const double whole = std::trunc(vtime);
    long days = long(whole);
    long seconds = std::lround(std::fabs(vtime - whole) * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        ++days;
    }
    const common::CivilDate date = CivilFromDays(days + kEpochDays);
    if (date.year > 9999)
        return FALSE;
    st->wYear = WORD(date.year);
    st->wMonth = WORD(date.month);
    st->wDay = WORD(date.day);
    st->wDayOfWeek = WORD(((days % 7) + 7 + 6) % 7);  // 30 December 1899 was a Saturday
    st->wHour = WORD(seconds / 3600);
    st->wMinute = WORD(seconds / 60 % 60);
    st->wSecond = WORD(seconds % 60);
    st->wMilliseconds = 0;
    return TRUE;
}

KV_EXPORT void GetLocalTime(SYSTEMTIME* st) noexcept
{
    if (!st)
        return;
    const timespec ts = Now();
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    FillFromTimespec(tm, ts.tv_nsec, st);
}

KV_EXPORT void GetSystemTime(SYSTEMTIME* st) noexcept
{
    if (!st)
        return;
    const timespec ts = Now();
    std::tm tm{};
    gmtime_r(&ts.tv_sec, &tm);
    FillFromTimespec(tm, ts.tv_nsec, st);
}

KV_EXPORT void KvFixClock(const SYSTEMTIME* utc) noexcept
{
    if (!utc) {
        FixedMoment().store(kMoving);
        return;
    }
    const long long days =
        common::DaysFromCivil(utc->wYear, utc->wMonth, utc->wDay) - common::DaysFromCivil(1970, 1, 1);
    FixedMoment().store(days * 86400 + utc->wHour * 3600 + utc->wMinute * 60 + utc->wSecond);
}

}  // extern "C"
