/*
 * Remembers, for one thread, the calendar days and counts that were read while a scope object is
 * alive, so that a repeated question is answered from memory. Scopes nest through a depth counter,
 * and the end of the outermost one empties everything. Days filed under GUID_NULL go to a dense
 * table per calendar, those of another owner to a hash map, and counts to a map of their own. A
 * caller looks up first and keeps its result after a miss; with no scope open, lookups miss and
 * keeps do nothing. Calendars are told apart by address alone, so one must stay alive as long as
 * entries about it.
 */
#include "processors/job/CalendarDayScope.h"

#include "processors/job/WorkingDayTable.h"

#include "common/GuidHash.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <new>
#include <unordered_map>
#include <vector>

namespace osgard::jobproc {

namespace {

struct SDayKey {
    ICalendarSettings* calendar;
    GUID job;
    uint32_t day;  // year, month and day of month packed: the calendar reads nothing else
    bool operator==(const SDayKey& o) const noexcept
    {
        return calendar == o.calendar && day == o.day && job == o.job;
    }
};

struct SDayKeyHash {
    size_t operator()(const SDayKey& k) const noexcept
    {
        // Multiplying by an odd constant carries differences in the low bits upwards, and the
        // final shift folds them back down, so neighbouring days land in different buckets.
        uint64_t h = common::GuidHash{}(k.job) ^ reinterpret_cast<uintptr_t>(k.calendar);
        h = (h ^ k.day) * 0x9E3779B97F4A7C15ull;
        return size_t(h ^ (h >> 29));
    }
};

SDayKey KeyOf(ICalendarSettings* calendar, const GUID& job, const SPlanDate& day) noexcept
{
    // The day takes 5 bits and the month 4, so 15 March 2024 packs to 2024 * 512 + 3 * 32 + 15 =
    // 1036399. Keys rise with the date but leave gaps, and a year spans 512 of them.
    return SDayKey{calendar, job, uint32_t(day.year) << 9 | uint32_t(day.month) << 5 | uint32_t(day.day)};
}

// A count between two points over one line's days.
struct SMinutesKey {
    ICalendarSettings* calendar;
    GUID owner;
    int64_t from, to;
    int kind;
    bool operator==(const SMinutesKey& o) const noexcept
    {
        return calendar == o.calendar && from == o.from && to == o.to && kind == o.kind && owner == o.owner;
    }
};

struct SMinutesKeyHash {
    size_t operator()(const SMinutesKey& k) const noexcept
    {
        uint64_t h = common::GuidHash{}(k.owner) ^ reinterpret_cast<uintptr_t>(k.calendar);
        h = (h ^ uint64_t(k.from)) * 0x9E3779B97F4A7C15ull;
        // The kind goes into the top bits, where it does not cancel against small differences in
        // the end point.
        h = (h ^ uint64_t(k.to) ^ (uint64_t(k.kind) << 60)) * 0xC2B2AE3D27D4EB4Full;
        return size_t(h ^ (h >> 31));
    }
};

// The project's days of one calendar, which most jobs read, by their packed
// day in a table that grows to either side: no hashing per day of a walk.
struct SProjectDays {
    ICalendarSettings* calendar = nullptr;
    uint32_t first = 0;            // the packed day of slots[0]
    std::vector<int32_t> slots;    // index into days, -1 for a day not read
    std::deque<SCalendarDay> days;  // where the kept days stay while more are added

    const SCalendarDay* Find(uint32_t day) const noexcept
    {
        // Wraps around for a day before the first; the test below rejects that case before the
        // index is used.
        const uint32_t i = day - first;
        if (day < first || i >= slots.size() || slots[i] < 0)
            return nullptr;
        return &days[size_t(slots[i])];
    }
    void Keep(uint32_t day, const SCalendarDay& read)
    {
        if (slots.empty()) {
            first = day;
        } else if (day < first) {
            // Growing by at least 512 slots, a year of keys, keeps a backward walk from shifting
            // the table at each day. With first at 1036399 and day 1036390, the table then starts
            // at 1035887. The start stops at 0 rather than wrapping.
            const uint32_t grow = std::max<uint32_t>(first - day, 512);
            const uint32_t newFirst = first > grow ? first - grow : 0;
            slots.insert(slots.begin(), size_t(first - newFirst), -1);
            first = newFirst;
        }
        const size_t i = size_t(day - first);
        if (i >= slots.size())
            slots.resize(std::max(i + 1, slots.size() + 512), -1);
        // The first reading of a day wins, as it does with emplace in the hash map.
        if (slots[i] >= 0)
            return;
        // Added before its slot is set: if the allocation throws, the slot still says -1 and
        // points at no missing day.
        days.push_back(read);
        slots[i] = int32_t(days.size() - 1);
    }
};

// The kept days of the thread and how many scopes are open on it: per
// thread, as each thread recalculates its own plans.
struct SThreadDays {
    int depth = 0;
    unsigned long long serial = 0;  // of the outermost scope while one lives
    std::unordered_map<SDayKey, SCalendarDay, SDayKeyHash> days;
    std::vector<SProjectDays> projectDays;  // one per calendar
    std::unordered_map<SMinutesKey, int, SMinutesKeyHash> minutes;  // counts by what they count
    CWorkingDayTables tables;

