/*
 * Builds fixed calendars for tests and answers day and shift queries from the tables that the
 * setters fill. GetDay hands out a shift set number, which the caller passes to GetShifts to get
 * the hours; 0 stands for the set given to Workweek or Uniform.
 */
#include "FakeCalendar.h"

#include "helpers/PlanDate.h"

#include <kvcom/variant.h>

namespace workingdaystest {

kv::ComPtr<CFakeCalendar> CFakeCalendar::Workweek(std::vector<ShiftTime> shifts)
{
    kv::ComPtr<CFakeCalendar> c;
    kv::CreateObject(c.GetAddressOf());
    c->m_shifts = std::move(shifts);
    return c;
}

kv::ComPtr<CFakeCalendar> CFakeCalendar::Uniform(int dayType, std::vector<ShiftTime> shifts)
{
    auto c = Workweek(std::move(shifts));
    for (int d = 1; d <= 7; ++d)
        c->SetWeekDay(d, dayType);
    return c;
}

HRESULT CFakeCalendar::GetDay(GUID, int day, int month, int year, int* dayType, int* shiftSet, int* mark) noexcept
{
    // Counted before the failure check, so failing queries count too.
    ++m_getDayCalls;
    if (m_failing.count({year, month, day}))
        return E_FAIL;
    // A single day's entry wins over the week table; keys run year, month, day, unlike the
    // parameters.
    const auto it = m_days.find({year, month, day});
    *dayType = it != m_days.end() ? it->second
                                  : m_week[osgard::DateDayOfWeek(osgard::DateMakeDay(year, month, day)) - 1];
    const auto set = m_daySets.find({year, month, day});
    *shiftSet = set != m_daySets.end() ? set->second : 0;
    *mark = 0;
    return S_OK;
}

// The caller owns the array, which comes from CoTaskMemAlloc. It has one spare element, so an
// empty set still requests a nonzero size.
HRESULT CFakeCalendar::GetShifts(int shiftSet, SHIFT** shifts, int* count) noexcept
{
    // Added sets are numbered from 1, so a number equal to the size is valid: with two added, 0 to
    // 2 pass and 3 is refused.
    if (shiftSet < 0 || size_t(shiftSet) > m_sets.size())
        return E_INVALIDARG;
    const std::vector<ShiftTime>& set = shiftSet == 0 ? m_shifts : m_sets[size_t(shiftSet) - 1];
    *count = int(set.size());
    *shifts = static_cast<SHIFT*>(CoTaskMemAlloc(sizeof(SHIFT) * (set.size() + 1)));
    for (size_t i = 0; i < set.size(); ++i) {
        const ShiftTime& s = set[i];
        (*shifts)[i] = SHIFT{int32_t(i), s.startHour, s.startMinute, s.finishHour, s.finishMinute};
    }
    return S_OK;
}

}  // namespace workingdaystest
