// SAFEARRAY: a descriptor with its bounds and one block of elements. The
// first dimension varies fastest; the descriptor keeps its bounds in reverse
// (rgsabound[0] is the last dimension), which is why SafeArrayRedim, which
// changes the last dimension, only has to grow or shrink the block's tail.
// Arrays of BSTR, interfaces and VARIANT own their elements.
#include <kvcom/unknown.h>

#include "valuetypes.h"

#include <cstdlib>
#include <cstring>

namespace {

using kv::detail::ScalarSize;

// The element type is kept in the four bytes before the descriptor.
constexpr size_t kPrefix = 16;
// Upper limit of 1 TiB (2^40), applied by CountElements both to the running element count and to
// the byte size.
constexpr size_t kMaxBytes = size_t(1) << 40;

// The size counts from the offset of rgsabound, so whatever bound the struct itself declares is
// not added twice.
size_t DescriptorSize(UINT cDims) { return offsetof(SAFEARRAY, rgsabound) + cDims * sizeof(SAFEARRAYBOUND); }

// Gives a reference into the prefix that AllocDescriptor reserves, so it holds for descriptors
// allocated there. SafeArrayGetVartype reads it when FADF_HAVEVARTYPE is set.
DWORD& StoredVartype(SAFEARRAY* psa) { return *reinterpret_cast<DWORD*>(reinterpret_cast<char*>(psa) - 4); }

// Adds the owning types to ScalarSize, which answers 0 for them. A 0 from here means the type
// cannot be an element, and SafeArrayCreate refuses it.
size_t ElementSize(VARTYPE vt)
{
    switch (vt) {
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH:
        return sizeof(void*);
    case VT_VARIANT:
        return sizeof(VARIANT);
    default:
        return ScalarSize(vt);
    }
}

// The flag chosen here later decides how ReleaseElements, CopyElement and SafeArrayPutElement
// treat an element. A type that answers 0 is copied as plain bytes and needs no release.
USHORT OwnershipFeature(VARTYPE vt)
{
    switch (vt) {
    case VT_BSTR:
        return FADF_BSTR;
    case VT_UNKNOWN:
        return FADF_UNKNOWN;
    case VT_DISPATCH:
        return FADF_DISPATCH;
    case VT_VARIANT:
        return FADF_VARIANT;
    default:
        return 0;
    }
}

// Element count, or false when it does not fit in memory.
bool CountElements(const SAFEARRAY* psa, size_t& count)
{
    // The limit is divided by n before each multiplication, so the product cannot wrap. Bounds of
    // 3 and 4 give 12; a dimension with no elements makes the count 0 and skips the division.
    count = 1;
    for (USHORT i = 0; i < psa->cDims; ++i) {
        const size_t n = psa->rgsabound[i].cElements;
        if (n && count > kMaxBytes / n)
            return false;
        count *= n;
    }
    // The count passed on its own, but wide elements may still exceed the byte limit. The guard
    // against cbElements being 0 avoids a division by zero.
    return count <= kMaxBytes / (psa->cbElements ? psa->cbElements : 1);
}

// Ignores the verdict of CountElements: SafeArrayCreate, SafeArrayCopy and SafeArrayRedim accept
// bounds only after that check has passed.
size_t TotalElements(const SAFEARRAY* psa)
{
    size_t count = 0;
    CountElements(psa, count);
    return count;
}

// Releases the half-open range [first, last) according to the ownership flag. Slots are left null
// or VT_EMPTY, so a second pass over them releases nothing twice. Arrays of plain values go
// through the loop unchanged.
void ReleaseElements(SAFEARRAY* psa, size_t first, size_t last)
{
    char* data = static_cast<char*>(psa->pvData);
    if (!data)
        return;
    for (size_t i = first; i < last; ++i) {
        void* element = data + i * psa->cbElements;
        if (psa->fFeatures & FADF_BSTR) {
            BSTR& s = *static_cast<BSTR*>(element);
            SysFreeString(s);
            s = nullptr;
        } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
            IUnknown*& p = *static_cast<IUnknown**>(element);
            if (p)
                p->Release();
            p = nullptr;
        } else if (psa->fFeatures & FADF_VARIANT) {
            VariantClear(static_cast<VARIANT*>(element));
        }
    }
}

