#include "workingdays/WorkingTime.h"

#include "workingdays/CalendarDayScope.h"
#include "workingdays/WorkingDayTable.h"

#include "common/WorkingTime.h"
#include "idl/Calendar.h"

#include <kvcom/variant.h>

#include <algorithm>
#include <climits>

namespace osgard::workingdays {

namespace {

constexpr int64_t kDay = kMinutesPerDay;

int64_t DayBase(int64_t m) noexcept { return m - m % kDay; }

int ToInt(int64_t v) noexcept { return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

// CountWorkingMinutes from `F` to `T` (`to`), day by day and over the summed
// tables of the scope when one lives.
int CountWorkingMinutesOfDays(int64_t F, int64_t T, const GUID& job, ICalendarSettings* calendar,
                              bool lastDayToMidnight, CWorkingDayTables* tables, const SPlanDate& to);

bool IsWorkingAt(ICalendarSettings* calendar, const GUID& job, int64_t m)
{
    return IsWorkingDay(calendar, job, FromMinutes(m));
}

}  // namespace

int SCalendarDay::TotalMinutes() const noexcept
{
    int total = 0;
    for (const SPlacedShift& s : shifts)
        total += s.Length();
    return total;
}

int SCalendarDay::MinutesToMidnight() const noexcept
{
    int total = 0;
    for (const SPlacedShift& s : shifts)
        total += s.MinutesToMidnight();
    return total;
}

namespace {

// The calendar's answer for a day of `job`, kept under `owner` (the line whose
// days the job reads) while a scope lives.
SCalendarDay ReadAndKeepDay(SThreadDays& kept, ICalendarSettings* calendar, const GUID& job, const GUID& owner,
                            const SPlanDate& day)
{
    SCalendarDay out;
    int type = 0, shiftSet = 0;
    if (!common::ReadDayShifts(calendar, job, day.year, day.month, day.day, type, shiftSet, [&](const SHIFT& s) {
            SPlacedShift p;
            p.start = common::ShiftStartMinute(s);
            p.startHour = p.start / 60;
            p.finish = common::ShiftFinishMinute(s);
            // A finish not after the start lies on the next day.
            p.overnight = p.finish <= p.start;
            if (p.overnight)
                p.finish += int(kDay);
            out.shifts.push_back(p);
        }))
        return out;
    out.working = !common::IsNonWorkingDay(type);
    out.read = true;
    out.type = type;
    out.shiftSet = shiftSet;
    CCalendarDayScope::Keep(kept, calendar, owner, day, out);
    return out;
}

}  // namespace

const SCalendarDay& CalendarDayOf(ICalendarSettings* calendar, const GUID& job, const SPlanDate& day,
                                  SCalendarDay& scratch)
{
    if (!calendar) {
        scratch = SCalendarDay{};
        return scratch;
    }
    return CalendarDayOf(ThreadCalendarDays(), calendar, job, day, scratch);
}

const SCalendarDay& CalendarDayOf(SThreadDays& kept, ICalendarSettings* calendar, const GUID& job,
                                  const SPlanDate& day, SCalendarDay& scratch)
{
    if (!calendar) {
        scratch = SCalendarDay{};
        return scratch;
    }
    // One look at the scope finds the day and, when it is not kept yet, whose
    // days to keep it under: a job that reads the project's days keeps them
    // under the project's key, so every such job shares one read of each day.
    GUID owner{};
    if (const SCalendarDay* found = CCalendarDayScope::FindJobDay(kept, calendar, job, day, owner))
        return *found;
    scratch = ReadAndKeepDay(kept, calendar, job, owner, day);
    return scratch;
}

int CalendarDayMinutes(ICalendarSettings* calendar, const GUID& job, const SPlanDate& day)
{
    SCalendarDay read;
    return CalendarDayOf(calendar, job, day, read).TotalMinutes();
}

SCalendarDay ReadCalendarDay(ICalendarSettings* calendar, const GUID& job, const SPlanDate& day)
{
    SCalendarDay read;
    const SCalendarDay& found = CalendarDayOf(calendar, job, day, read);
    if (&found == &read)
        return read;
    return found;
}

bool IsWorkingDay(ICalendarSettings* calendar, const GUID& job, const SPlanDate& day)
{
    if (!calendar)
        return false;
    // Within a scope the whole day is read once and kept for the walks that follow.
    if (CCalendarDayScope::Active()) {
        SCalendarDay read;
        return CalendarDayOf(calendar, job, day, read).working;
    }
    int type = 0, shiftSet = 0, mark = 0;
    if (FAILED(calendar->GetDay(job, day.day, day.month, day.year, &type, &shiftSet, &mark)))
        return false;
    return !common::IsNonWorkingDay(type);
}

int64_t ToMinutes(const SPlanDate& d) noexcept { return DateToMinutes(d); }
SPlanDate FromMinutes(int64_t m) noexcept { return DateFromMinutes(m < 0 ? 0 : m); }
SPlanDate PlusDays(const SPlanDate& d, int64_t days) noexcept { return FromMinutes(ToMinutes(d) + days * kDay); }
SPlanDate DayStart(const SPlanDate& d) noexcept { return FromMinutes(DayBase(ToMinutes(d))); }
bool SameDay(const SPlanDate& a, const SPlanDate& b) noexcept
{
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

int64_t DayWorkingMinutes(const SCalendarDay& day, int64_t base, int64_t F, int64_t T, bool toMidnight) noexcept
{
    int64_t result = 0;
    common::ShiftDayRule rule;
    for (const SPlacedShift& sh : day.shifts) {
        const int64_t off = rule.OnNextDay(sh.startHour, sh.overnight) ? kDay : 0;
        int64_t s = base + off + sh.start;
        int64_t f = base + off + sh.finish;
        if (sh.overnight && toMidnight) {
            f = base + kDay;
            if (!(F > f || T < s)) {
                const int64_t a = std::max(s, F), b = std::min(f, T);
                if (b > a)
                    result += b - a;
            }
            break;
        }
        if (f > F && s <= T) {
            result += (f - s) - (F >= s ? F - s : 0) - (T < f ? f - T : 0);
            if (T <= f)
                break;
        }
    }
    return result;
}

namespace {

// The first minute of year 2: the day walks stop at a day of year 1.
const int64_t kYearTwo = ToMinutes(DateMakeDay(2, 1, 1));
// The first minute of a year the dates reach no more (DateFromMinutes holds
// its top there): the counts by table stop short of it.
const int64_t kLastYears = ToMinutes(DateMakeDay(60000, 1, 1));

// A date as DateMake makes them, whose minutes order as the date does.
bool ProperDate(const SPlanDate& d) noexcept
{
    return d.year >= 1 && d.year < 65535 && d.month >= 1 && d.month <= 12 && d.day >= 1 && d.hour < 24 &&
           d.minute < 60 && d.day <= DaysInMonth(d.year, d.month);
}

// CountWorkingMinutesOfDays from the summed table: the days whose shifts all
// end before `T` (every one but the first and the last three) add their
// whole minutes at once, the others are counted from their shifts as the
// walk counts them. False when the table cannot tell (a day the calendar
// gave no answer for, a date out of the table's range): the walk counts.
bool CountWorkingMinutesByTable(int64_t F, int64_t T, const SPlanDate& to, bool lastDayToMidnight,
                                CWorkingDayTable& table, int& count)
{
    if (T < F) {
        count = 0;
        return true;
    }
    if (F < kYearTwo || T >= kLastYears || !ProperDate(to))
        return false;
    const int64_t firstDay = F / kDay, lastDay = T / kDay;
    if (!table.Answered(firstDay, lastDay))
        return false;
    auto dayPart = [&](int64_t d) -> int64_t {
        const SCalendarDay& day = table.Day(d);
        return day.working ? DayWorkingMinutes(day, d * kDay, F, T, lastDayToMidnight && d == lastDay) : 0;
    };
    // The days after the first whose every shift ends before `T` count whole.
    const int64_t wholeEnd = std::max(firstDay + 1, (T - table.LatestShiftEnd() - 1) / kDay + 1);
    int64_t result = dayPart(firstDay) + table.DaysMinutes(firstDay + 1, wholeEnd);
    for (int64_t d = wholeEnd; d <= lastDay; ++d)
        result += dayPart(d);
    count = ToInt(result);
    return true;
}

}  // namespace

int CountWorkingMinutes(const SPlanDate& from, const SPlanDate& to, const GUID& job, ICalendarSettings* calendar,
                        bool lastDayToMidnight)
{
    const int64_t F = ToMinutes(from), T = ToMinutes(to);
    CWorkingDayTables* tables = CCalendarDayScope::Tables();
    int byTable = 0;
    if (tables && calendar &&
        CountWorkingMinutesByTable(F, T, to, lastDayToMidnight, tables->For(calendar, job), byTable))
        return byTable;
    // Within a scope the days stay as they are, so a count made once (for
    // any line that reads the same days) is given again.
    const GUID owner = tables && calendar ? tables->DayOwner(calendar, job) : GUID_NULL;
    const auto kind = lastDayToMidnight ? CCalendarDayScope::ECount::WorkingMinutesToMidnight
                                        : CCalendarDayScope::ECount::WorkingMinutes;
    int kept = 0;
    if (tables && calendar && CCalendarDayScope::FindCount(calendar, owner, F, T, kind, kept))
        return kept;
    const int counted = CountWorkingMinutesOfDays(F, T, job, calendar, lastDayToMidnight, tables, to);
    if (tables && calendar)
        CCalendarDayScope::KeepCount(calendar, owner, F, T, kind, counted);
    return counted;
}

namespace {

int CountWorkingMinutesOfDays(int64_t F, int64_t T, const GUID& job, ICalendarSettings* calendar,
                              bool lastDayToMidnight, CWorkingDayTables* tables, const SPlanDate& to)
{
    int64_t c = F;
    int64_t result = 0;
    for (;;) {
        if (T < c || (T == c && c == 0))
            break;
        // Whole days well before `to` count every shift in full, whatever
        // their order or overnight ends (a shift moved to the next day ends
        // less than three days after its day's start): within a scope they
        // come from the calendar's summed table.
        if (tables && c > F && c % kDay == 0) {
            const int64_t first = c / kDay, end = T / kDay - 2;
            if (end - first >= 4) {
                result += tables->For(calendar, job).DaysMinutes(first, end);
                c = end * kDay;
                continue;
            }
        }
        const SPlanDate cd = FromMinutes(c);
        if (cd.year == 1)
            break;
        SCalendarDay dayRead;
        const SCalendarDay& day = CalendarDayOf(calendar, job, cd, dayRead);
        const int64_t base = DayBase(c);
        if (!day.working) {
            // The next day from its 00:00: keeping `from`'s time of day would
            // lose the early working time of a `to` on that day.
            c = base + kDay;
            continue;
        }
        result += DayWorkingMinutes(day, base, F, T, lastDayToMidnight && SameDay(cd, to));
        c = base + kDay;
        if (T <= c)
            break;
    }
    return ToInt(result);
}

}  // namespace

SPlanDate AddWorkingMinutesFromStart(ICalendarSettings* calendar, const GUID& job, const SPlanDate& start,
                                     int minutes, bool* complete)
{
    int64_t date = ToMinutes(start);
    int64_t rem = minutes;
    int idle = 0;
    bool ok = true;
    while (rem > 0) {
        if (idle > kMaxIdleDays) {
            ok = false;
            break;
        }
        SCalendarDay dayRead;
        const SCalendarDay& day = CalendarDayOf(calendar, job, FromMinutes(date), dayRead);
        if (!day.working) {
            date += kDay;
            ++idle;
            continue;
        }
        const int total = day.TotalMinutes();
        if (rem < total) {
            int64_t base = DayBase(date);
            int prevStartHour = -1;
            for (size_t k = 0; k < day.shifts.size() && rem > 0; ++k) {
                const SPlacedShift& sh = day.shifts[k];
                if (k > 0 && sh.startHour < prevStartHour && !sh.overnight)
                    base += kDay;
                date = base + sh.start;
                if (rem < sh.Length()) {
                    date += rem;
                    rem = 0;
                    break;
                }
                // An overnight shift ends on the next day, not before its own start.
                date = base + sh.finish;
                rem -= sh.Length();
                prevStartHour = sh.startHour;
            }
            break;
        }
        const int64_t r = rem - total;
        if (r > 0)
            date += kDay;
        idle = total > 0 ? 0 : idle + 1;
        SCalendarDay nextRead;
        const SCalendarDay& next = CalendarDayOf(calendar, job, FromMinutes(date), nextRead);
        if (!next.working) {
            date += kDay;
            rem = r;
            continue;
        }
        if (r == 0 && !next.shifts.empty()) {
            int64_t base = DayBase(date);
            bool movedAny = false;
            int prevStartHour = -1;
            for (size_t k = 0; k < next.shifts.size(); ++k) {
                const SPlacedShift& sh = next.shifts[k];
                if (sh.overnight) {
                    base += kDay;
                    movedAny = true;
                } else if (k > 0 && sh.startHour < prevStartHour && !movedAny) {
                    base += kDay;
                    movedAny = true;
                }
                prevStartHour = sh.startHour;
            }
            date = base + next.shifts.back().finish % kDay;
        } else if (!next.shifts.empty()) {
            date = DayBase(date) + next.shifts.front().start;
        }
        rem = r;
    }
    for (int guard = 0; !IsWorkingAt(calendar, job, date); ++guard) {
        if (guard > kMaxIdleDays) {
            ok = false;
            break;
        }
        date += kDay;
    }
    if (complete)
        *complete = ok;
    return FromMinutes(date);
}

bool NextWorkingDayStart(const GUID& job, SPlanDate& date, ICalendarSettings* calendar)
{
    int64_t d = ToMinutes(date);
    for (int i = 0; i <= kMaxIdleDays; ++i) {
        d += kDay;
        SCalendarDay dayRead;
        const SCalendarDay& day = CalendarDayOf(calendar, job, FromMinutes(d), dayRead);
        // A working day without a shift has no start to take.
        if (day.working && !day.shifts.empty()) {
            date = FromMinutes(DayBase(d) + day.shifts.front().start);
            return true;
        }
    }
    return false;
}

int CountCarriedMinutes(const SPlanDate& from, SPlanDate& to, const GUID& job, ICalendarSettings* calendar,
                        bool marking, bool skipDayTest)
{
    if (!calendar)
        return -1;
    if (!skipDayTest && !IsWorkingDay(calendar, job, from))
        return 0;
    const int64_t F = ToMinutes(from);
    int64_t T = ToMinutes(to);
    if (T == F && !marking)
        return 0;
    const int64_t fromDay = DayBase(F);
    int64_t prev = fromDay - kDay;
    int guard = 0;
    while (!IsWorkingAt(calendar, job, prev)) {
        if (++guard > kMaxIdleDays)
            return 0;
        prev -= kDay;
    }
    SCalendarDay dayRead;
    const SCalendarDay& day = CalendarDayOf(calendar, job, FromMinutes(prev), dayRead);
    const bool clip = !(marking && T == F);
    int64_t sum = 0;
    // The part after midnight of an overnight shift, and the shifts that lie
    // on the next day whole.
    common::ShiftDayRule rule;
    for (const SPlacedShift& sh : day.shifts) {
        const bool onNextDay = rule.OnNextDay(sh.startHour, sh.overnight);
        int64_t s = 0, f = 0;
        if (sh.overnight) {
            s = fromDay;
            f = fromDay + sh.finish - kDay;
        } else if (onNextDay) {
            s = fromDay + sh.start;
            f = fromDay + sh.finish;
        } else {
            continue;
        }
        if (clip) {
            s = std::max(s, F);
            f = std::min(f, T);
        }
        if (f > s)
            sum += f - s;
    }
    if (marking && rule.Carries() && !day.shifts.empty())
        to = FromMinutes(DayBase(T) + day.shifts.back().finish % kDay);
    return ToInt(sum);
}

namespace {

// Where `rem` working minutes, fewer than the day holds, end on the day of `d`,
// counted from the day's first shift.
int64_t LandWithinDay(const SCalendarDay& day, int64_t d, int64_t rem)
{
    int64_t base = DayBase(d);
    bool overnightSeen = false;
    int prevStartHour = -1;
    for (size_t k = 0; k < day.shifts.size(); ++k) {
        const SPlacedShift& sh = day.shifts[k];
        if (k > 0 && sh.startHour < prevStartHour && !overnightSeen)
            base += kDay;
        d = base + sh.start;
        if (rem < sh.Length())
            return d + rem;
        d = base + sh.finish;
        rem -= sh.Length();
        if (rem == 0)
            break;
        overnightSeen = overnightSeen || sh.overnight;
        prevStartHour = sh.startHour;
    }
    return d;
}

}  // namespace

bool AddWorkingMinutes(ICalendarSettings* calendar, const GUID& job, SPlanDate& date, int minutes)
{
    SPlanDate moved = date;
    const bool complete = AddWorkingMinutesEach(calendar, job, date, &minutes, 1, &moved);
    date = moved;
    return complete;
}

bool AddWorkingMinutesEach(ICalendarSettings* calendar, const GUID& job, const SPlanDate& date, const int* minutes,
                           size_t count, SPlanDate* moved)
{
    int64_t d = ToMinutes(date);
    // The walk's date after each whole day used up (in minutes; `date` itself
    // before the first): where a count that ends exactly there lands, and
    // where the counts stay when the walk gives up.
    int64_t reachedAt = -1;
    auto reached = [&] { return reachedAt < 0 ? date : FromMinutes(reachedAt); };
    // The walk's day, stepped on a day at a time beside `d`, and the day as
    // the calendar gives it. Within a scope the day found working is the one
    // read for its shifts; outside one the working test asks the calendar for
    // the day's type only, as IsWorkingDay does.
    SPlanDate dayDate = FromMinutes(DayBase(d));
    const bool scoped = CCalendarDayScope::Active();
    SCalendarDay dayRead;
    const SCalendarDay* day = nullptr;
    int64_t used = 0;
    int idle = 0;
    size_t k = 0;
    for (;;) {
        while (k < count && minutes[k] - used <= 0)
            moved[k++] = reached();
        if (k == count)
            return true;
        if (!day)
            day = &CalendarDayOf(calendar, job, dayDate, dayRead);
        const int total = day->TotalMinutes();
        const int64_t base = DayBase(d);
        while (k < count && minutes[k] - used < total) {
            const int64_t landed = LandWithinDay(*day, d, minutes[k] - used);
            if (landed >= base && landed < base + kDay) {
                SPlanDate& at = moved[k];
                at = dayDate;
                at.hour = uint8_t((landed - base) / 60);
                at.minute = uint8_t((landed - base) % 60);
            } else {
                moved[k] = FromMinutes(landed);
            }
            ++k;
        }
        if (k == count)
            return true;
        idle = total > 0 ? 0 : idle + 1;
        day = nullptr;
        bool working = false;
        do {
            d += kDay;
            if (dayDate.year < 65535)
                DateAddDay(dayDate);
            else
                dayDate = FromMinutes(DayBase(d));
            if (++idle > kMaxIdleDays) {
                while (k < count)
                    moved[k++] = reached();
                return false;
            }
            if (scoped) {
                day = &CalendarDayOf(calendar, job, dayDate, dayRead);
                working = day->working;
            } else {
                working = IsWorkingDay(calendar, job, dayDate);
            }
        } while (!working);
        if (total > 0)
            idle = 0;
        if (!day)
            day = &CalendarDayOf(calendar, job, dayDate, dayRead);
        if (!day->shifts.empty())
            d = DayBase(d) + day->shifts.front().start;
        used += total;
        reachedAt = d;
    }
}

bool MoveToPreviousWorkingDay(SPlanDate& date, ICalendarSettings* calendar, const GUID& job)
{
    int64_t d = ToMinutes(date);
    for (int i = 0; i <= kMaxIdleDays; ++i) {
        if (IsWorkingAt(calendar, job, d)) {
            date = FromMinutes(d);
            return true;
        }
        if (d < kDay)
            break;
        d -= kDay;
    }
    return false;
}

int CountWholeDayMinutes(ICalendarSettings* calendar, const GUID& job, const SPlanDate& a, const SPlanDate& b,
                         bool& reversed)
{
    reversed = !DateLess(a, b);
    int64_t lo = ToMinutes(reversed ? b : a);
    const int64_t hi = ToMinutes(reversed ? a : b);
    int64_t sum = 0;
    for (; lo < hi; lo += kDay) {
        SCalendarDay dayRead;
        const SCalendarDay& day = CalendarDayOf(calendar, job, FromMinutes(lo), dayRead);
        if (day.working)
            sum += day.TotalMinutes();
    }
    return ToInt(sum);
}

int CountDaysForMinutes(const SPlanDate& date, ICalendarSettings* calendar, const GUID& job, int minutes)
{
    if (minutes < 1)
        return 0;
    int64_t d = ToMinutes(date);
    int64_t rem = minutes;
    int count = 0, idle = 0;
    while (rem > 0 && idle <= kMaxIdleDays) {
        SCalendarDay dayRead;
        const SCalendarDay& day = CalendarDayOf(calendar, job, FromMinutes(d), dayRead);
        const int total = day.working ? day.TotalMinutes() : 0;
        // A working day without shifts uses up nothing and is not counted.
        if (total > 0) {
            rem -= total;
            ++count;
            idle = 0;
        } else {
            ++idle;
        }
        d += kDay;
    }
    return count;
}

namespace {

// AddShiftMinutes from one date for a growing count of minutes, without
// walking the days from that date again for every count: the walk's stages
// (the date's day, then the first shift start of each next working day) are
// passed once, in order. Within a step it walks the calendar's summed table
// instead: a day that holds working time is a day of the table with minutes,
// so each day costs two numbers read, and only the day the walk stands on is
// asked for its first shift.
class CShiftMinutesCursor {
public:
    CShiftMinutesCursor(ICalendarSettings* calendar, const GUID& job, const SPlanDate& from,
                        CWorkingDayTable* table = nullptr)
        : m_pCalendar(calendar), m_Job(job), m_pTable(table), m_Date(from), m_From(from),
          m_nDay(ToMinutes(from) / kDay)
    {
        m_nTotal = CalendarDayMinutes(calendar, job, from);
    }

    int64_t FirstDayTotal() const noexcept { return m_nTotal; }

    // What AddShiftMinutes(from, minutes) leaves in its date; the counts
    // asked never decrease.
    SPlanDate Reached(int minutes)
    {
        if (minutes <= 0)
            return m_From;
        while (!m_bStopped && m_nTotal < minutes - m_nUsed) {
            if (!NextDay()) {
                m_bStopped = true;
                break;
            }
            m_nUsed += m_nTotal;
            m_nIdle = m_nTotal > 0 ? 0 : m_nIdle + 1;
            m_nTotal = m_pTable ? m_pTable->DayMinutesOf(m_nDay) : CalendarDayMinutes(m_pCalendar, m_Job, m_Date);
            if (m_nIdle > kMaxIdleDays)
                m_bStopped = true;
        }
        const SPlanDate date = Date();
        if (m_bStopped)
            return date;
        return FromMinutes(ToMinutes(date) + (minutes - m_nUsed));
    }

private:
    // NextWorkingDayStart: the next day with a shift.
    bool NextDay()
    {
        if (!m_pTable)
            return NextWorkingDayStart(m_Job, m_Date, m_pCalendar);
        for (int64_t n = m_nDay + 1; n <= m_nDay + kMaxIdleDays + 1; ++n)
            if (m_pTable->DayMinutesOf(n) > 0) {
                m_nDay = n;
                m_bMoved = true;
                return true;
            }
        return false;
    }
    // Where the walk stands: the first day's own moment, or the start of the
    // first shift of the working day it moved to.
    SPlanDate Date() const
    {
        if (!m_pTable || !m_bMoved)
            return m_Date;
        SCalendarDay read;
        const SCalendarDay& day = CalendarDayOf(m_pCalendar, m_Job, FromMinutes(m_nDay * kDay), read);
        return FromMinutes(m_nDay * kDay + (day.shifts.empty() ? 0 : day.shifts.front().start));
    }

    ICalendarSettings* m_pCalendar;
    GUID m_Job;
    CWorkingDayTable* m_pTable;
    SPlanDate m_Date;
    SPlanDate m_From;
    int64_t m_nDay;
    int64_t m_nTotal = 0;
    int64_t m_nUsed = 0;
    int m_nIdle = 0;
    bool m_bMoved = false;
    bool m_bStopped = false;
};

bool LinkDayReached(int64_t day, const SCalendarDay& cd, int64_t L, int64_t H, const SPlanDate& hiDate,
                    CShiftMinutesCursor& cursor, int64_t& sum)
{
    for (const SPlacedShift& sh : cd.shifts) {
        const int64_t s = std::max(day + sh.start, L);
        const int64_t f = std::min(day + sh.finish, H);
        if (f > s)
            sum += f - s;
        if (!DateLess(cursor.Reached(ToInt(sum)), hiDate))
            return true;
    }
    return false;
}

}  // namespace

namespace {

// One day after the first of a link count's walk up to `H` (minutes since the
// epoch), within a step: true when the day's minutes were added whole (or the
// walk moved on past the days summed at once), false when its shifts are to be
// walked. Once, after the first day, the days up to the last one that the most
// minutes of any day (`bound`, at least `most` of each of them) leave short of
// `H` would each add their whole minutes, so they are summed by two reads of
// the table. `most` takes the bound, which can only send a later day through
// its shifts where it would be added whole: the same minutes.
bool AddWholeDays(CWorkingDayTable& table, int64_t H, int64_t& day, int64_t& most, bool& summed, int64_t& sum)
{
    if (day + 2 * kDay > H)
        return false;
    if (!summed) {
        summed = true;
        table.DaysMinutes(day / kDay, H / kDay);  // the table holds every day up to `H`
        const int64_t bound = std::max(most, table.MostDayMinutes());
        const int64_t last = std::min(H - 2 * kDay, H - kDay - bound) / kDay;
        if (last > day / kDay) {
            sum += table.DaysMinutes(day / kDay, last + 1);
            most = bound;
            day = last * kDay;
            return true;
        }
    }
    const int64_t minutes = table.DayMinutesOf(day / kDay);
    if (minutes == 0)
        return true;
    most = std::max(most, minutes);
    if (day + kDay + most <= H) {
        sum += minutes;
        return true;
    }
    return false;
}

// CountLinkMinutes of `lo` up to `hiDate` (the earlier date first), over the
// days and, within a step, the summed table of `tables`.
int LinkMinutesOfDays(const SPlanDate& lo, const SPlanDate& hiDate, const GUID& job, ICalendarSettings* calendar,
                      CWorkingDayTables* tables)
{
    const int64_t L = ToMinutes(lo);
    const int64_t H = ToMinutes(hiDate);
    int64_t sum = 0;
    if (!tables) {
        CShiftMinutesCursor cursor(calendar, job, lo);
        for (int64_t day = DayBase(L); day <= H; day += kDay) {
            SCalendarDay cdRead;
            const SCalendarDay& cd = CalendarDayOf(calendar, job, FromMinutes(day), cdRead);
            if (cd.working && LinkDayReached(day, cd, L, H, hiDate, cursor, sum))
                return ToInt(sum);
        }
        return ToInt(sum);
    }
    // Within a step: a day after the first whose shifts all end by `H` adds
    // its whole minutes, and its shifts need no look at the cursor while the
    // cursor cannot reach `H`: it stands at most on the day walked, less than
    // a day past its start plus the most minutes of a day it has taken
    // (every day it takes is a day walked, or the first day's shifts).
    CWorkingDayTable& table = tables->For(calendar, job);
    CShiftMinutesCursor cursor(calendar, job, lo, &table);
    int64_t most = cursor.FirstDayTotal();
    const int64_t first = DayBase(L);
    bool summed = false;
    for (int64_t day = first; day <= H; day += kDay) {
        if (day > first && AddWholeDays(table, H, day, most, summed, sum))
            continue;
        SCalendarDay cdRead;
        const SCalendarDay& cd = CalendarDayOf(calendar, job, FromMinutes(day), cdRead);
        if (!cd.working)
            continue;
        most = std::max<int64_t>(most, cd.TotalMinutes());
        if (LinkDayReached(day, cd, L, H, hiDate, cursor, sum))
            return ToInt(sum);
    }
    return ToInt(sum);
}

}  // namespace

namespace {

// CShiftMinutesCursor over the summed table, in minutes: where the walk of
// AddShiftMinutes stands is found by a search of the table's sums instead of
// a step per working day. Only for a span the table answered for.
class CTableShiftCursor {
public:
    CTableShiftCursor(CWorkingDayTable& table, int64_t from)
        : m_Table(table), m_nFrom(from), m_nDay(from / kDay), m_nTotal(table.Day(from / kDay).TotalMinutes())
    {
    }

    int64_t FirstDayTotal() const noexcept { return m_nTotal; }

    // The minutes of CShiftMinutesCursor::Reached(minutes).
    int64_t Reached(int64_t minutes)
    {
        if (minutes <= 0)
            return m_nFrom;
        // The walk gives up after kMaxIdleDays days passed without working
        // time by its own count too; here every day it takes after the first
        // holds working time, so that count never passes 1.
        static_assert(kMaxIdleDays >= 1);
        while (!m_bStopped && m_nTotal < minutes - m_nUsed) {
            int64_t day = 0, before = 0;
            if (m_Table.FindDayHolding(m_nDay, minutes - m_nUsed - m_nTotal, day, before)) {
                m_nUsed += m_nTotal + before;
            } else {
                // Beyond what the table holds, or past a long stretch without
                // working time: a day at a time, as the walk goes.
                day = m_nDay + 1;
                while (day <= m_nDay + kMaxIdleDays + 1 && m_Table.DayMinutesOf(day) <= 0)
                    ++day;
                if (day > m_nDay + kMaxIdleDays + 1) {
                    m_bStopped = true;
                    break;
                }
                m_nUsed += m_nTotal;
            }
            m_nDay = day;
            m_nTotal = m_Table.DayMinutesOf(day);
            m_bMoved = true;
        }
        int64_t at = m_nFrom;
        if (m_bMoved) {
            const SCalendarDay& day = m_Table.Day(m_nDay);
            at = m_nDay * kDay + (day.shifts.empty() ? 0 : day.shifts.front().start);
        }
        return m_bStopped ? at : at + (minutes - m_nUsed);
    }

private:
    CWorkingDayTable& m_Table;
    int64_t m_nFrom;
    int64_t m_nDay;
    int64_t m_nTotal;
    int64_t m_nUsed = 0;
    bool m_bMoved = false;
    bool m_bStopped = false;
};

// LinkMinutesOfDays within a step, every day read from the summed table and
// the cursor moved by its sums: the same days summed and the same days
// counted shift by shift near the later date. False when the table cannot
// tell (a day the calendar gave no answer for, a date out of its range).
bool LinkMinutesByTable(const SPlanDate& lo, const SPlanDate& hiDate, CWorkingDayTable& table, int& count)
{
    if (!ProperDate(lo) || !ProperDate(hiDate))
        return false;
    const int64_t L = ToMinutes(lo);
    const int64_t H = ToMinutes(hiDate);
    if (H >= kLastYears)
        return false;
    const int64_t first = DayBase(L);
    if (!table.Answered(first / kDay, H / kDay))
        return false;
    CTableShiftCursor cursor(table, L);
    int64_t sum = 0;
    // LinkDayReached; the dates are proper, so a moment is before `hiDate`
    // exactly when its minutes are before `H`.
    auto reached = [&](int64_t day, const SCalendarDay& cd) {
        for (const SPlacedShift& sh : cd.shifts) {
            const int64_t s = std::max(day + sh.start, L);
            const int64_t f = std::min(day + sh.finish, H);
            if (f > s)
                sum += f - s;
            if (cursor.Reached(ToInt(sum)) >= H)
                return true;
        }
        return false;
    };
    int64_t most = cursor.FirstDayTotal();
    bool summed = false;
    for (int64_t day = first; day <= H; day += kDay) {
        if (day > first && AddWholeDays(table, H, day, most, summed, sum))
            continue;
        const SCalendarDay& cd = table.Day(day / kDay);
        if (!cd.working)
            continue;
        most = std::max<int64_t>(most, cd.TotalMinutes());
        if (reached(day, cd))
            break;
    }
    count = ToInt(sum);
    return true;
}

}  // namespace

int CountLinkMinutes(const SPlanDate& a, const SPlanDate& b, const GUID& job, ICalendarSettings* calendar,
                     bool& reversed)
{
    reversed = !DateLess(a, b);
    const SPlanDate lo = reversed ? b : a;
    const SPlanDate hiDate = reversed ? a : b;
    CWorkingDayTables* tables = calendar ? CCalendarDayScope::Tables() : nullptr;
    if (!tables)
        return LinkMinutesOfDays(lo, hiDate, job, calendar, nullptr);
    int byTable = 0;
    if (LinkMinutesByTable(lo, hiDate, tables->For(calendar, job), byTable))
        return byTable;
    // Within a scope the days stay as they are, so a count made once (for
    // any line that reads the same days) is given again: most links keep
    // their dates from one edit to the next.
    const GUID owner = tables->DayOwner(calendar, job);
    const int64_t from = int64_t(DateOrderKey(lo)), to = int64_t(DateOrderKey(hiDate));
    int kept = 0;
    if (CCalendarDayScope::FindCount(calendar, owner, from, to, CCalendarDayScope::ECount::LinkMinutes, kept))
        return kept;
    const int counted = LinkMinutesOfDays(lo, hiDate, job, calendar, tables);
    CCalendarDayScope::KeepCount(calendar, owner, from, to, CCalendarDayScope::ECount::LinkMinutes, counted);
    return counted;
}

bool AddShiftMinutes(ICalendarSettings* calendar, const GUID& job, SPlanDate& date, int minutes)
{
    if (minutes <= 0)
        return true;
    int64_t rem = minutes;
    for (int idle = 0; idle <= kMaxIdleDays;) {
        const int total = CalendarDayMinutes(calendar, job, date);
        if (total >= rem) {
            date = FromMinutes(ToMinutes(date) + rem);
            return true;
        }
        if (!NextWorkingDayStart(job, date, calendar))
            return false;
        rem -= total;
        idle = total > 0 ? 0 : idle + 1;
    }
    return false;
}

}  // namespace osgard::workingdays
