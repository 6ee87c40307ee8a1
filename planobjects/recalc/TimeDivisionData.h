// The time-division data type (type ID 207): a value spread over periods,
// kept in the "Spending" cells of resource lines.
#pragma once

#include "idl/QMPlanningObjectsLibrary.h"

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

}  // namespace osgard
