// The time-division data type (type ID 207): a value spread over periods,
// kept in the "Spending" cells of resource lines.
#pragma once

#include "idl/QMPlanningObjectsLibrary.h"

namespace osgard {

inline constexpr const char16_t* kTimeDivisionTypeName = u"Распределение по времени";

// The cached class object of the type: IClassFactory and IDataTypeInfo.
HRESULT GetTimeDivisionClassObject(REFIID riid, void** ppv) noexcept;
// A new object, without going through the registry.
HRESULT CreateTimeDivisionData(REFIID riid, void** ppv) noexcept;

}  // namespace osgard