// Copies one element into a fresh (zeroed) slot.
HRESULT CopyElement(const SAFEARRAY* psa, const void* from, void* to)
{
    // The copy goes by byte length, so embedded nulls and odd lengths survive. A null BSTR stays
    // null and is not taken for a failed allocation.
    if (psa->fFeatures & FADF_BSTR) {
        const BSTR s = *static_cast<const BSTR*>(from);
        BSTR copy = nullptr;
        if (s && !(copy = SysAllocStringByteLen(reinterpret_cast<const char*>(s), SysStringByteLen(s))))
            return E_OUTOFMEMORY;
        *static_cast<BSTR*>(to) = copy;
    } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        // Both slots end up holding the same object, each with its own reference.
        IUnknown* p = *static_cast<IUnknown* const*>(from);
        if (p)
            p->AddRef();
        *static_cast<IUnknown**>(to) = p;
    } else if (psa->fFeatures & FADF_VARIANT) {
        // VariantCopy clears its destination first, so the slot must already be a valid VARIANT; a
        // zeroed one is VT_EMPTY.
        return VariantCopy(static_cast<VARIANT*>(to), static_cast<const VARIANT*>(from));
    } else {
        std::memcpy(to, from, psa->cbElements);
    }
    return S_OK;
}

// Turns indices, given first dimension first, into an address. The stride is the product of the
// dimensions already passed. With 3 by 4 elements and lower bounds of 0, indices {2, 1} give 2 * 1
// + 1 * 3 = 5. The result points into the array's block and carries no ownership.
HRESULT ElementPointer(SAFEARRAY* psa, const LONG* rgIndices, void** out)
{
    if (!psa || !rgIndices || !out)
        return E_INVALIDARG;
    size_t offset = 0, stride = 1;
    for (USHORT i = 0; i < psa->cDims; ++i) {
        const SAFEARRAYBOUND& bound = psa->rgsabound[psa->cDims - 1 - i];
        // Computed in 64 bits because an index minus a negative lower bound can exceed a LONG.
        const int64_t rel = int64_t(rgIndices[i]) - bound.lLbound;
        if (rel < 0 || rel >= int64_t(bound.cElements))
            return DISP_E_BADINDEX;
        offset += size_t(rel) * stride;
        stride *= bound.cElements;
    }
    if (!psa->pvData)
        return E_UNEXPECTED;
    *out = static_cast<char*>(psa->pvData) + offset * psa->cbElements;
    return S_OK;
}

// The zeroed block starts with no locks, no features and no data. The returned pointer lies
// kPrefix bytes inside the allocation, so it must be freed through FreeDescriptor and never passed
// to free directly.
SAFEARRAY* AllocDescriptor(UINT cDims)
{
    char* block = static_cast<char*>(std::calloc(1, kPrefix + DescriptorSize(cDims)));
    if (!block)
        return nullptr;
    auto* psa = reinterpret_cast<SAFEARRAY*>(block + kPrefix);
    psa->cDims = USHORT(cDims);
    return psa;
}

// Frees the descriptor and its prefix alone; the elements and pvData must be dealt with before.
void FreeDescriptor(SAFEARRAY* psa) { std::free(reinterpret_cast<char*>(psa) - kPrefix); }

