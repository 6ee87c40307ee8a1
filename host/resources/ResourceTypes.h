// The class objects of the resource data types (their module registers them).
#pragma once

#include <kvcom/unknown.h>

namespace kvres {

HRESULT DaysCostDistributionClassObject(REFIID riid, void** ppv) noexcept;
HRESULT ResourceMapClassObject(REFIID riid, void** ppv) noexcept;
HRESULT QuantityDistributionClassObject(REFIID riid, void** ppv) noexcept;
HRESULT JobsGUIDClassObject(REFIID riid, void** ppv) noexcept;
HRESULT SumPriceDistributionClassObject(REFIID riid, void** ppv) noexcept;

}  // namespace kvres
