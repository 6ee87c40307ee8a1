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
    // Add of the period `at` of `from`, another list: where that list knows
    // its keys in the same mode and holds its times as they read, they are
    // taken as they stand instead of being worked out again.
    HRESULT AddFrom(const CTimeDivisionList& from, size_t at, bool absolute);
    // Clear, then Set of `p`: the list Set leaves in a cleared one, made
    // without a sweep.
    HRESULT ClearAndSet(const STimeDivision& p, bool absolute);

    const std::vector<STimeDivision>& Periods() const noexcept { return m_periods; }
    double Total() const noexcept;

    // Whether the list is as Clear leaves it.
    bool Cleared() const noexcept { return m_periods.empty() && m_order == Order::Ordered && m_normal; }

    // The list taken as it is given (read from a stream or copied).
    void Clear() noexcept;
    void Assign(std::vector<STimeDivision>&& periods) noexcept;
    void Append(const STimeDivision& p);
    // Room for `count` periods in all, so that appending them leaves none spare.
    void Reserve(size_t count) { m_periods.reserve(count); }

private:
    struct SKeys {
        int64_t begin, end;
    };
    // `known`: the keys of `p`, which holds its times as TimeOf writes them
    // (null: worked out from its times).
    HRESULT SweepScaled(const STimeDivision& p, bool absolute, bool add, const SKeys* known = nullptr);
    HRESULT SetRelative(const STimeDivision& p);
    // True when every period ends after it begins and no later than the next
    // one begins, read with the keys of `absolute`: the periods a sweep passes
    // over and the one that ends it are then found by halving the list.
    bool IsOrdered(bool absolute) const;
    // The index of the first period that ends after `key`, and from there the
    // first that begins at or after `key`, in an ordered list.
    size_t FirstEndingAfter(int64_t key) const;
    size_t FirstBeginningFrom(size_t from, int64_t key) const;

    std::vector<STimeDivision> m_periods;
    // While the list is known to be ordered, each period's keys beside it.
    mutable std::vector<SKeys> m_keys;
    // What IsOrdered last found, for the keys of m_orderAbsolute; forgotten
    // whenever the list is given from outside.
    enum class Order : uint8_t { Unknown, Ordered, Unordered };
    mutable Order m_order = Order::Ordered;
    mutable bool m_orderAbsolute = true;
    // Whether every period holds its times as TimeOf writes its keys of
    // m_orderAbsolute (true of every period a sweep makes): a sweep then takes
    // a stored period's times instead of working them out again.
    mutable bool m_normal = true;
};

}  // namespace osgard
