// The periods of a report column split by time: the walk over the report
// period by days, weeks, months, quarters or years that the period captions
// and the period cells share, so that both line up by position, and the sums
// of amounts by day over a period.
#pragma once

#include "model/Distribution.h"
#include "model/ReportTemplate.h"

#include <vector>

namespace reports {

// True for the breakdown codes that split a column (days to years).
bool IsSplitInterval(int32_t timeInterval) noexcept;

// Moves p to the start of the period after the one that starts at p, and
// gives that period's caption start (the Monday of p's week for weeks, p
// otherwise). False when there is no next period: an unknown code, or the
// end of the calendar.
bool NextPeriod(int32_t timeInterval, SPlanDate& p, SPlanDate& captionStart) noexcept;

struct SReportPeriod {
    SPlanDate start;  // 00:00
    SPlanDate end;    // 23:59
};

// The periods of the template's report period, one per period caption: each
// from 00:00 of its first day to 23:59 of its last, the last one cut at the
// report period's end date. None for a code that does not split or a period
// whose end lies before its start.
std::vector<SReportPeriod> ReportPeriods(const CReportTemplate& t);

// The sum of the amounts whose day lies in [from, to], both included.
double SumDays(const DayMap& map, const SPlanDate& from, const SPlanDate& to) noexcept;

// The sum over the template's report period, compared by day.
double SumReportPeriod(const DayMap& map, const CReportTemplate& t) noexcept;

}  // namespace reports
