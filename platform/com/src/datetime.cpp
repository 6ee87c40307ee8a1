// OLE dates: whole days since 30 December 1899, the fraction the time of
// day. Before that day the whole part counts backwards but the fraction still
// runs forwards: -1.25 is 29 December 1899 06:00.
#include <kvcom/variant.h>

#include <cmath>
#include <ctime>

namespace {

// Days from 1 January 1970 in the proleptic Gregorian calendar.
constexpr long DaysFromCivil(long y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + long(doe) - 719468;
}

void CivilFromDays(long z, long& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = long(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

bool IsLeap(long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(long y, unsigned m)
{
    static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

constexpr long kEpochDays = DaysFromCivil(1899, 12, 30);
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
        st->wDay > DaysInMonth(st->wYear, st->wMonth) || st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59)
        return FALSE;
    const long days = DaysFromCivil(st->wYear, st->wMonth, st->wDay) - kEpochDays;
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
    long y;
    unsigned m, d;
    CivilFromDays(days + kEpochDays, y, m, d);
    if (y > 9999)
        return FALSE;
    st->wYear = WORD(y);
    st->wMonth = WORD(m);
    st->wDay = WORD(d);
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
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    FillFromTimespec(tm, ts.tv_nsec, st);
}

KV_EXPORT void GetSystemTime(SYSTEMTIME* st) noexcept
{
    if (!st)
        return;
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    gmtime_r(&ts.tv_sec, &tm);
    FillFromTimespec(tm, ts.tv_nsec, st);
}

}  // extern "C"
