#include "workingdays/CalendarDayScope.h"

#include "workingdays/WorkingDayTable.h"

#include "common/FlatMap.h"
#include "common/GuidHash.h"

#include "idl/Calendar.h"

#include <kvcom/ptr.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

namespace osgard::workingdays {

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
        uint64_t h = common::GuidHash{}(k.job) ^ reinterpret_cast<uintptr_t>(k.calendar);
        h = (h ^ k.day) * 0x9E3779B97F4A7C15ull;
        return size_t(h ^ (h >> 29));
    }
};

SDayKey KeyOf(ICalendarSettings* calendar, const GUID& job, const SPlanDate& day) noexcept
{
    return SDayKey{calendar, job, uint32_t(day.year) << 9 | uint32_t(day.month) << 5 | uint32_t(day.day)};
}

// A count between two points over one line's days. The calendar and the
// line whose days are counted are one number (see SCountOwners), so that a
// kept count takes half the room a pointer and a GUID would: a large plan
// keeps a few counts per job, and a lookup is a read of memory far off.
struct SMinutesKey {
    int64_t from, to;
    uint32_t owner;
    int32_t kind;
    bool operator==(const SMinutesKey& o) const noexcept
    {
        return from == o.from && to == o.to && owner == o.owner && kind == o.kind;
    }
};

struct SMinutesKeyHash {
    size_t operator()(const SMinutesKey& k) const noexcept
    {
        uint64_t h = (uint64_t(k.from) ^ (uint64_t(k.owner) << 32 | uint32_t(k.kind))) * 0x9E3779B97F4A7C15ull;
        h = (h ^ uint64_t(k.to)) * 0xC2B2AE3D27D4EB4Full;
        return size_t(h ^ (h >> 31));
    }
};

// The number of each calendar and line whose days have counts kept: the
// project's days of a calendar (most jobs read them) are found by a look
// through the few calendars, a line's own days by hash. A number freed with
// its calendar's counts is given again.
struct SCountOwners {
    struct SOwnerKey {
        ICalendarSettings* calendar;
        GUID owner;
        bool operator==(const SOwnerKey& o) const noexcept { return calendar == o.calendar && owner == o.owner; }
    };
    struct SOwnerKeyHash {
        size_t operator()(const SOwnerKey& k) const noexcept
        {
            return common::GuidHash{}(k.owner) ^ (reinterpret_cast<uintptr_t>(k.calendar) * 0x9E3779B97F4A7C15ull);
        }
    };
    static constexpr uint32_t kNone = UINT32_MAX;

    std::vector<SOwnerKey> numbered;  // by number; a freed one has no calendar
    std::vector<uint32_t> freed;
    std::vector<std::pair<ICalendarSettings*, uint32_t>> project;
    common::FlatMap<SOwnerKey, uint32_t, SOwnerKeyHash> own;

    // The number, or kNone when it has none and `make` is false.
    uint32_t Of(ICalendarSettings* calendar, const GUID& owner, bool make)
    {
        if (owner == GUID_NULL) {
            for (const auto& [c, n] : project)
                if (c == calendar)
                    return n;
        } else if (const uint32_t* n = own.Find(SOwnerKey{calendar, owner})) {
            return *n;
        }
        if (!make)
            return kNone;
        if (freed.empty()) {
            // Room for every number to be freed without allocating (Drop cannot fail).
            freed.reserve(numbered.size() + 1);
            numbered.push_back(SOwnerKey{nullptr, GUID_NULL});
            freed.push_back(uint32_t(numbered.size() - 1));
        }
        const uint32_t n = freed.back();
        if (owner == GUID_NULL)
            project.emplace_back(calendar, n);
        else
            own.TryEmplace(SOwnerKey{calendar, owner}, n);
        freed.pop_back();
        numbered[n] = SOwnerKey{calendar, owner};
        return n;
    }
    bool Belongs(uint32_t n, ICalendarSettings* calendar) const noexcept
    {
        return n < numbered.size() && numbered[n].calendar == calendar;
    }
    // Frees the numbers of one calendar (its counts are gone).
    void Drop(ICalendarSettings* calendar) noexcept
    {
        std::erase_if(project, [&](const auto& p) { return p.first == calendar; });
        own.EraseIf([&](const SOwnerKey& key, uint32_t) { return key.calendar == calendar; });
        for (uint32_t n = 0; n < numbered.size(); ++n)
            if (numbered[n].calendar == calendar) {
                numbered[n].calendar = nullptr;
                freed.push_back(n);
            }
    }
    void Clear() noexcept
    {
        numbered.clear();
        freed.clear();
        project.clear();
        own.Clear();
    }
};