// Allocates a zeroed block for every element of the descriptor's bounds.
bool AllocData(SAFEARRAY* psa)
{
    // cDims, cbElements and the bounds must be filled in before this call. Zeroed memory matters:
    // it reads as null BSTRs, null interfaces and VT_EMPTY variants, which ReleaseElements can
    // process even if no element was ever stored.
    size_t count;
    if (!CountElements(psa, count))
        return false;
    const size_t bytes = count * psa->cbElements;
    // An empty array still gets a one-byte block, so a null pvData means failure here.
    psa->pvData = std::calloc(bytes ? bytes : 1, 1);
    return psa->pvData != nullptr;
}

}  // namespace

extern "C" {

KV_EXPORT SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) noexcept
{
    const size_t size = ElementSize(vt);
    // cDims is stored as a USHORT, hence the limit of 0xFFFF.
    if (!rgsabound || cDims == 0 || cDims > 0xFFFF || size == 0)
        return nullptr;
    SAFEARRAY* psa = AllocDescriptor(cDims);
    if (!psa)
        return nullptr;
    psa->fFeatures = USHORT(FADF_HAVEVARTYPE | OwnershipFeature(vt));
    psa->cbElements = ULONG(size);
    StoredVartype(psa) = vt;
    // The caller lists the first dimension first, the descriptor last; ElementPointer and the
    // bound getters rely on this reversal.
    for (UINT i = 0; i < cDims; ++i)
        psa->rgsabound[cDims - 1 - i] = rgsabound[i];
    if (!AllocData(psa)) {
        FreeDescriptor(psa);
        return nullptr;
    }
    return psa;
}

KV_EXPORT SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) noexcept
{
    SAFEARRAYBOUND bound{cElements, lLbound};
    return SafeArrayCreate(vt, 1, &bound);
}

KV_EXPORT HRESULT SafeArrayDestroy(SAFEARRAY* psa) noexcept
{
    if (!psa)
        return S_OK;
    // A locked array is left whole and still belongs to the caller, who can unlock it and try
    // again.
    if (psa->cLocks)
        return DISP_E_ARRAYISLOCKED;
    // Elements go before the block, as their BSTRs and interfaces can be reached only through it.
    ReleaseElements(psa, 0, TotalElements(psa));
    std::free(psa->pvData);
    FreeDescriptor(psa);
    return S_OK;
}

KV_EXPORT HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) noexcept
{
    if (!ppsaOut)
        return E_INVALIDARG;
    *ppsaOut = nullptr;
    if (!psa)
        return S_OK;
    SAFEARRAY* copy = AllocDescriptor(psa->cDims);
    if (!copy)
        return E_OUTOFMEMORY;
    StoredVartype(copy) = StoredVartype(psa);
    // The dropped flags describe how the source is stored or restricted. The copy lives in its own
    // heap blocks, so it can be resized even if the source has a fixed size. Its lock count starts
    // at 0.
    copy->fFeatures = USHORT(psa->fFeatures & ~(FADF_AUTO | FADF_STATIC | FADF_EMBEDDED | FADF_FIXEDSIZE));
    copy->cbElements = psa->cbElements;
    std::memcpy(copy->rgsabound, psa->rgsabound, psa->cDims * sizeof(SAFEARRAYBOUND));
    if (!AllocData(copy)) {
        FreeDescriptor(copy);
        return E_OUTOFMEMORY;
    }
    const size_t count = TotalElements(psa);
    const char* from = static_cast<const char*>(psa->pvData);
    char* to = static_cast<char*>(copy->pvData);
    // A source without data gives a copy whose elements all stay zeroed.
    for (size_t i = 0; i < count && from; ++i) {
        const HRESULT hr = CopyElement(psa, from + i * psa->cbElements, to + i * psa->cbElements);
        if (FAILED(hr)) {
            // Slots not yet reached are still zeroed, so destroying the half-filled copy releases
            // just what was copied so far.
            SafeArrayDestroy(copy);
            return hr;
        }
    }
    *ppsaOut = copy;
    return S_OK;
}

KV_EXPORT UINT SafeArrayGetDim(SAFEARRAY* psa) noexcept { return psa ? psa->cDims : 0; }

