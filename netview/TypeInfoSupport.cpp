// Texts and counted arrays of the network view's type-info objects.
#include "TypeInfoSupport.h"

#include "common/Guarded.h"

namespace nodrel {

// Converts between the records' texts and vectors and the BSTRs and counted arrays that COM
// callers receive. A null field gives a null BSTR with S_OK, while an empty one gives a BSTR of
// length zero.
HRESULT GetText(const NetText& text, BSTR* out) noexcept
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    if (!text)
        return S_OK;
    *out = SysAllocStringLen(text->data(), UINT(text->size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT SetText(NetText& field, BSTR text) noexcept
{
    if (!text)
        return E_INVALIDARG;
    return common::Guarded([&] {
        // The length comes from the BSTR itself, so embedded null characters are kept.
        field = std::u16string(text, SysStringLen(text));
        return S_OK;
    });
}

namespace {

template <class Counted, class Item>
HRESULT CopyItems(Counted* out, const std::vector<Item>& items) noexcept
{
    if (!out)
        return E_INVALIDARG;
    // Cleared first, so an empty list or a failed allocation leaves a valid empty array.
    out->cElems = 0;
    out->pElems = nullptr;
    if (items.empty())
        return S_OK;
    using Elem = std::remove_pointer_t<decltype(out->pElems)>;
    // Task memory, which the caller releases with CoTaskMemFree.
    auto* elems = static_cast<Elem*>(CoTaskMemAlloc(items.size() * sizeof(Elem)));
    if (!elems)
        return E_OUTOFMEMORY;
    for (size_t i = 0; i < items.size(); ++i)
        elems[i] = Elem(items[i]);
    out->cElems = ULONG(items.size());
    out->pElems = elems;
    return S_OK;
}

}  // namespace

HRESULT CopyCounted(CAUUID* out, const std::vector<GUID>& items) noexcept { return CopyItems(out, items); }
HRESULT CopyCounted(CAL* out, const std::vector<int32_t>& items) noexcept { return CopyItems(out, items); }

}  // namespace nodrel
