#include "processors/resource/WorkingTime.h"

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
    for (int guard = 0; guard <= common::kMaxIdleDays && !IsWorkingDayType(DayShiftsOf(calendar, id, date).type);
         ++guard) {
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
    int total = 0;
    for (SPlanDate d = from; DateLess(d, to); d = NextDay(d)) {
        const SDayShifts day = DayShiftsOf(calendar, id, d);
        if (IsWorkingDayType(day.type))
            total += int(common::ShiftSetMinutes(day.shifts, rule));
    }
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
    for (;;) {
        const SDayShifts day = DayShiftsOf(calendar, id, date);
        long long capacity = 0;
        for (const SHIFT& s : day.shifts)
            capacity += common::ShiftMinutes(s, common::MidnightRule::RunsIntoNextDay);
        if (capacity > n) {
            long long r = n;
            bool overMidnight = false;
            int prevStartHour = -1;
            for (size_t i = 0; i < day.shifts.size() && r > 0; ++i) {
                const SHIFT& s = day.shifts[i];
                const int start = common::ShiftStartMinute(s), sh = start / 60;
                if (i > 0 && sh < prevStartHour && !overMidnight)
                    date = NextDay(date);
                DateSetTimeOfDay(date, sh, start % 60);
                const int length = common::ShiftMinutes(s, common::MidnightRule::RunsIntoNextDay);
                if (common::ShiftFinishMinute(s) <= start)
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
        SDayShifts next = DayShiftsOf(calendar, id, date);
        while (!IsWorkingDayType(next.type)) {
            if (++idleDays > common::kMaxIdleDays)
                return false;
            date = NextDay(date);
            next = DayShiftsOf(calendar, id, date);
        }
        if (next.shifts.empty()) {
            if (++idleDays > common::kMaxIdleDays)
                return false;
        } else {
            const int start = common::ShiftStartMinute(next.shifts.front());
            DateSetTimeOfDay(date, start / 60, start % 60);
        }
        if (idleDays > common::kMaxIdleDays)
            return false;
    }
}

int CountWorkingDaysBefore(ICalendarSettings* calendar, const GUID& id, const SPlanDate& from,
                           const SPlanDate& to)
{
    int count = 0;
    for (SPlanDate d = from; DateLess(d, to); d = NextDay(d))
        if (IsWorkingDayType(DayShiftsOf(calendar, id, d).type))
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
