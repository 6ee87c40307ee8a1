/*
 * Answers calendar questions about spans of days from running sums, so a span costs two reads
 * instead of a walk. Days are read through CalendarDayOf, reduced to a few numbers and appended to
 * parallel columns whose entry i sums the first i days. Queries first make Cover grow the table,
 * then index it, because growing may move the first day; FindDayHolding alone searches only what
 * is already held. The second class picks the table for a job: it runs the calendar check, decides
 * whether the job reads the project's days, and keys such jobs under GUID_NULL so that they share
 * one table.
 */
#include "workingdays/WorkingDayTable.h"

#include "workingdays/WorkingTime.h"

#include "idl/Calendar.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace osgard::workingdays {

namespace {

constexpr int64_t kDay = kMinutesPerDay;

int64_t DayNumber(const SPlanDate& d) noexcept { return ToMinutes(d) / kDay; }

// Sums are kept in 64 bits; a total beyond the range of int is held at its limit instead of
// wrapping.
int ToInt(int64_t v) noexcept { return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

// The table grows by at least this many days, and by doubling beyond it.
constexpr int64_t kMinGrowth = 64;

}  // namespace

CWorkingDayTable::SDayEntry CWorkingDayTable::ReadDay(int64_t day)
{
    SCalendarDay dRead;
    const SCalendarDay& d = CalendarDayOf(m_pCalendar, m_Job, FromMinutes(day * kDay), dRead);
    SDayEntry e{};
    e.minutes = d.working ? d.TotalMinutes() : 0;
    // A day the calendar gave no answer for is taken as a working one by
    // the counts of working days.
    e.workingType = d.read ? d.working : true;
    e.minutesToMidnight = e.workingType ? d.MinutesToMidnight() : 0;
    e.answered = d.read;
    e.shape = ShapeOf(d);
    return e;
}

// Returns the index in m_Shapes of a day equal to this one, adding a copy when none of the last 16
// matches. An equal day further back is stored a second time, which costs memory only, as each
// index still leads to the right content.
uint32_t CWorkingDayTable::ShapeOf(const SCalendarDay& day)
{
    // The days read last are the likeliest again (a week repeats).
    const size_t look = std::min<size_t>(m_Shapes.size(), 16);
    for (size_t k = m_Shapes.size(); k > m_Shapes.size() - look; --k)
        if (m_Shapes[k - 1] == day)
            return uint32_t(k - 1);
    m_Shapes.push_back(day);
    // Only a new shape can raise the latest end. An overnight finish already includes its extra
    // day: 22:00 to 06:00 has finish 360 + 1440 = 1800, and 3240 when the rule also moves the
    // shift to the next day.
    if (day.working) {
        common::ShiftDayRule rule;
        for (const SPlacedShift& sh : day.shifts)
            m_nLatestEnd = std::max<int64_t>(m_nLatestEnd, (rule.OnNextDay(sh.startHour, sh.overnight) ? kDay : 0) + sh.finish);
    }
    return uint32_t(m_Shapes.size() - 1);
}

// Undoes Append for one day by taking the difference of neighbouring sums. The idle run is not
// restored, since it depends on the days before and Append works it out again.
CWorkingDayTable::SDayEntry CWorkingDayTable::EntryAt(size_t i) const noexcept
{
    SDayEntry e{};
    e.minutes = m_Minutes[i + 1] - m_Minutes[i];
    e.minutesToMidnight = m_MinutesToMidnight[i + 1] - m_MinutesToMidnight[i];
    e.workingType = m_TypeDays[i + 1] != m_TypeDays[i];
    e.answered = m_Unanswered[i + 1] == m_Unanswered[i];
    e.shape = m_Shape[i];
    return e;
}

void CWorkingDayTable::Append(const SDayEntry& e, int& idle)
{
    // A working day without shifts lengthens the idle run just as a day off does. The run must be
    // updated before m_LongIdle, which rises on each day past the limit: after kMaxIdleDays empty
    // days it is unchanged, and the next empty day adds 1.
    idle = e.minutes > 0 ? 0 : idle + 1;
    m_nMostDay = std::max(m_nMostDay, e.minutes);
    m_Minutes.push_back(m_Minutes.back() + e.minutes);
    m_Days.push_back(m_Days.back() + (e.minutes > 0 ? 1 : 0));
    m_LongIdle.push_back(m_LongIdle.back() + (idle > kMaxIdleDays ? 1 : 0));
    m_TypeDays.push_back(m_TypeDays.back() + (e.workingType ? 1 : 0));
    m_MinutesToMidnight.push_back(m_MinutesToMidnight.back() + e.minutesToMidnight);
    m_Unanswered.push_back(m_Unanswered.back() + (e.answered ? 0 : 1));
    m_Shape.push_back(e.shape);
}

// Each sum column starts with a single 0, which Append needs for its back() and which makes End()
// equal the first day. m_Shapes stays, because entries saved before the reset still hold indices
// into it and callers may hold references to its days.
void CWorkingDayTable::Reset(int64_t first)
{
    m_nFirst = first;
    m_Minutes.assign(1, 0);
    m_Days.assign(1, 0);
    m_LongIdle.assign(1, 0);
    m_TypeDays.assign(1, 0);
    m_MinutesToMidnight.assign(1, 0);
    m_Unanswered.assign(1, 0);
    m_Shape.clear();
}

void CWorkingDayTable::Cover(int64_t first, int64_t last)
{
    first = std::max<int64_t>(first, 0);
    if (last <= first)
        last = first + 1;
    if (m_Minutes.empty())
        Reset(first);
    if (first < m_nFirst) {
        // Days before the table: read them, then sum the whole table again.
        const int64_t size = End() - m_nFirst;
        // Growing backwards takes at least the table's own size: a table of days 100 to 109 asked
        // for day 95 starts at min(95, 100 - 64) = 36, and never before day 0.
        const int64_t newFirst = std::max<int64_t>(0, std::min(first, m_nFirst - std::max(size, kMinGrowth)));
        std::vector<SDayEntry> perDay;
        perDay.reserve(size_t(End() - newFirst));
        for (int64_t d = newFirst; d < m_nFirst; ++d)
            perDay.push_back(ReadDay(d));
        // The held days are taken out of the sums before Reset wipes them, so the calendar is not
        // asked for them again.
        for (size_t i = 0; i + 1 < m_Minutes.size(); ++i)
            perDay.push_back(EntryAt(i));
        Reset(newFirst);
        // Summing everything again from the new first day lets an idle run that crosses the old
        // start be counted as one.
        int idle = 0;
        for (const SDayEntry& e : perDay)
            Append(e, idle);
    }
    if (last > End()) {
        const int64_t size = End() - m_nFirst;
        const int64_t newEnd = std::max(last, End() + std::max(size, kMinGrowth));
        // The idle run that ends the table goes on into the new days.
        int idle = 0;
        // Equal neighbouring sums mark a day without minutes. Counting may stop just past the
        // limit, as a longer run has the same effect in Append.
        for (int64_t i = int64_t(m_Minutes.size()) - 1; i > 0 && m_Minutes[size_t(i)] == m_Minutes[size_t(i - 1)];
             --i)
            if (++idle > kMaxIdleDays)
                break;
        for (int64_t d = End(); d < newEnd; ++d)
            Append(ReadDay(d), idle);
    }
}

int CWorkingDayTable::WholeDayMinutes(const SPlanDate& a, const SPlanDate& b, bool& reversed)
{
    reversed = !DateLess(a, b);
    const int64_t lo = ToMinutes(reversed ? b : a);
    const int64_t hi = ToMinutes(reversed ? a : b);
    if (lo >= hi)
        return 0;
    // The walk visits lo, lo + 1 day, ... while before hi.
    const int64_t days = (hi - lo + kDay - 1) / kDay;
    const int64_t first = lo / kDay;
    Cover(first, first + days);
    const size_t i = size_t(first - m_nFirst);
    return ToInt(m_Minutes[i + size_t(days)] - m_Minutes[i]);
}

bool CWorkingDayTable::FindDayHolding(int64_t after, int64_t need, int64_t& day, int64_t& before)
{
    // Entry i sums the days up to and including `after`, so the search starts one entry later.
    // With 480 minutes on each of days 11 and 12, after = 10 and need = 600 give day 12 and before
    // = 480.
    const int64_t i = after + 1 - m_nFirst;
    if (i < 0 || i >= int64_t(m_Minutes.size()))
        return false;
    const int64_t target = m_Minutes[size_t(i)] + need;
    const auto at = std::lower_bound(m_Minutes.begin() + i + 1, m_Minutes.end(), target);
    if (at == m_Minutes.end())
        return false;
    const size_t end = size_t(at - m_Minutes.begin());  // the entry that closes the day found
    if (m_LongIdle[end] != m_LongIdle[size_t(i)])
        return false;
    day = m_nFirst + int64_t(end) - 1;
    before = m_Minutes[end - 1] - m_Minutes[size_t(i)];
    return true;
}

int CWorkingDayTable::DaysForMinutes(const SPlanDate& date, int minutes)
{
    if (minutes < 1)
        return 0;
    const int64_t first = DayNumber(date);
    // Doubles the span until the sum reaches the minutes or a long idle run shows up; one of the
    // two ends the loop.
    for (int64_t span = kMinGrowth;; span *= 2) {
        Cover(first, first + span);
        const size_t i = size_t(first - m_nFirst);
        const size_t end = m_Minutes.size() - 1;
        const int64_t target = m_Minutes[i] + minutes;
        if (m_Minutes[end] >= target) {
            // The first day whose sum reaches the minutes ends the count.
            const size_t last = size_t(std::lower_bound(m_Minutes.begin() + std::ptrdiff_t(i + 1),
                                                        m_Minutes.end(), target) -
                                       m_Minutes.begin());
            // Equal counts prove that the walk would not give up before this day. Unequal ones may
            // come from a run that began before `date`, which the walk would count shorter, so the
            // walk itself decides then.
            if (m_LongIdle[last] == m_LongIdle[i])
                return m_Days[last] - m_Days[i];
            break;
        }
        if (m_LongIdle[end] != m_LongIdle[i])
            break;
    }
    // A calendar that stops working for years: the day walk knows where it gives up.
    return CountDaysForMinutes(date, m_pCalendar, m_Job, minutes);
}

int64_t CWorkingDayTable::WorkingTypeDays(int64_t firstDay, int64_t endDay)
{
    return SumOver(m_TypeDays, firstDay, endDay);
}

int CWorkingDayTable::CalendarDaysHolding(int64_t firstDay, int working, int limit)
{
    if (working <= 0)
        return 0;
    if (firstDay < 0 || limit <= 0)
        return -1;
    // At least `working` calendar days are needed, so the first span is no shorter unless `limit`
    // cuts it.
    for (int64_t span = std::min<int64_t>(std::max<int64_t>(working, kMinGrowth), limit);; span *= 2) {
        span = std::min<int64_t>(span, limit);
        Cover(firstDay, firstDay + span);
        const size_t i = size_t(firstDay - m_nFirst);
        const int64_t target = int64_t(m_TypeDays[i]) + working;
        // The search ends at the span even if the table holds more, so a count above `limit` is
        // not returned. For 5 working days from a Friday with weekends off, the fifth is Thursday
        // and the answer 7.
        const auto end = m_TypeDays.begin() + std::ptrdiff_t(i + size_t(span)) + 1;
        const auto at = std::lower_bound(m_TypeDays.begin() + std::ptrdiff_t(i), end, target);
        if (at != end)
            return int(at - (m_TypeDays.begin() + std::ptrdiff_t(i)));
        if (span >= limit)
            return -1;
    }
}

size_t CWorkingDayTables::SKeyHash::operator()(const SKey& k) const noexcept
{
    uint64_t a = 0, b = 0;
    std::memcpy(&a, &k.job, 8);
    std::memcpy(&b, reinterpret_cast<const char*>(&k.job) + 8, 8);
    return size_t((a * 0x9E3779B97F4A7C15ull ^ b) + reinterpret_cast<uintptr_t>(k.calendar));
}

bool CWorkingDayTables::SharesProjectDays(ICalendarSettings* calendar, const GUID& job, bool checked)
{
    if (job == GUID_NULL || !calendar)
        return true;
    // A day walk asks for the same job day after day (the last answer is
    // forgotten at the end of a step, so its calendar was checked already).
    if (m_bHasLast && m_pLastCalendar == calendar && m_LastJob == job)
        return m_bLast;
    // The check must come before the kept answers below are used.
    if (m_pCheck && !checked)
        m_pCheck(calendar);
    if (calendar == m_pPlainCalendar || NoLineCalendars(calendar))
        return true;
    const SKey key{calendar, job};
    const bool* known = m_Shared.Find(key);
    const bool shared = known ? *known : AskSharesProjectDays(calendar, job);
    if (!known)
        m_Shared.TryEmplace(key, shared);
    m_pLastCalendar = calendar;
    m_LastJob = job;
    m_bLast = shared;
    m_bHasLast = true;
    return shared;
}

bool CWorkingDayTables::NoLineCalendars(ICalendarSettings* calendar)
{
    for (const auto& [c, plain] : m_Plain)
        if (c == calendar) {
            if (plain)
                m_pPlainCalendar = calendar;
            return plain;
        }
    kv::ComPtr<ICalendarLines> lines;
    // Only an explicit S_FALSE means that no line has days of its own. A calendar without the
    // interface, or a failing call, leads to asking job by job.
    const bool plain = calendar->QueryInterface(ICalendarLines::iid, lines.PutVoid()) == S_OK && lines &&
                       lines->HasLineCalendars() == S_FALSE;
    try {
        m_Plain.emplace_back(calendar, plain);
    } catch (const std::bad_alloc&) {
        // Asked again next time.
    }
    if (plain)
        m_pPlainCalendar = calendar;
    return plain;
}

// Compares special days, week and shift set with the project's. A failed count or week query
// answers false, so the job gets its own table: more reading, but no days borrowed wrongly.
bool CWorkingDayTables::AskSharesProjectDays(ICalendarSettings* calendar, const GUID& job)
{
    int count = -1;
    int week[7] = {}, projectWeek[7] = {};
    if (FAILED(calendar->GetSpecialDayCount(job, &count)) || count != 0 || FAILED(calendar->GetWeek(job, week)) ||
        FAILED(calendar->GetWeek(GUID_NULL, projectWeek)) || !std::equal(week, week + 7, projectWeek))
        return false;
    int shiftSet = -1, projectShiftSet = -1;
    // A line without a calendar of its own has no shift set of its own either.
    if (SUCCEEDED(calendar->GetJobShiftSet(job, &shiftSet)) &&
        (FAILED(calendar->GetJobShiftSet(GUID_NULL, &projectShiftSet)) || shiftSet != projectShiftSet))
        return false;
    return true;
}

// Everything kept of the calendar goes together, because m_ProjectTables and m_pPlainTable point
// at tables that m_Tables owns. Clearing m_pPlainTableCalendar is enough to stop For from using
// m_pPlainTable.
void CWorkingDayTables::Drop(ICalendarSettings* calendar) noexcept
{
    std::erase_if(m_Tables, [&](const auto& t) { return t.first.calendar == calendar; });
    m_Shared.EraseIf([&](const SKey& key, bool) { return key.calendar == calendar; });
    std::erase_if(m_ProjectTables, [&](const auto& t) { return t.first == calendar; });
    std::erase_if(m_Plain, [&](const auto& p) { return p.first == calendar; });
    if (m_pPlainCalendar == calendar)
        m_pPlainCalendar = nullptr;
    if (m_pPlainTableCalendar == calendar)
        m_pPlainTableCalendar = nullptr;
    m_bHasLast = false;
}

CWorkingDayTable& CWorkingDayTables::Find(ICalendarSettings* calendar, const GUID& job)
{
    if (m_pCheck && calendar)
        m_pCheck(calendar);
    // The calendar was checked just now: its days are not checked again.
    const SKey key{calendar, SharesProjectDays(calendar, job, true) ? GUID_NULL : job};
    const bool project = key.job == GUID_NULL;
    if (project)
        for (const auto& [c, table] : m_ProjectTables)
            if (c == calendar) {
                // Opens the shortcut in For, which skips the job lookup altogether; it is
                // therefore set only for a calendar known to have no line days.
                if (calendar && calendar == m_pPlainCalendar) {
                    m_pPlainTableCalendar = calendar;
                    m_pPlainTable = table;
                }
                return *table;
            }
    auto [at, added] = m_Tables.try_emplace(key);
    if (added) {
        at->second = std::make_unique<CWorkingDayTable>(calendar, key.job);
        m_Calendars.emplace_back(calendar);
    }
    // The map owns each table through a unique_ptr, so this pointer and the returned reference
    // survive a rehash and last until Drop or Clear.
    if (project)
        m_ProjectTables.emplace_back(calendar, at->second.get());
    if (project && calendar && calendar == m_pPlainCalendar) {
        m_pPlainTableCalendar = calendar;
        m_pPlainTable = at->second.get();
    }
    return *at->second;
}

}  // namespace osgard::workingdays
