// The plan date: a six-byte date and time of minute resolution with a linear
// minute count behind it (Julian calendar from 1 January of year 1), and the
// free functions that build, convert, move and compare it.
#pragma once

#include "common/CivilDays.h"

#include <kvcom/types.h>

#include <cstdint>
#include <vector>

namespace common {

#pragma pack(push, 1)
struct SPlanDate {
    uint8_t minute = 0;
    uint8_t hour = 0;
    uint8_t day = 1;
    uint8_t month = 1;
    uint16_t year = 1;
};
#pragma pack(pop)
static_assert(sizeof(SPlanDate) == 6, "plan dates are packed six-byte records");

inline constexpr int64_t kDaysPerCycle = 1461;

// Building and setting (every one clamps its fields through DateMake).
void DateInit(SPlanDate& date) noexcept;
SPlanDate DateMake(int year, int month, int day, int hour, int minute) noexcept;
void DateSet(SPlanDate& date, int year, int month, int day, int hour, int minute) noexcept;
SPlanDate DateMakeDay(int year, int month, int day) noexcept;
// The date's time of day, the date kept: DateMake of its own fields and the
// time; where those fields lie in their ranges, only the time is set.
inline void DateSetTimeOfDay(SPlanDate& date, int hour, int minute) noexcept
{
    // The days of a month 1..12 as DaysInMonth counts them (every fourth
    // year a leap year): 31 in odd months up to July and even ones after.
    const int month = date.month;
    const auto daysInMonth = [&] {
        return month == 2 ? 28 + (date.year % 4 == 0) : 30 + ((month + (month >> 3)) & 1);
    };
    if (date.year >= 1 && month >= 1 && month <= 12 && date.day >= 1 &&
        (date.day <= 28 || date.day <= daysInMonth())) {
        date.hour = uint8_t(hour < 0 ? 0 : hour > 23 ? 23 : hour);
        date.minute = uint8_t(minute < 0 ? 0 : minute > 59 ? 59 : minute);
        return;
    }
    date = DateMake(date.year, date.month, date.day, hour, minute);
}
void DateSetYearMonth(SPlanDate& date, int year, int month) noexcept;
void DateSetDayFromSystemTime(const SYSTEMTIME& st, SPlanDate& date) noexcept;
// DateMake of the fields; where each lies in its range (a day up to the 28th is
// in every month), they are the date as they stand, without the call.
inline SPlanDate DateFromSystemTime(const SYSTEMTIME& st) noexcept
{
    if (st.wYear >= 1 && st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 && st.wDay <= 28 && st.wHour <= 23 &&
        st.wMinute <= 59) {
        SPlanDate d;
        d.minute = uint8_t(st.wMinute);
        d.hour = uint8_t(st.wHour);
        d.day = uint8_t(st.wDay);
        d.month = uint8_t(st.wMonth);
        d.year = st.wYear;
        return d;
    }
    return DateMake(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute);
}
void DateSetFromSystemTime(const SYSTEMTIME& st, SPlanDate& date) noexcept;

// Converting.
int64_t DateToMinutes(const SPlanDate& date) noexcept;
SPlanDate DateFromMinutes(int64_t minutes) noexcept;
void DateToSystemTime(const SPlanDate& date, SYSTEMTIME* st) noexcept;
// DateToSystemTime(DateFromMinutes(minutes)) in one step.
SYSTEMTIME SystemTimeFromMinutes(int64_t minutes) noexcept;
// The civil date of a calendar moment (CivilDays.h) as a SYSTEMTIME, with its
// day of the week, as the working calendar answers its placements.
inline SYSTEMTIME SystemTimeFromMoment(int64_t moment) noexcept
{
    const CivilMoment c = CivilFromMoment(moment);
    SYSTEMTIME t{};
    t.wYear = WORD(c.year);
    t.wMonth = WORD(c.month);
    t.wDay = WORD(c.day);
    t.wDayOfWeek = WORD(c.weekday);
    t.wHour = WORD(c.hour);
    t.wMinute = WORD(c.minute);
    return t;
}
// A duration kept in a SYSTEMTIME: days, hours and minutes.
int64_t DurationToMinutes(const SYSTEMTIME* st) noexcept;
// An unset date is sixteen zero bytes.
bool SystemTimeIsSet(const SYSTEMTIME* st) noexcept;

// Moving.
void DateAddDay(SPlanDate& date) noexcept;
void DateAddDays(SPlanDate& date, int64_t days) noexcept;
void DateAddMinute(SPlanDate& date) noexcept;
void DateAddQuarter(SPlanDate& date) noexcept;
void DateAddYear(SPlanDate& date) noexcept;

// Measuring and comparing.
int64_t DateDiffMinutes(const SPlanDate& a, const SPlanDate& b) noexcept;
int64_t DateDiffDays(const SPlanDate& a, const SPlanDate& b) noexcept;
int DateDayOfWeek(const SPlanDate& date) noexcept;  // 1 Monday .. 7 Sunday
int DateDaysInMonth(const SPlanDate& date) noexcept;
int DaysInMonth(int year, int month) noexcept;

// The plan calendar's day count behind the dates, day 0 being 1 January of
// year 1, for callers that count in whole days or minutes of their own: the
// day number of a date (the month held to 1..12, the day taken as it is,
// 0 being the day before the 1st), and the date of a day number.
int64_t PlanDayNumber(int64_t year, int month, int day) noexcept;
struct SPlanYearDay {
    int64_t year = 1;
    int month = 1;  // 1..12
    int day = 1;    // of the month
};
// A day number before day 0 counts back from year 1 by the same division,
// and its day (not a date) stays in January.
SPlanYearDay PlanYearDayOf(int64_t days) noexcept;

// A date as one number that orders as the dates do: year, month, day, hour
// and minute, most significant first, each field kept apart (equal numbers,
// equal dates). The comparisons below, and keys of dates, use it.
constexpr uint64_t DateOrderKey(const SPlanDate& d) noexcept
{
    return uint64_t(d.year) << 32 | uint64_t(d.month) << 24 | uint64_t(d.day) << 16 | uint64_t(d.hour) << 8 |
           d.minute;
}
inline bool DateLess(const SPlanDate& a, const SPlanDate& b) noexcept { return DateOrderKey(a) < DateOrderKey(b); }
inline bool DateLessOrEqual(const SPlanDate& a, const SPlanDate& b) noexcept
{
    return DateOrderKey(a) <= DateOrderKey(b);
}
inline bool DateGreater(const SPlanDate& a, const SPlanDate& b) noexcept { return DateLess(b, a); }
inline bool DateGreaterOrEqual(const SPlanDate& a, const SPlanDate& b) noexcept { return DateLessOrEqual(b, a); }
inline bool DateNotEqual(const SPlanDate& a, const SPlanDate& b) noexcept
{
    return DateOrderKey(a) != DateOrderKey(b);
}

// Arrays of plan dates.
std::vector<SPlanDate> MakePlanDateArray(size_t count);
// `packed` holds minute, hour, day and month in its four bytes, lowest first.
// Answers the number of elements; an index outside the array changes nothing.
size_t SetPlanDateAt(std::vector<SPlanDate>& dates, int64_t index, uint32_t packed, uint16_t year) noexcept;
SPlanDate LatestPlanDate(const std::vector<SPlanDate>& dates) noexcept;
SPlanDate EarliestPlanDate(const std::vector<SPlanDate>& dates) noexcept;

}  // namespace common
