// The time-division data type (type ID 207): a value spread over periods,
// kept in the "Spending" cells of resource lines.
#pragma once

#include "idl/QMPlanningObjectsLibrary.h"

#include <cstddef>
#include <memory>
#include <span>

namespace osgard {

inline constexpr const char16_t* kTimeDivisionTypeName = u"Распределение по времени";

// The cached class object of the type: IClassFactory and IDataTypeInfo.
HRESULT GetTimeDivisionClassObject(REFIID riid, void** ppv) noexcept;
// A new object, without going through the registry.
HRESULT CreateTimeDivisionData(REFIID riid, void** ppv) noexcept;

// Adds every period of each of `from`, one object after another, to `to` as
// ITimeDivisionData::Add of each would. Where all are objects of this library
// the periods are added directly and `to` tells its site once, not once per
// period.
void AddTimeDivisions(ITimeDivisionData* to, std::span<ITimeDivisionData* const> from) noexcept;

// The mode and the periods of `td` as GetMode and Get of each index answer
// them, seen in place where `td` is an object of this library: true then,
// the periods valid until `td` is next changed; false for any other object.
bool ViewTimeDivision(ITimeDivisionData* td, int& mode, std::span<const STimeDivision>& periods) noexcept;

// ITimeDivisionData::Clear of `to`, then Set of `period`: where `to` is an
// object of this library it tells its site once for both, not once each.
void ClearAndSetTimeDivision(ITimeDivisionData* to, STimeDivision period) noexcept;

// What a sum of time divisions keeps for a later sum into a value of the same
// mode: the periods its first objects gave, and its list as it stood after
// them. Each step of a sum reads only the list made so far and the period it
// adds, so a later sum whose first objects give the same periods, bit for bit,
// comes to the same list there and may go on from the kept one. A sum keeps
// nothing where an Add among its first objects failed other than for the
// period itself.
class CTimeDivisionSumStart {
public:
    CTimeDivisionSumStart() noexcept;
    ~CTimeDivisionSumStart();
    CTimeDivisionSumStart(CTimeDivisionSumStart&&) noexcept;
    CTimeDivisionSumStart& operator=(CTimeDivisionSumStart&&) noexcept;
    void Drop() noexcept;
    // How many first objects it holds the periods of; 0 when it holds nothing.
    size_t Objects() const noexcept;

    struct SState;

private:
    friend void AddTimeDivisions(ITimeDivisionData*, std::span<ITimeDivisionData* const>, CTimeDivisionSumStart&,
                                 size_t) noexcept;
    std::unique_ptr<SState> m_pState;
};

// AddTimeDivisions into an empty `to`, going on from `start` where it holds
// the mode of `to` and the periods the first objects of `from` give now; the
// list ends the same either way, and `to` tells its site where a sum from the
// empty list would. `start` then holds this sum's first `keepAt` objects (nothing
// for 0 or more than from.size()).
void AddTimeDivisions(ITimeDivisionData* to, std::span<ITimeDivisionData* const> from, CTimeDivisionSumStart& start,
                      size_t keepAt) noexcept;

}  // namespace osgard
