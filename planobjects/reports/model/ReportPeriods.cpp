/*
 * Cuts a report period into calendar pieces and adds up amounts by day. One moving date drives the
 * walk: each step finds the start of the next period, the current one ends on the day before it,
 * and the walk stops once the date passes the end or can go no further.
 */
#include "model/ReportPeriods.h"

namespace reports {

namespace {

constexpr int kLastYear = 65535;

SPlanDate StartOfDay(const SPlanDate& d) { return common::DateMakeDay(d.year, d.month, d.day); }

SPlanDate EndOfDay(const SPlanDate& d) { return common::DateMake(d.year, d.month, d.day, 23, 59); }

}  // namespace

bool IsSplitInterval(int32_t timeInterval) noexcept { return timeInterval >= TI_DAYS && timeInterval <= TI_YEARS; }

bool NextPeriod(int32_t timeInterval, SPlanDate& p, SPlanDate& captionStart) noexcept
{
    using namespace common;
    const SPlanDate before = p;
    captionStart = p;
    switch (timeInterval) {
    case TI_DAYS:
        DateAddDays(p, 1);
        break;
    case TI_WEEKS: {
        const int weekDay = DateDayOfWeek(p);
        // Weekdays count from 1 for Monday. From a Wednesday (3) the caption goes back 2 days and
        // p goes on 5, to the next Monday; only the caption moves back, so a first week may start
        // midweek.
        DateAddDays(captionStart, -(weekDay - 1));
        DateAddDays(p, 8 - weekDay);
        break;
    }
    case TI_MONTHS:
        if (p.month == 12 && p.year == kLastYear)
            return false;
        DateSetYearMonth(p, p.month == 12 ? p.year + 1 : p.year, p.month == 12 ? 1 : p.month + 1);
        break;
    case TI_QUARTERS:
        DateAddQuarter(p);
        // Integer division snaps to the first month of the quarter: month 8 gives 7 / 3 * 3 + 1 =
        // 7.
        p = DateMake(p.year, (p.month - 1) / 3 * 3 + 1, 1, p.hour, p.minute);
        break;
    case TI_YEARS:
        if (p.year == kLastYear)
            return false;
        p = DateMake(p.year + 1, 1, 1, p.hour, p.minute);
        break;
    default:
        return false;
    }
    // Dates are held at the last year: a walk that cannot move on ends.
    return DateGreater(p, before);
}

std::vector<SReportPeriod> ReportPeriods(const CReportTemplate& t)
{
    using namespace common;
    std::vector<SReportPeriod> periods;
    if (!IsSplitInterval(t.TimeInterval))
        return periods;
    const SPlanDate end = DateFromSystemTime(t.PeriodEnd);
    const SPlanDate lastDay = EndOfDay(end);
    SPlanDate p = DateFromSystemTime(t.PeriodStart);
    while (!DateGreater(p, end)) {
        SReportPeriod period;
        period.start = StartOfDay(p);
        SPlanDate captionStart;
        const bool more = NextPeriod(t.TimeInterval, p, captionStart);
        SPlanDate dayBefore = p;
        DateAddDays(dayBefore, -1);
        period.end = more ? EndOfDay(dayBefore) : lastDay;
        // A weekly report that ends on a Wednesday would otherwise run its last period on to
        // Sunday.
        if (DateLess(lastDay, period.end))
            period.end = lastDay;
        periods.push_back(period);
        if (!more)
            break;
    }
    return periods;
}

double SumDays(const DayMap& map, const SPlanDate& from, const SPlanDate& to) noexcept
{
    double sum = 0;
    // Relies on the map being ordered by date: starts at the first day not before `from` and stops
    // at the first one past `to`; no match gives 0.
    for (auto it = map.lower_bound(from); it != map.end() && common::DateLessOrEqual(it->first, to); ++it)
        sum += it->second;
    return sum;
}

double SumReportPeriod(const DayMap& map, const CReportTemplate& t) noexcept
{
    using namespace common;
    return SumDays(map, StartOfDay(DateFromSystemTime(t.PeriodStart)), EndOfDay(DateFromSystemTime(t.PeriodEnd)));
}

}  // namespace reports