    SProjectDays* ProjectDaysOf(ICalendarSettings* calendar) noexcept
    {
        for (SProjectDays& p : projectDays)
            if (p.calendar == calendar)
                return &p;
        return nullptr;
    }
    void Clear() noexcept
    {
        days.clear();
        projectDays.clear();
        minutes.clear();
        tables.Clear();
    }
};

SThreadDays& ThreadDays() noexcept
{
    static thread_local SThreadDays state;
    return state;
}

}  // namespace

namespace {
// Shared by all threads, hence atomic. Counting starts at 1, which leaves 0 to mean that no scope
// is open.
std::atomic<unsigned long long> g_CalendarDayScopeSerials{0};
}  // namespace

CCalendarDayScope::CCalendarDayScope()
{
    SThreadDays& state = ThreadDays();
    if (state.depth++ == 0)
        state.serial = ++g_CalendarDayScopeSerials;
}

CCalendarDayScope::~CCalendarDayScope()
{
    SThreadDays& state = ThreadDays();
    // With two nested scopes the inner end takes the depth from 2 to 1 and keeps everything; the
    // outer end reaches 0 and clears.
    if (--state.depth == 0) {
        state.Clear();
        state.serial = 0;
    }
}

// Equal non-zero values mean the same outermost scope; Forget does not change the value.
unsigned long long CCalendarDayScope::StepSerial() noexcept
{
    return ThreadDays().serial;
}

bool CCalendarDayScope::Active() noexcept
{
    return ThreadDays().depth > 0;
}

namespace {

// Does not check the depth itself; both callers do so first.
const SCalendarDay* FindKept(SThreadDays& state, ICalendarSettings* calendar, const GUID& job,
                             const SPlanDate& day) noexcept
{
    if (job == GUID_NULL) {
        const SProjectDays* p = state.ProjectDaysOf(calendar);
        return p ? p->Find(KeyOf(calendar, job, day).day) : nullptr;
    }
    if (state.days.empty())
        return nullptr;
    auto it = state.days.find(KeyOf(calendar, job, day));
    return it == state.days.end() ? nullptr : &it->second;
}

}  // namespace

const SCalendarDay* CCalendarDayScope::Find(ICalendarSettings* calendar, const GUID& job,
                                            const SPlanDate& day) noexcept
{
    SThreadDays& state = ThreadDays();
    return state.depth == 0 ? nullptr : FindKept(state, calendar, job, day);
}

// The tables name the owner whose days serve this job, and the lookup goes by that owner. After a
// miss, the day must be kept under the returned owner, not the job, or the next lookup will not
// find it.
const SCalendarDay* CCalendarDayScope::FindJobDay(ICalendarSettings* calendar, const GUID& job,
                                                  const SPlanDate& day, GUID& owner)
{
    SThreadDays& state = ThreadDays();
    if (state.depth == 0) {
        owner = job;
        return nullptr;
    }
    owner = state.tables.DayOwner(calendar, job);
    return FindKept(state, calendar, owner, day);
}

void CCalendarDayScope::Keep(ICalendarSettings* calendar, const GUID& job, const SPlanDate& day,
                             const SCalendarDay& read) noexcept
{
    SThreadDays& state = ThreadDays();
    if (state.depth == 0)
        return;
    try {
        if (job == GUID_NULL) {
            SProjectDays* p = state.ProjectDaysOf(calendar);
            if (!p) {
                state.projectDays.emplace_back();
                // Taken after the table is added, since adding may move the others. Should keeping
                // the day then fail, the table stays behind without it and lookups simply miss.
                p = &state.projectDays.back();
                p->calendar = calendar;
            }
            p->Keep(KeyOf(calendar, job, day).day, read);
            return;
        }
        state.days.emplace(KeyOf(calendar, job, day), read);
    } catch (const std::bad_alloc&) {
        // Not kept: the day is read from the calendar again next time.
    }
}

// Only the exact same span, owner and kind match: a count from 0 to 600 does not answer 0 to 300.
// On a miss, count is left untouched.
bool CCalendarDayScope::FindCount(ICalendarSettings* calendar, const GUID& owner, int64_t from, int64_t to,
                                  ECount kind, int& count) noexcept
{
    SThreadDays& state = ThreadDays();
    if (state.depth == 0 || state.minutes.empty())
        return false;
    auto it = state.minutes.find(SMinutesKey{calendar, owner, from, to, int(kind)});
    if (it == state.minutes.end())
        return false;
    count = it->second;
    return true;
}

void CCalendarDayScope::KeepCount(ICalendarSettings* calendar, const GUID& owner, int64_t from, int64_t to,
                                  ECount kind, int count) noexcept
{
    SThreadDays& state = ThreadDays();
    if (state.depth == 0)
        return;
    try {
        state.minutes.emplace(SMinutesKey{calendar, owner, from, to, int(kind)}, count);
    } catch (const std::bad_alloc&) {
        // Not kept: counted again next time.
    }
}

CWorkingDayTables* CCalendarDayScope::Tables() noexcept
{
    SThreadDays& state = ThreadDays();
    return state.depth > 0 ? &state.tables : nullptr;
}

// Depth and serial stay, so open scopes go on and fill up again. Day pointers handed out earlier
// are invalid afterwards.
void CCalendarDayScope::Forget() noexcept
{
    ThreadDays().Clear();
}

}  // namespace osgard::jobproc
