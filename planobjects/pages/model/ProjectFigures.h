// ProjectFigures: the window-free computing of the project pages: the
// earned-value figures of the cost page, the day counts over a calendar, the
// working minutes of a job between two moments, the statistics title and
// the texts of figures and dates.
#pragma once

#include "common/PlanDate.h"

#include <kvcom/types.h>

#include <functional>
#include <string>
#include <vector>

namespace osgard::pages {

// The sums the earned-value group starts from.
struct EarnedValueInput {
    double actualCost = 0;     // A: performed works at actual cost (0 without a report date)
    double plannedBase = 0;    // P: planned works at base cost
    double performedBase = 0;  // E: performed works at base cost
    double budget = 0;         // BAC: the base plan's cost
    bool hasBudget = false;    // a base plan with lines was found
    double totalCost = 0;      // the plan's total cost (the forecast when ИОС rounds to 0)
};

struct EarnedValueFigures {
    double actualCost = 0;       // ФСВР
    double plannedBase = 0;      // БСЗР
    double performedBase = 0;    // БСВР
    double costVariance = 0;     // ОКП = E - P
    double scheduleVariance = 0; // ОПС = E - A
    double performanceToGo = 0;  // ПЭВ
    double scheduleIndex = 0;    // ИОКП = E / P
    double costIndex = 0;        // ИОС = E / A
    double forecast = 0;         // ПОПЗ
    double forecastVariance = 0; // ОПЗ = BAC - ПОПЗ
};

EarnedValueFigures ComputeEarnedValue(const EarnedValueInput& in) noexcept;

// The type of a calendar day (CAL_DAY_*), as the calendar answers for a day.
using DayTypeQuery = std::function<int(int day, int month, int year)>;
// Whether a day type counts as a working day (neither a day off nor a holiday).
bool IsWorkingDayType(int dayType) noexcept;

// Whole calendar days from `from` to `to`, plus one when a part of a day is
// left over; 0 when `to` is not after `from`.
int CalendarDaysBetween(const common::SPlanDate& from, const common::SPlanDate& to) noexcept;
// The working days among `days` calendar days from the day of `from` on.
int CountWorkingDays(const common::SPlanDate& from, int days, const DayTypeQuery& dayType);

// One day of a calendar for the working-minute walk: false for a day off or a
// holiday, else true with the day's shifts (five ints each, see SHIFT).
struct DayShift {
    int startHour, startMinute, finishHour, finishMinute;
};
using DayShiftsQuery = std::function<bool(int day, int month, int year, std::vector<DayShift>& shifts)>;
// The working minutes between two moments: the walk goes by whole days from
// `from`, keeping its time of day, while the day's moment is before `to`.
int64_t WorkingMinutesBetween(const common::SPlanDate& from, const common::SPlanDate& to,
                              const DayShiftsQuery& shifts);

// "Статистика проекта "<name>"", cut to its first 41 characters followed by
// three points and a double quote when it is longer than 45.
std::u16string StatisticsTitle(std::u16string_view projectName);

// "%.2f" with the user's decimal separator.
std::u16string MoneyText(double value);
// "%02d.%02d.%04d" (day, month, year).
std::u16string DateText(const SYSTEMTIME& date);
// "%02d.%02d.%d" (day, month, year).
std::u16string ShortDateText(const SYSTEMTIME& date);
// printf of one int with a format such as "%d кдн" (UTF-8 format).
std::u16string CountText(const char* format, int value);

}  // namespace osgard::pages