KV_EXPORT UINT SafeArrayGetElemsize(SAFEARRAY* psa) noexcept { return psa ? psa->cbElements : 0; }

KV_EXPORT HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) noexcept
{
    if (!psa || !pvt)
        return E_INVALIDARG;
    // The stored type is preferred; without it the ownership flag tells the type. An array of
    // plain values lacking FADF_HAVEVARTYPE cannot be identified and answers E_INVALIDARG.
    if (psa->fFeatures & FADF_HAVEVARTYPE)
        *pvt = VARTYPE(StoredVartype(psa));
    else if (psa->fFeatures & FADF_BSTR)
        *pvt = VT_BSTR;
    else if (psa->fFeatures & FADF_UNKNOWN)
        *pvt = VT_UNKNOWN;
    else if (psa->fFeatures & FADF_DISPATCH)
        *pvt = VT_DISPATCH;
    else if (psa->fFeatures & FADF_VARIANT)
        *pvt = VT_VARIANT;
    else
        return E_INVALIDARG;
    return S_OK;
}

KV_EXPORT HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) noexcept
{
    if (!psa || !plLbound)
        return E_INVALIDARG;
    // Dimensions are numbered from 1. In a two-dimensional array nDim 1 reads rgsabound[1] and
    // nDim 2 reads rgsabound[0].
    if (nDim < 1 || nDim > psa->cDims)
        return DISP_E_BADINDEX;
    *plLbound = psa->rgsabound[psa->cDims - nDim].lLbound;
    return S_OK;
}

KV_EXPORT HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) noexcept
{
    if (!psa || !plUbound)
        return E_INVALIDARG;
    if (nDim < 1 || nDim > psa->cDims)
        return DISP_E_BADINDEX;
    // The upper bound is inclusive, so an empty dimension answers one less than its lower bound: 0
    // elements from 0 give -1.
    const SAFEARRAYBOUND& bound = psa->rgsabound[psa->cDims - nDim];
    *plUbound = LONG(int64_t(bound.lLbound) + int64_t(bound.cElements) - 1);
    return S_OK;
}

// pv receives a copy the caller owns: a new BSTR, an interface with its own
// reference, or a copy of the VARIANT (what pv held before is cleared).
KV_EXPORT HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) noexcept
{
    if (!pv)
        return E_INVALIDARG;
    void* element;
    HRESULT hr = ElementPointer(psa, rgIndices, &element);
    if (FAILED(hr))
        return hr;
    // pv must hold an initialised VARIANT here, because VariantCopy clears it before writing.
    if (psa->fFeatures & FADF_VARIANT)
        return VariantCopy(static_cast<VARIANT*>(pv), static_cast<VARIANT*>(element));
    // For the other types pv is overwritten without being released, so a BSTR or interface it held
    // must be freed by the caller beforehand.
    return CopyElement(psa, element, pv);
}

// pv is the BSTR or the interface pointer itself for arrays of those, and a
// pointer to the value otherwise; the element gets a copy, its old value is freed.
KV_EXPORT HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) noexcept
{
    void* element;
    HRESULT hr = ElementPointer(psa, rgIndices, &element);
    if (FAILED(hr))
        return hr;
    if (psa->fFeatures & FADF_VARIANT) {
        if (!pv)
            return E_INVALIDARG;
        return VariantCopy(static_cast<VARIANT*>(element), static_cast<VARIANT*>(pv));
    }
    if (psa->fFeatures & FADF_BSTR) {
        const BSTR s = static_cast<BSTR>(pv);
        BSTR copy = nullptr;
        // The new string is made before the old one is freed. A failed allocation leaves the
        // element as it was, and the element's own string may be passed in.
        if (s && !(copy = SysAllocStringByteLen(reinterpret_cast<const char*>(s), SysStringByteLen(s))))
            return E_OUTOFMEMORY;
        SysFreeString(*static_cast<BSTR*>(element));
        *static_cast<BSTR*>(element) = copy;
        return S_OK;
    }
    if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        IUnknown* p = static_cast<IUnknown*>(pv);
        // The new reference is taken before the old one is dropped; otherwise storing the object
        // already in the slot could destroy it.
        if (p)
            p->AddRef();
        IUnknown*& slot = *static_cast<IUnknown**>(element);
        if (slot)
            slot->Release();
        slot = p;
        return S_OK;
    }
    if (!pv)
        return E_INVALIDARG;
    // Reads exactly cbElements bytes from pv, so the caller's value must be of the array's element
    // type.
    std::memcpy(element, pv, psa->cbElements);
    return S_OK;
}

