// The computing of the project pages.
#include "ProjectFigures.h"

#include "common/NumberText.h"
#include "common/Numeric.h"
#include "common/WorkingTime.h"

#include <kvcom/text.h>

#include <cstdio>

namespace osgard::pages {

namespace {

// Computes the numbers behind the project pages and prints them as text. The earned-value part
// works on plain sums; the calendar part walks day by day and asks the caller's query about each
// day, so it knows no calendar itself. Moments are compared and subtracted as minute counts, which
// keeps month and year ends out of the arithmetic. Nothing is stored between calls.
std::u16string Printed(const char* format, int a, int b, int c)
{
    char text[64];
    std::snprintf(text, sizeof text, format, a, b, c);
    return kv::FromUtf8(text);
}

}  // namespace

EarnedValueFigures ComputeEarnedValue(const EarnedValueInput& in) noexcept
{
    using common::IsNearlyEqual;
    using common::RoundTo;
    EarnedValueFigures out;
    const double A = in.actualCost, P = in.plannedBase, E = in.performedBase;
    const double budget = in.hasBudget ? in.budget : 0.0;
    out.actualCost = A;
    out.plannedBase = P;
    out.performedBase = E;
    out.costVariance = E - P;
    out.scheduleVariance = E - A;
    // Without a base plan performanceToGo stays 0. The test against A also prevents a division by
    // zero. With a budget of 100, E 40 and A 50 the result is 60 / 50 = 1.2.
    if (in.hasBudget) {
        // Equal operands make a difference of nothing, whatever their size.
        if (IsNearlyEqual(budget, A) || IsNearlyEqual(budget, E))
            out.performanceToGo = 1.0;
        else
            out.performanceToGo = RoundTo((budget - E) / (budget - A), 2);
    }
    out.scheduleIndex = IsNearlyEqual(P, 0.0) ? 0.0 : E / P;
    out.costIndex = IsNearlyEqual(A, 0.0) ? 0.0 : E / A;
    // The index is rounded before it divides, so the forecast agrees with a two-decimal index.
    // With a budget of 100, E 50 and A 60 it is 0.83, and the forecast 50 / 0.83 + 60, about
    // 120.24. An index that rounds to 0 cannot divide, so the total cost stands in.
    const double index = RoundTo(out.costIndex, 2);
    out.forecast = IsNearlyEqual(index, 0.0) ? in.totalCost : (budget - E) / index + A;
    out.forecastVariance = budget - out.forecast;
    return out;
}

bool IsWorkingDayType(int dayType) noexcept { return !common::IsNonWorkingDay(dayType); }

int CalendarDaysBetween(const common::SPlanDate& from, const common::SPlanDate& to) noexcept
{
    const int64_t minutes = common::DateDiffMinutes(to, from);
    if (minutes <= 0)
        return 0;
    // A started day counts in full: one day and one minute gives 2.
    return int(minutes / common::kMinutesPerDay + (minutes % common::kMinutesPerDay ? 1 : 0));
}

int CountWorkingDays(const common::SPlanDate& from, int days, const DayTypeQuery& dayType)
{
    int working = 0;
    common::SPlanDate day = from;
    for (int i = 0; i < days; ++i) {
        if (IsWorkingDayType(dayType(day.day, day.month, day.year)))
            ++working;
        common::DateAddDay(day);
    }
    return working;
}

int64_t WorkingMinutesBetween(const common::SPlanDate& from, const common::SPlanDate& to,
                              const DayShiftsQuery& shiftsOf)
{
    const int64_t fromMinute = common::DateToMinutes(from);
    const int64_t toMinute = common::DateToMinutes(to);
    if (fromMinute > toMinute)
        return 0;
    int64_t total = 0;
    std::vector<DayShift> shifts;
    // The first pass runs even when both moments are equal, so the day of from is looked at in any
    // case.
    for (int64_t moment = fromMinute; moment == fromMinute || moment < toMinute; moment += common::kMinutesPerDay) {
        const common::SPlanDate day = common::DateFromMinutes(moment);
        shifts.clear();
        if (!shiftsOf(day.day, day.month, day.year, shifts))
            continue;
        // moment keeps the time of day of from, which has to come off before shift times are
        // added.
        const int64_t midnight = moment - (day.hour * 60 + day.minute);
        common::ShiftDayRule rule;
        for (const DayShift& shift : shifts) {
            const int startMinute = shift.startHour * 60 + shift.startMinute;
            const int finishMinute = shift.finishHour * 60 + shift.finishMinute;
            // A finish at or before the start lies on the next day: 22:00 to 06:00 lasts 8 hours.
            const bool overnight = finishMinute <= startMinute;
            // The rule object lives for one day and is asked once per shift, in the order the
            // query gave them.
            const int64_t base = midnight + (rule.OnNextDay(shift.startHour, overnight) ? common::kMinutesPerDay : 0);
            const int64_t start = base + startMinute;
            const int64_t finish = base + finishMinute + (overnight ? common::kMinutesPerDay : 0);
            if (finish >= fromMinute && start <= toMinute) {
                // The overlap is the full length less what sticks out at either end. A shift from
                // 8:00 to 17:00 between 10:00 and 15:00 gives 540 - 120 - 120 = 300 minutes.
                int64_t length = finish - start;
                if (start < fromMinute)
                    length -= fromMinute - start;
                if (finish > toMinute)
                    length -= finish - toMinute;
                total += length;
            }
            if (finish >= toMinute)
                break;
        }
    }
    return total;
}

std::u16string StatisticsTitle(std::u16string_view projectName)
{
    std::u16string title = u"Статистика проекта \"";
    title += projectName;
    title += u'"';
    // The fixed text and its quotes take 21 characters, so names of up to 24 fit. The cut drops
    // the closing quote, which is why it is added again; the result is 45 long.
    if (title.size() > 45) {
        title.resize(41);
        title += u"...\"";
    }
    return title;
}

std::u16string MoneyText(double value) { return common::FixedNumberText(value, 2); }

std::u16string DateText(const SYSTEMTIME& date) { return Printed("%02d.%02d.%04d", date.wDay, date.wMonth, date.wYear); }

std::u16string ShortDateText(const SYSTEMTIME& date)
{
    return Printed("%02d.%02d.%d", date.wDay, date.wMonth, date.wYear);
}

std::u16string CountText(const char* format, int value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return kv::FromUtf8(text);
}

}  // namespace osgard::pages