// The project's days of one calendar, which most jobs read, by their packed
// day in a table that grows to either side: no hashing per day of a walk.
struct SProjectDays {
    ICalendarSettings* calendar = nullptr;
    uint32_t first = 0;            // the packed day of slots[0]
    std::vector<const SCalendarDay*> slots;  // the kept day, null for a day not read
    std::deque<SCalendarDay> days;            // where the kept days stay while more are added

    const SCalendarDay* Find(uint32_t day) const noexcept
    {
        const uint32_t i = day - first;
        if (day < first || i >= slots.size())
            return nullptr;
        return slots[i];
    }
    void Keep(uint32_t day, const SCalendarDay& read)
    {
        if (slots.empty()) {
            first = day;
        } else if (day < first) {
            // Grown by at least its own size, so a walk back costs no more than one forward.
            const uint32_t grow = std::max<uint32_t>({first - day, uint32_t(slots.size()), 512});
            const uint32_t newFirst = first > grow ? first - grow : 0;
            slots.insert(slots.begin(), size_t(first - newFirst), nullptr);
            first = newFirst;
        }
        const size_t i = size_t(day - first);
        if (i >= slots.size())
            slots.resize(std::max(i + 1, slots.size() + 512), nullptr);
        if (slots[i])
            return;
        days.push_back(read);
        slots[i] = &days.back();
    }
};

// A calendar met in a step and the state its answers were in (see
// ICalendarState); a calendar that cannot tell has no stamp.
struct SCalendarSeen {
    ICalendarSettings* calendar;
    uint64_t stamp;
    bool stamped;
};

// Counts made in one step are kept for the next ones up to this many, or
// twice as many as the step used when that is more (a large plan uses a few
// per job in every step); beyond, they go at the step's end.
constexpr size_t kMaxKeptCounts = size_t(1) << 18;
// What was read of this many calendars stays (the latest met).
constexpr size_t kMaxKeptCalendars = 4;

void CheckCalendarOfThread(ICalendarSettings* calendar);

}  // namespace

// The kept days of the thread and how many scopes are open on it: per
// thread, as each thread recalculates its own plans. What was read of a
// calendar stays from one step to the next while the calendar's stamp says
// it is unchanged; everything kept of a calendar is checked so at its first
// use in a step, before any of it is given out.
struct SThreadDays {
    int depth = 0;
    unsigned long long serial = 0;  // of the outermost scope while one lives
    std::unordered_map<SDayKey, SCalendarDay, SDayKeyHash> days;
    // One per calendar, each in a place of its own: its slots point into its days.
    std::vector<std::unique_ptr<SProjectDays>> projectDays;
    common::FlatMap<SMinutesKey, int, SMinutesKeyHash> minutes;  // counts by what they count
    SCountOwners owners;                                          // the numbers their keys hold
    size_t countsUsed = 0;  // found or kept in this step
    CWorkingDayTables tables;
    std::vector<SCalendarSeen> kept;     // calendars of earlier steps, as they were then
    std::vector<SCalendarSeen> checked;  // calendars of this step
    // The step's calendars stay alive while it runs; the keys of the kept
    // data are their addresses, used again only for a calendar checked anew.
    std::vector<kv::ComPtr<ICalendarSettings>> alive;
    ICalendarSettings* lastChecked = nullptr;
    // The job whose day was last found among the project's days of a
    // calendar: a walk over its days finds the next one without asking again
    // whose days it reads. Forgotten whenever the project's days of any
    // calendar are added or dropped (the pointer goes with them) and when
    // the owners of the days are dropped.
    ICalendarSettings* walkCalendar = nullptr;
    GUID walkJob{};
    const SProjectDays* walkDays = nullptr;
    // A calendar of this step could not be recorded (memory ran out): what
    // was kept goes at the step's end.
    bool untracked = false;

