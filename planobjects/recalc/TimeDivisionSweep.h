// The period list of a time-division value and the two ways a new period
// enters it: Set (the new value replaces what lay under its range) and Add
// (the new value is added). Kept apart from the COM object so that the sweep
// can be checked on plain lists.
#pragma once

#include "idl/QMPlanningObjectsLibrary.h"

#include <cstdint>
#include <vector>

namespace osgard {

class CTimeDivisionList {
public:
    // Absolute mode reads a SYSTEMTIME as a calendar date-time (minute
    // resolution); relative mode reads only its days, hours and minutes.
    static int64_t KeyOf(const SYSTEMTIME& st, bool absolute) noexcept;
    static SYSTEMTIME TimeOf(int64_t key, bool absolute) noexcept;

    // E_INVALIDARG for a period that ends before it begins (absolute mode
    // widens an empty period to one minute; relative mode refuses it). The
    // list is unchanged on failure.
    HRESULT Set(const STimeDivision& p, bool absolute);
    HRESULT Add(const STimeDivision& p, bool absolute);

    std::vector<STimeDivision>& Periods() noexcept { return m_periods; }
    const std::vector<STimeDivision>& Periods() const noexcept { return m_periods; }
    double Total() const noexcept;

private:
    HRESULT SweepScaled(const STimeDivision& p, bool absolute, bool add);
    HRESULT SetRelative(const STimeDivision& p);

    std::vector<STimeDivision> m_periods;
};

}  // namespace osgard
