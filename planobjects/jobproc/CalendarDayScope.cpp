#include "jobproc/CalendarDayScope.h"

#include "jobproc/WorkingDayTable.h"

#include "common/GuidHash.h"

#include <cstdint>
#include <new>
#include <unordered_map>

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
        uint64_t h = common::GuidHash{}(k.job) ^ reinterpret_cast<uintptr_t>(k.calendar);
        h = (h ^ k.day) * 0x9E3779B97F4A7C15ull;
        return size_t(h ^ (h >> 29));
    }
};

SDayKey KeyOf(ICalendarSettings* calendar, const GUID& job, const SPlanDate& day) noexcept
{
    return SDayKey{calendar, job, uint32_t(day.year) << 9 | uint32_t(day.month) << 5 | uint32_t(day.day)};
}

// The kept days of the thread and how many scopes are open on it: per
// thread, as each thread recalculates its own plans.
struct SThreadDays {
    int depth = 0;
    std::unordered_map<SDayKey, SCalendarDay, SDayKeyHash> days;
    CWorkingDayTables tables;
};

SThreadDays& ThreadDays() noexcept
{
    static thread_local SThreadDays state;
    return state;
}

}  // namespace

CCalendarDayScope::CCalendarDayScope()
{
    ++ThreadDays().depth;
}

CCalendarDayScope::~CCalendarDayScope()
{
    SThreadDays& state = ThreadDays();
    if (--state.depth == 0) {
        state.days.clear();
        state.tables.Clear();
    }
}

bool CCalendarDayScope::Active() noexcept
{
    return ThreadDays().depth > 0;
}

const SCalendarDay* CCalendarDayScope::Find(ICalendarSettings* calendar, const GUID& job,
                                            const SPlanDate& day) noexcept
{
    SThreadDays& state = ThreadDays();
    if (state.depth == 0 || state.days.empty())
        return nullptr;
    auto it = state.days.find(KeyOf(calendar, job, day));
    return it == state.days.end() ? nullptr : &it->second;
}

void CCalendarDayScope::Keep(ICalendarSettings* calendar, const GUID& job, const SPlanDate& day,
                             const SCalendarDay& read) noexcept
{
    SThreadDays& state = ThreadDays();
    if (state.depth == 0)
        return;
    try {
        state.days.emplace(KeyOf(calendar, job, day), read);
    } catch (const std::bad_alloc&) {
        // Not kept: the day is read from the calendar again next time.
    }
}

CWorkingDayTables* CCalendarDayScope::Tables() noexcept
{
    SThreadDays& state = ThreadDays();
    return state.depth > 0 ? &state.tables : nullptr;
}

void CCalendarDayScope::Forget() noexcept
{
    SThreadDays& state = ThreadDays();
    state.days.clear();
    state.tables.Clear();
}

}  // namespace osgard::jobproc