    SThreadDays() { tables.SetCheck(&CheckCalendarOfThread); }

    SProjectDays* ProjectDaysOf(ICalendarSettings* calendar) noexcept
    {
        for (const auto& p : projectDays)
            if (p->calendar == calendar)
                return p.get();
        return nullptr;
    }
    void Clear() noexcept
    {
        walkDays = nullptr;
        days.clear();
        projectDays.clear();
        minutes.Clear();
        owners.Clear();
        tables.Clear();
        kept.clear();
    }
    void Check(ICalendarSettings* calendar) noexcept
    {
        if (calendar != lastChecked && calendar && depth > 0)
            CheckFirstUse(calendar);
    }
    void CheckFirstUse(ICalendarSettings* calendar) noexcept
    {
        for (const SCalendarSeen& seen : checked)
            if (seen.calendar == calendar) {
                lastChecked = calendar;
                return;
            }
        SCalendarSeen seen{calendar, 0, false};
        kv::ComPtr<ICalendarState> state;
        if (calendar->QueryInterface(ICalendarState::iid, state.PutVoid()) == S_OK && state &&
            SUCCEEDED(state->GetStateStamp(&seen.stamp)))
            seen.stamped = true;
        // Only a calendar of the earlier steps can have anything kept.
        auto was = std::find_if(kept.begin(), kept.end(), [&](const SCalendarSeen& k) { return k.calendar == calendar; });
        if (was != kept.end()) {
            if (!seen.stamped || !was->stamped || was->stamp != seen.stamp)
                Drop(calendar);
            kept.erase(was);
        }
        try {
            checked.push_back(seen);
            alive.emplace_back(calendar);
        } catch (const std::bad_alloc&) {
            // What is kept of it stands checked, but nothing of it may outlive the step.
            untracked = true;
        }
        lastChecked = calendar;
    }
    // Drops what was kept of one calendar.
    void Drop(ICalendarSettings* calendar) noexcept
    {
        walkDays = nullptr;
        std::erase_if(days, [&](const auto& d) { return d.first.calendar == calendar; });
        std::erase_if(projectDays, [&](const auto& p) { return p->calendar == calendar; });
        minutes.EraseIf([&](const SMinutesKey& key, int) { return owners.Belongs(key.owner, calendar); });
        owners.Drop(calendar);
        tables.Drop(calendar);
    }
    // The outermost scope closes: what belongs to calendars met in the step
    // with a stamp stays for the next steps, as does what belongs to the last
    // few calendars of earlier steps (a step may ask no calendar at all);
    // what belongs to a calendar without a stamp goes.
    void EndStep() noexcept
    {
        for (const SCalendarSeen& c : checked) {
            if (!c.stamped) {
                Drop(c.calendar);
                continue;
            }
            try {
                kept.push_back(c);
            } catch (const std::bad_alloc&) {
                Drop(c.calendar);
            }
        }
        while (kept.size() > kMaxKeptCalendars) {
            Drop(kept.front().calendar);
            kept.erase(kept.begin());
        }
        if (kept.empty() || untracked)
            Clear();
        else if (minutes.Size() > std::max(kMaxKeptCounts, 2 * countsUsed))
            minutes.Clear();
        countsUsed = 0;
        checked.clear();
        lastChecked = nullptr;
        walkDays = nullptr;
        untracked = false;
        tables.ReleaseCalendars();
        alive.clear();
    }
};

namespace {

SThreadDays& OwnThreadDays() noexcept
{
    static thread_local SThreadDays state;
    return state;
}

// Every day looked up asks for the thread's state: a pointer without a
// constructor is one look at the thread's storage, where the state itself
// (with its guard) would be several.
SThreadDays& ThreadDays() noexcept
{
    static thread_local SThreadDays* state = nullptr;
    if (!state)
        state = &OwnThreadDays();
    return *state;
}

void CheckCalendarOfThread(ICalendarSettings* calendar) { ThreadDays().Check(calendar); }

}  // namespace