// The address points at the slot itself, takes no lock and may become stale when SafeArrayRedim
// moves the block.
KV_EXPORT HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* rgIndices, void** ppvData) noexcept
{
    return ElementPointer(psa, rgIndices, ppvData);
}

KV_EXPORT HRESULT SafeArrayLock(SAFEARRAY* psa) noexcept
{
    if (!psa)
        return E_INVALIDARG;
    // Refuses at 65535 locks, so the count never wraps to 0 and makes a locked array look free.
    if (psa->cLocks >= 0xFFFF)
        return E_UNEXPECTED;
    ++psa->cLocks;
    return S_OK;
}

KV_EXPORT HRESULT SafeArrayUnlock(SAFEARRAY* psa) noexcept
{
    if (!psa)
        return E_INVALIDARG;
    if (psa->cLocks == 0)
        return E_UNEXPECTED;
    --psa->cLocks;
    return S_OK;
}

// The lock is taken before the pointer is handed out. Until the matching SafeArrayUnaccessData,
// SafeArrayDestroy and SafeArrayRedim refuse, so the block stays where it is.
KV_EXPORT HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) noexcept
{
    if (!psa || !ppvData)
        return E_INVALIDARG;
    const HRESULT hr = SafeArrayLock(psa);
    if (FAILED(hr))
        return hr;
    *ppvData = psa->pvData;
    return S_OK;
}

KV_EXPORT HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) noexcept { return SafeArrayUnlock(psa); }

KV_EXPORT HRESULT SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* psaboundNew) noexcept
{
    if (!psa || !psaboundNew)
        return E_INVALIDARG;
    if (psa->cLocks || (psa->fFeatures & FADF_FIXEDSIZE))
        return DISP_E_ARRAYISLOCKED;
    const size_t oldCount = TotalElements(psa);
    const SAFEARRAYBOUND oldBound = psa->rgsabound[0];
    // CountElements reads the bounds from the descriptor, so the new bound goes in first and
    // oldBound is kept for undoing it.
    psa->rgsabound[0] = *psaboundNew;
    size_t newCount;
    if (!CountElements(psa, newCount)) {
        psa->rgsabound[0] = oldBound;
        return E_OUTOFMEMORY;
    }
    const size_t size = psa->cbElements;
    // The tail is released before realloc cuts it off. Going from 3 by 4 to 3 by 2 elements
    // releases indices 6 to 11 and leaves 0 to 5 in place.
    if (newCount < oldCount)
        ReleaseElements(psa, newCount, oldCount);
    const size_t bytes = newCount * size;
    void* data = std::realloc(psa->pvData, bytes ? bytes : 1);
    if (!data) {
        // Only growing can fail here; the old block and bounds still hold.
        psa->rgsabound[0] = oldBound;
        return E_OUTOFMEMORY;
    }
    psa->pvData = data;
    // realloc leaves the added memory undefined. Zeroing it gives the new elements the same empty
    // state as in a fresh array, which later releases and puts depend on.
    if (newCount > oldCount)
        std::memset(static_cast<char*>(data) + oldCount * size, 0, (newCount - oldCount) * size);
    return S_OK;
}

}  // extern "C"
