// VARIANT life cycle: initialisation, clearing, copying and BSTR comparison.
#include <kvcom/text.h>
#include <kvcom/unknown.h>

#include "valuetypes.h"

#include <cstring>

namespace {

using kv::detail::IsValueType;
using kv::detail::ScalarSize;

bool IsValidVt(VARTYPE vt) noexcept
{
    const VARTYPE base = vt & VT_TYPEMASK;
    const VARTYPE flags = vt & ~VARTYPE(VT_TYPEMASK);
    if (flags & (VT_VECTOR | VT_RESERVED))
        return false;
    if (flags == 0)
        return base == VT_EMPTY || base == VT_NULL || IsValueType(base) || base == VT_RECORD;
    // References and arrays: of a value type, of VARIANT, or a reference to an array of those.
    return IsValueType(base) || base == VT_VARIANT || base == VT_RECORD;
}

// Copies a VARIANT that is not a reference into a cleared destination.
HRESULT CopyValue(VARIANT* dest, const VARIANT* src) noexcept
{
    const VARTYPE vt = src->vt;
    if (vt & VT_ARRAY) {
        SAFEARRAY* copy = nullptr;
        const HRESULT hr = SafeArrayCopy(src->parray, &copy);
        if (FAILED(hr))
            return hr;
        dest->vt = vt;
        dest->parray = copy;
        return S_OK;
    }
    switch (vt) {
    case VT_BSTR:
        dest->bstrVal = nullptr;
        if (src->bstrVal) {
            // Byte length kept: a BSTR may carry an odd number of bytes.
            dest->bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(src->bstrVal),
                                                  SysStringByteLen(src->bstrVal));
            if (!dest->bstrVal)
                return E_OUTOFMEMORY;
        }
        dest->vt = VT_BSTR;
        return S_OK;
    case VT_UNKNOWN:
    case VT_DISPATCH:
        std::memcpy(dest, src, sizeof(VARIANT));
        if (dest->punkVal)
            dest->punkVal->AddRef();
        return S_OK;
    case VT_RECORD:
        // Records cannot be copied without a record description.
        return DISP_E_BADVARTYPE;
    default:
        std::memcpy(dest, src, sizeof(VARIANT));
        return S_OK;
    }
}

// Copies the value a reference points to into a cleared destination.
HRESULT CopyReferenced(VARIANT* dest, const VARIANT* src) noexcept
{
    const VARTYPE vt = src->vt & ~VARTYPE(VT_BYREF);
    if (!src->byref)
        return E_INVALIDARG;
    if (vt & VT_ARRAY) {
        SAFEARRAY* copy = nullptr;
        const HRESULT hr = SafeArrayCopy(*src->pparray, &copy);
        if (FAILED(hr))
            return hr;
        dest->vt = vt;
        dest->parray = copy;
        return S_OK;
    }
    switch (vt) {
    case VT_VARIANT:
        if (src->pvarVal->vt == (VT_VARIANT | VT_BYREF))
            return E_INVALIDARG;
        return VariantCopyInd(dest, src->pvarVal);
    case VT_BSTR: {
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_BSTR;
        value.bstrVal = *src->pbstrVal;
        return CopyValue(dest, &value);
    }
    case VT_UNKNOWN:
    case VT_DISPATCH:
        dest->vt = vt;
        dest->punkVal = *src->ppunkVal;
        if (dest->punkVal)
            dest->punkVal->AddRef();
        return S_OK;
    case VT_DECIMAL:
        // A DECIMAL overlays the whole VARIANT; its first word is the type.
        std::memcpy(dest, src->pdecVal, sizeof(DECIMAL));
        dest->vt = VT_DECIMAL;
        return S_OK;
    default:
        if (const size_t size = ScalarSize(vt)) {
            dest->vt = vt;
            std::memcpy(&dest->llVal, src->byref, size);
            return S_OK;
        }
        return DISP_E_BADVARTYPE;
    }
}

void Assign(VARIANT* dest, const VARIANT& value) noexcept { std::memcpy(dest, &value, sizeof(VARIANT)); }

}  // namespace

namespace kv::detail {
bool IsValidVariantType(VARTYPE vt) noexcept { return IsValidVt(vt); }
}  // namespace kv::detail

extern "C" {

KV_EXPORT void VariantInit(VARIANTARG* pvarg) noexcept
{
    if (pvarg)
        std::memset(pvarg, 0, sizeof(VARIANT));
}

KV_EXPORT HRESULT VariantClear(VARIANTARG* pvarg) noexcept
{
    if (!pvarg)
        return E_INVALIDARG;
    const VARTYPE vt = pvarg->vt;
    if (!IsValidVt(vt))
        return DISP_E_BADVARTYPE;
    if (!(vt & VT_BYREF)) {
        if (vt & VT_ARRAY) {
            const HRESULT hr = SafeArrayDestroy(pvarg->parray);
            if (FAILED(hr))
                return hr;  // a locked array stays where it is
        } else if (vt == VT_BSTR) {
            SysFreeString(pvarg->bstrVal);
        } else if ((vt == VT_UNKNOWN || vt == VT_DISPATCH) && pvarg->punkVal) {
            pvarg->punkVal->Release();
        } else if (vt == VT_RECORD && pvarg->brecVal.pRecInfo) {
            pvarg->brecVal.pRecInfo->Release();
        }
    }
    VariantInit(pvarg);
    return S_OK;
}

KV_EXPORT HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) noexcept
{
    if (!pvargDest || !pvargSrc)
        return E_INVALIDARG;
    if (pvargDest == pvargSrc)
        return S_OK;
    if (!IsValidVt(pvargSrc->vt))
        return DISP_E_BADVARTYPE;
    // Built aside first: the source may live inside what the destination owns.
    VARIANT copy;
    VariantInit(&copy);
    HRESULT hr = pvargSrc->vt & VT_BYREF ? (std::memcpy(&copy, pvargSrc, sizeof(VARIANT)), S_OK)
                                         : CopyValue(&copy, pvargSrc);
    if (FAILED(hr))
        return hr;
    hr = VariantClear(pvargDest);
    if (FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    Assign(pvargDest, copy);
    return S_OK;
}

KV_EXPORT HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) noexcept
{
    if (!pvarDest || !pvargSrc)
        return E_INVALIDARG;
    if (!IsValidVt(pvargSrc->vt))
        return DISP_E_BADVARTYPE;
    if (!(pvargSrc->vt & VT_BYREF))
        return VariantCopy(pvarDest, pvargSrc);
    // The destination may be the source itself: dereference aside, then replace.
    VARIANT copy;
    VariantInit(&copy);
    HRESULT hr = CopyReferenced(&copy, pvargSrc);
    if (FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    hr = VariantClear(pvarDest);
    if (FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    Assign(pvarDest, copy);
    return S_OK;
}

// A null BSTR equals the empty text. The comparison is ordinal, by UTF-16
// units; NORM_IGNORECASE folds case with the Cyrillic-aware rules.
KV_EXPORT HRESULT VarBstrCmp(BSTR bstrLeft, BSTR bstrRight, LCID lcid, ULONG dwFlags) noexcept
{
    const std::u16string_view left(bstrLeft ? bstrLeft : u"", SysStringLen(bstrLeft));
    const std::u16string_view right(bstrRight ? bstrRight : u"", SysStringLen(bstrRight));
    const int c = (dwFlags & NORM_IGNORECASE) ? kv::CompareNoCase(left, right) : left.compare(right);
    return c < 0 ? VARCMP_LT : (c > 0 ? VARCMP_GT : VARCMP_EQ);
}

}  // extern "C"
