// The shared functions of the type-info objects.
#include "TypeInfoSupport.h"

#include "common/Guarded.h"

#include <kvcom/variant.h>

#include <cstring>

namespace tavrin::types {

using common::Out;

// Hands ID lists and texts to COM callers in memory that the callers then own: task memory for
// lists, BSTRs for texts. Both CopyCounted overloads share one template, which clears the output
// before it allocates, so an empty list or a failed allocation leaves a count of 0 and a null
// pointer.
template <class Counted, class Item>
static HRESULT CopyCountedItems(Counted* out, const std::vector<Item>& items) noexcept
{
    if (!out)
        return E_INVALIDARG;
    if (out->cElems != 0)
        CoTaskMemFree(out->pElems);
    out->cElems = 0;
    out->pElems = nullptr;
    if (items.empty())
        return S_OK;
    auto* array = static_cast<decltype(out->pElems)>(CoTaskMemAlloc(items.size() * sizeof(Item)));
    if (!array)
        return E_OUTOFMEMORY;
    std::memcpy(array, items.data(), items.size() * sizeof(Item));
    out->cElems = ULONG(items.size());
    out->pElems = array;
    return S_OK;
}

HRESULT CopyCounted(CAUUID* out, const std::vector<GUID>& items) noexcept { return CopyCountedItems(out, items); }
HRESULT CopyCounted(CAL* out, const std::vector<int32_t>& items) noexcept { return CopyCountedItems(out, items); }

HRESULT CopyText(std::u16string_view text, BSTR* out) noexcept
{
    if (!out)
        return E_INVALIDARG;
    *out = SysAllocStringLen(text.data(), UINT(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// The view borrows the BSTR's characters and must not outlive it. SysStringLen reads the stored
// length, so embedded nulls are kept.
std::u16string_view TextOf(BSTR text) noexcept { return text ? std::u16string_view(text, SysStringLen(text)) : u""; }

}  // namespace tavrin::types