namespace {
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
    if (--state.depth == 0) {
        state.EndStep();
        state.serial = 0;
    }
}

unsigned long long CCalendarDayScope::StepSerial() noexcept
{
    return ThreadDays().serial;
}

bool CCalendarDayScope::Active() noexcept
{
    return ThreadDays().depth > 0;
}

SThreadDays& ThreadCalendarDays() noexcept
{
    return ThreadDays();
}

namespace {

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
    if (state.depth == 0)
        return nullptr;
    state.Check(calendar);
    return FindKept(state, calendar, job, day);
}

const SCalendarDay* CCalendarDayScope::FindJobDay(ICalendarSettings* calendar, const GUID& job,
                                                  const SPlanDate& day, GUID& owner)
{
    return FindJobDay(ThreadDays(), calendar, job, day, owner);
}

const SCalendarDay* CCalendarDayScope::FindJobDay(SThreadDays& state, ICalendarSettings* calendar, const GUID& job,
                                                  const SPlanDate& day, GUID& owner)
{
    if (state.depth == 0) {
        owner = job;
        return nullptr;
    }
    state.Check(calendar);
    if (state.walkDays && state.walkCalendar == calendar && state.walkJob == job) {
        owner = GUID_NULL;
        return state.walkDays->Find(KeyOf(calendar, job, day).day);
    }
    owner = state.tables.DayOwner(calendar, job);
    if (owner != GUID_NULL)
        return FindKept(state, calendar, owner, day);
    const SProjectDays* p = state.ProjectDaysOf(calendar);
    if (!p)
        return nullptr;
    state.walkCalendar = calendar;
    state.walkJob = job;
    state.walkDays = p;
    return p->Find(KeyOf(calendar, job, day).day);
}

void CCalendarDayScope::Keep(ICalendarSettings* calendar, const GUID& job, const SPlanDate& day,
                             const SCalendarDay& read) noexcept
{
    Keep(ThreadDays(), calendar, job, day, read);
}

void CCalendarDayScope::Keep(SThreadDays& state, ICalendarSettings* calendar, const GUID& job, const SPlanDate& day,
                             const SCalendarDay& read) noexcept
{
    if (state.depth == 0)
        return;
    state.Check(calendar);
    try {
        if (job == GUID_NULL) {
            SProjectDays* p = state.ProjectDaysOf(calendar);
            if (!p) {
                state.walkDays = nullptr;
                state.projectDays.push_back(std::make_unique<SProjectDays>());
                p = state.projectDays.back().get();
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

bool CCalendarDayScope::FindCount(ICalendarSettings* calendar, const GUID& owner, int64_t from, int64_t to,
                                  ECount kind, int& count) noexcept
{
    SThreadDays& state = ThreadDays();
    if (state.depth == 0)
        return false;
    state.Check(calendar);
    const uint32_t number = state.owners.Of(calendar, owner, false);
    if (number == SCountOwners::kNone)
        return false;
    const int* kept = state.minutes.Find(SMinutesKey{from, to, number, int(kind)});
    if (!kept)
        return false;
    ++state.countsUsed;
    count = *kept;
    return true;
}

void CCalendarDayScope::KeepCount(ICalendarSettings* calendar, const GUID& owner, int64_t from, int64_t to,
                                  ECount kind, int count) noexcept
{
    SThreadDays& state = ThreadDays();
    if (state.depth == 0)
        return;
    state.Check(calendar);
    try {
        const uint32_t number = state.owners.Of(calendar, owner, true);
        state.minutes.TryEmplace(SMinutesKey{from, to, number, int(kind)}, count);
        ++state.countsUsed;
    } catch (const std::bad_alloc&) {
        // Not kept: counted again next time.
    }
}

CWorkingDayTables* CCalendarDayScope::Tables() noexcept
{
    SThreadDays& state = ThreadDays();
    return state.depth > 0 ? &state.tables : nullptr;
}

void CCalendarDayScope::Forget() noexcept
{
    ThreadDays().Clear();
}

}  // namespace osgard::workingdays
