#include "processors/resource/WorkingTime.h"

#include "idl/Calendar.h"
#include "idl/QMJobLineLibrary.h"

#include <kvcom/ptr.h>
#include <kvcom/variant.h>

#include <algorithm>

namespace osgard::resproc {

namespace {

int Clamp(int v, int lo, int hi) noexcept
{
    return std::min(std::max(v, lo), hi);
}

SPlanDate NextDay(const SPlanDate& d)
{
    return DateFromMinutes(DateToMinutes(d) + kMinutesPerDay);
}

SPlanDate AddMinutes(const SPlanDate& d, long long m)
{
    return DateFromMinutes(DateToMinutes(d) + m);
}

}  // namespace

SCalendarDay ReadCalendarDay(ICalendarSettings* calendar, const GUID& id, const SPlanDate& date)
{
    SCalendarDay day;
    if (!calendar)
        return day;
    int type = 0, set = 0, mark = 0;
    if (FAILED(calendar->GetDay(id, date.day, date.month, date.year, &type, &set, &mark)))
        return day;
    day.type = type;
    SHIFT* shifts = nullptr;
    int count = 0;
    if (SUCCEEDED(calendar->GetShifts(set, &shifts, &count)) && shifts) {
        day.shifts.assign(shifts, shifts + std::max(count, 0));
        CoTaskMemFree(shifts);
    }
    return day;
}

bool IsWorkingDayType(int type) noexcept
{
    return type != CAL_DAY_OFF && type != CAL_DAY_HOLIDAY;
}

int ShiftLengthOverMidnight(const SHIFT& s) noexcept
{
    const int sh = Clamp(s.startHour, 0, 23), sm = Clamp(s.startMinute, 0, 59);
    const int fh = Clamp(s.finishHour, 0, 23), fm = Clamp(s.finishMinute, 0, 59);
    int length = (fh - sh) * 60 + fm - sm;
    if (length <= 0)
        length += 1440;
    return length;
}

namespace {

// The minutes of the working days from `from` on while the day is earlier
// than `to`, each shift counted by `length`.
template <class ShiftLength>
int SumWorkingDays(ICalendarSettings* calendar, const GUID& id, const SPlanDate& from, const SPlanDate& to,
                   ShiftLength length)
{
    if (!calendar)
        return 0;
    int total = 0;
    for (SPlanDate d = from; DateLess(d, to); d = NextDay(d)) {
        const SCalendarDay day = ReadCalendarDay(calendar, id, d);
        if (!IsWorkingDayType(day.type))
            continue;
        for (const SHIFT& s : day.shifts)
            total += length(s);
    }
    return total;
}

}  // namespace

namespace machine {

int CountWorkingMinutes(ICalendarSettings* calendar, const GUID& id, const SPlanDate& start,
                        const SPlanDate& finish)
{
    return SumWorkingDays(calendar, id, start, finish, ShiftLengthOverMidnight);
}

}  // namespace machine

namespace labour {

int CountJobWorkingMinutes(ICalendarSettings* calendar, const GUID& id, const SPlanDate& from,
                           const SPlanDate& to)
{
    return SumWorkingDays(calendar, id, from, to, [](const SHIFT& s) {
        const int start = Clamp(s.startHour, 0, 23) * 60 + Clamp(s.startMinute, 0, 59);
        const int finish = Clamp(s.finishHour, 0, 23) * 60 + Clamp(s.finishMinute, 0, 59);
        if (finish > start)
            return finish - start;
        // The night shift's part before midnight; a shift that ends where it starts counts nothing.
        return finish < start ? 1440 - start : 0;
    });
}

}  // namespace labour

bool AdvanceByWorkingMinutes(ICalendarSettings* calendar, const GUID& id, SPlanDate& date, long long minutes)
{
    if (!calendar)
        return false;
    long long n = std::max(minutes, 0LL);
    int idleDays = 0;
    for (;;) {
        const SCalendarDay day = ReadCalendarDay(calendar, id, date);
        long long capacity = 0;
        for (const SHIFT& s : day.shifts)
            capacity += ShiftLengthOverMidnight(s);
        if (capacity > n) {
            long long r = n;
            bool overMidnight = false;
            int prevStartHour = -1;
            for (size_t i = 0; i < day.shifts.size() && r > 0; ++i) {
                const SHIFT& s = day.shifts[i];
                const int sh = Clamp(s.startHour, 0, 23), sm = Clamp(s.startMinute, 0, 59);
                if (i > 0 && sh < prevStartHour && !overMidnight)
                    date = NextDay(date);
                DateSetTimeOfDay(date, sh, sm);
                const int length = ShiftLengthOverMidnight(s);
                const int fh = Clamp(s.finishHour, 0, 23), fm = Clamp(s.finishMinute, 0, 59);
                if (fh * 60 + fm <= sh * 60 + sm)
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
        SCalendarDay next = ReadCalendarDay(calendar, id, date);
        while (!IsWorkingDayType(next.type)) {
            if (++idleDays > kWalkDayLimit)
                return false;
            date = NextDay(date);
            next = ReadCalendarDay(calendar, id, date);
        }
        if (next.shifts.empty()) {
            if (++idleDays > kWalkDayLimit)
                return false;
        } else {
            DateSetTimeOfDay(date, Clamp(next.shifts.front().startHour, 0, 23),
                             Clamp(next.shifts.front().startMinute, 0, 59));
        }
        if (idleDays > kWalkDayLimit)
            return false;
    }
}

int CountWorkingDaysBefore(ICalendarSettings* calendar, const GUID& id, const SPlanDate& from,
                           const SPlanDate& to)
{
    int count = 0;
    for (SPlanDate d = from; DateLess(d, to); d = NextDay(d))
        if (IsWorkingDayType(ReadCalendarDay(calendar, id, d).type))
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
    *calendar = nullptr;
    if (!job)
        return false;
    kv::ComPtr<IUnknown> unk;
    if (FAILED(job->GetCalendar(unk.GetAddressOf())) || !unk ||
        unk->QueryInterface(ICalendarSettings::iid, reinterpret_cast<void**>(calendar)) != S_OK || !*calendar)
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
    bool moved = false;
    for (int guard = 0; guard <= kWalkDayLimit && !IsWorkingDayType(ReadCalendarDay(cal, id, d).type); ++guard) {
        d = NextDay(d);
        moved = true;
    }
    DateToSystemTime(d, &date);
    return moved;
}

}  // namespace osgard::resproc
