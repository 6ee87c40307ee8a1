// Facts about variant types shared by the VARIANT and SAFEARRAY sources.
#pragma once

#include <kvcom/variant.h>

namespace kv::detail {

// Size of a value of the base type held by value in a VARIANT or an array
// element; 0 for the types that own something (BSTR, interfaces, VARIANT).
inline size_t ScalarSize(VARTYPE base) noexcept
{
    switch (base) {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
        return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
        return 8;
    case VT_DECIMAL:
        return sizeof(DECIMAL);
    default:
        return 0;
    }
}

// Types that may stand in a VARIANT by value (besides arrays and references).
inline bool IsValueType(VARTYPE base) noexcept
{
    return ScalarSize(base) != 0 || base == VT_BSTR || base == VT_UNKNOWN || base == VT_DISPATCH;
}

}  // namespace kv::detail
