// The calendar data object, registered as a data type for the form property "Calendar".
#pragma once

#include "idl/Calendar.h"

namespace kvcal {

inline constexpr int kCalendarTypeID = 210;

// The class object of the calendar data type (IClassFactory and IDataTypeInfo).
HRESULT GetCalendarClassObject(REFIID riid, void** ppv) noexcept;

}  // namespace kvcal
