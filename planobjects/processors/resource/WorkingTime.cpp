#include "processors/resource/WorkingTime.h"

#include "workingdays/CalendarDayScope.h"
#include "workingdays/WorkingDayTable.h"
#include "workingdays/WorkingTime.h"

#include "idl/Calendar.h"
#include "idl/QMJobLineLibrary.h"
#include "recalc/JobLines.h"

#include <kvcom/ptr.h>
#include <kvcom/variant.h>

#include <algorithm>

namespace osgard::resproc {

namespace {

SPlanDate NextDay(const SPlanDate& d)
{
    SPlanDate n = d;
    DateAddDay(n);
    return n;
}

SPlanDate AddMinutes(const SPlanDate& d, long long m)
{
    return DateFromMinutes(DateToMinutes(d) + m);
}

using workingdays::SCalendarDay;
using workingdays::SPlacedShift;

// The walks below read each day through the calendar day scope: within a
// recalculation step every line that reads the same days shares one read of
// each day. An unread day has type 0 and no shifts, as DayShiftsOf gives it.
const SCalendarDay& DayOf(ICalendarSettings* calendar, const GUID& id, const SPlanDate& date, SCalendarDay& scratch)
{
    return workingdays::CalendarDayOf(calendar, id, date, scratch);
}

// A day's minutes under a midnight rule, each shift as common::ShiftMinutes
// counts the shift it was placed from.
int DayMinutes(const SCalendarDay& day, common::MidnightRule rule) noexcept
{
    return rule == common::MidnightRule::RunsIntoNextDay ? day.TotalMinutes() : day.MinutesToMidnight();
}

// A date that the day walk steps through civil day by civil day, one whole
// day of minutes at a time (every field in its range, as DateMake makes
// them, short of the last year): the summed tables of the scope answer for it.
bool CountsByTable(const SPlanDate& d) noexcept
{
    return d.year >= 1 && d.year < 65535 && d.month >= 1 && d.month <= 12 && d.day >= 1 && d.hour < 24 &&
           d.minute < 60 && d.day <= DaysInMonth(d.year, d.month);
}

// The summed table of the days `id` reads, when a scope lives and the days
// d = from, from + 1 day, ... while d is earlier than `to` are whole days of
// the table: the first day's number and how many there are.
workingdays::CWorkingDayTable* TableOver(ICalendarSettings* calendar, const GUID& id, const SPlanDate& from,
                                         const SPlanDate& to, int64_t& first, int64_t& days)
{
    workingdays::CWorkingDayTables* tables = workingdays::CCalendarDayScope::Tables();
    if (!tables || !calendar || !DateLess(from, to) || !CountsByTable(from) || !CountsByTable(to))
        return nullptr;
    const int64_t lo = DateToMinutes(from), hi = DateToMinutes(to);
    first = lo / kMinutesPerDay;
    days = (hi - lo + kMinutesPerDay - 1) / kMinutesPerDay;
    return &tables->For(calendar, id);
}

}  // namespace

SDayShifts DayShiftsOf(ICalendarSettings* calendar, const GUID& id, const SPlanDate& date)
{
    SDayShifts day;
    int set = 0;
    common::ReadDayShifts(calendar, id, date.year, date.month, date.day, day.type, set,
                          [&](const SHIFT& s) { day.shifts.push_back(s); });
    return day;
}

bool MoveOnToWorkingDay(ICalendarSettings* calendar, const GUID& id, SPlanDate& date)
{
    bool moved = false;
    SCalendarDay scratch;
    for (int guard = 0;
         guard <= common::kMaxIdleDays && !IsWorkingDayType(DayOf(calendar, id, date, scratch).type); ++guard) {
        date = NextDay(date);
        moved = true;
    }
    return moved;
}

namespace {

// The minutes of the working days from `from` on while the day is earlier
// than `to`, each shift counted by `length`.
int SumWorkingDays(ICalendarSettings* calendar, const GUID& id, const SPlanDate& from, const SPlanDate& to,
                   common::MidnightRule rule)
{
    if (!calendar)
        return 0;
    int64_t first = 0, days = 0;
    if (workingdays::CWorkingDayTable* table = TableOver(calendar, id, from, to, first, days)) {
        if (rule == common::MidnightRule::RunsIntoNextDay)
            return int(table->DaysMinutes(first, first + days));
        // A day the calendar gave no answer for is read again by the walk.
        if (rule == common::MidnightRule::StopsAtMidnight && table->Answered(first, first + days - 1))
            return int(table->DaysMinutesToMidnight(first, first + days));
    }
    // Within a scope a count made once, for any line that reads the same days
    // over the same period, is given again (the crews of a job are asked for
    // each of its changed dates).
    using Scope = workingdays::CCalendarDayScope;
    workingdays::CWorkingDayTables* tables = Scope::Tables();
    const bool keep = rule == common::MidnightRule::StopsAtMidnight && tables && CountsByTable(from) &&
                      CountsByTable(to);
    const GUID owner = keep ? tables->DayOwner(calendar, id) : GUID_NULL;
    const int64_t F = keep ? DateToMinutes(from) : 0, T = keep ? DateToMinutes(to) : 0;
    int total = 0;
    if (keep && Scope::FindCount(calendar, owner, F, T, Scope::ECount::DayMinutesToMidnight, total))
        return total;
    SCalendarDay scratch;
    for (SPlanDate d = from; DateLess(d, to); d = NextDay(d)) {
        const SCalendarDay& day = DayOf(calendar, id, d, scratch);
        if (IsWorkingDayType(day.type))
            total += DayMinutes(day, rule);
    }
    if (keep)
        Scope::KeepCount(calendar, owner, F, T, Scope::ECount::DayMinutesToMidnight, total);
    return total;
}

}  // namespace

namespace machine {

int CountWholeDayMinutes(ICalendarSettings* calendar, const GUID& id, const SPlanDate& start,
                         const SPlanDate& finish)
{
    return SumWorkingDays(calendar, id, start, finish, common::MidnightRule::RunsIntoNextDay);
}

}  // namespace machine

namespace labour {

int CountJobWorkingMinutes(ICalendarSettings* calendar, const GUID& id, const SPlanDate& from,
                           const SPlanDate& to)
{
    return SumWorkingDays(calendar, id, from, to, common::MidnightRule::StopsAtMidnight);
}

}  // namespace labour

bool AdvanceByWorkingMinutes(ICalendarSettings* calendar, const GUID& id, SPlanDate& date, long long minutes)
{
    if (!calendar)
        return false;
    long long n = std::max(minutes, 0LL);
    int idleDays = 0;
    SCalendarDay scratch, nextScratch;
    for (;;) {
        const SCalendarDay& day = DayOf(calendar, id, date, scratch);
        long long capacity = 0;
        for (const SPlacedShift& s : day.shifts)
            capacity += s.Length();
        if (capacity > n) {
            long long r = n;
            bool overMidnight = false;
            int prevStartHour = -1;
            for (size_t i = 0; i < day.shifts.size() && r > 0; ++i) {
                const SPlacedShift& s = day.shifts[i];
                const int start = s.start, sh = s.startHour;
                if (i > 0 && sh < prevStartHour && !overMidnight)
                    date = NextDay(date);
                DateSetTimeOfDay(date, sh, start % 60);
                const int length = s.Length();
                if (s.overnight)
                    overMidnight = true;
                if (length > r) {
                    date = AddMinutes(date, r);
                    r = 0;
                } else {
                    date = AddMinutes(date, length);
                    r -= length;
                }
                prevStartHour = sh;
            }
            return true;
        }
        // The day is used up: go on to the next working day's first shift.
        idleDays = capacity > 0 ? 0 : idleDays + 1;
        n -= capacity;
        date = NextDay(date);
        const SCalendarDay* next = &DayOf(calendar, id, date, nextScratch);
        while (!IsWorkingDayType(next->type)) {
            if (++idleDays > common::kMaxIdleDays)
                return false;
            date = NextDay(date);
            next = &DayOf(calendar, id, date, nextScratch);
        }
        if (next->shifts.empty()) {
            if (++idleDays > common::kMaxIdleDays)
                return false;
        } else {
            const int start = next->shifts.front().start;
            DateSetTimeOfDay(date, start / 60, start % 60);
        }
        if (idleDays > common::kMaxIdleDays)
            return false;
    }
}

int CountWorkingDaysBefore(ICalendarSettings* calendar, const GUID& id, const SPlanDate& from,
                           const SPlanDate& to)
{
    int64_t first = 0, days = 0;
    if (workingdays::CWorkingDayTable* table = TableOver(calendar, id, from, to, first, days))
        return int(table->WorkingTypeDays(first, first + days));
    int count = 0;
    SCalendarDay scratch;
    for (SPlanDate d = from; DateLess(d, to); d = NextDay(d))
        if (IsWorkingDayType(DayOf(calendar, id, d, scratch).type))
            ++count;
    return count;
}

int DeviationDays(ICalendarSettings* calendar, const SPlanDate& current, const SPlanDate& base)
{
    const bool swapped = DateLess(current, base);
    const SPlanDate lo = swapped ? current : base, hi = swapped ? base : current;
    int count = 0;
    for (SPlanDate d = lo; DateLess(d, hi); d = NextDay(d)) {
        int type = 0, set = 0, mark = 0;
        if (calendar)
            calendar->GetDay(GUID{}, d.day, d.month, d.year, &type, &set, &mark);
        if (IsWorkingDayType(type))
            ++count;
    }
    return swapped ? -count : count;
}

bool JobCalendar(IPlanJobLine* job, ICalendarSettings** calendar, GUID* id)
{
    kv::ComPtr<ICalendarSettings> own = osgard::JobCalendar(job);
    *calendar = own.Detach();
    if (!*calendar)
        return false;
    if (id)
        job->GetID(id);
    return true;
}

bool MoveToWorkingDay(IPlanJobLine* job, SYSTEMTIME& date)
{
    kv::ComPtr<ICalendarSettings> cal;
    GUID id{};
    if (!JobCalendar(job, cal.GetAddressOf(), &id))
        return false;
    SPlanDate d = DateFromSystemTime(date);
    const bool moved = MoveOnToWorkingDay(cal, id, d);
    DateToSystemTime(d, &date);
    return moved;
}

}  // namespace osgard::resproc
