// What the type-info objects share: making one on a record, the counted ID
// lists and page lists they hand out, and their texts.
#pragma once

#include "TypeRecords.h"

#include "kit/TypeManagerBase.h"

#include <kvcom/object.h>
#include <kvcom/variant.h>

#include <vector>

namespace tavrin::types {

// A new object on record, holding a reference on owner, answered through
// `out` by QueryInterface: that call's result, or E_OUTOFMEMORY.
template <class Info, class Interface, class Record>
HRESULT NewInfo(std::shared_ptr<Record> record, IUnknown* owner, Interface** out) noexcept
{
    Info* info = nullptr;
    HRESULT hr = kv::CreateObject(&info, std::move(record), owner);
    if (FAILED(hr))
        return hr;
    hr = info->QueryInterface(Interface::iid, reinterpret_cast<void**>(out));
    info->Release();
    return hr;
}

// The list rule of the counted ID arrays: the old array is freed when the
// count is not 0; the items go to a new task-memory array (null when none).
HRESULT CopyCounted(CAUUID* out, const std::vector<GUID>& items) noexcept;
HRESULT CopyCounted(CAL* out, const std::vector<int32_t>& items) noexcept;
// One page in a new one-element array, after freeing the old one (the
// table's list rule; the kit's OnePage leaves it).
inline HRESULT OnePage(CAUUID* pages, const GUID& page) noexcept
{
    if (pages)
        CoTaskMemFree(pages->pElems);
    return kit::OnePage(pages, page);
}
// A new BSTR holding text (an empty BSTR for an empty text).
HRESULT CopyText(std::u16string_view text, BSTR* out) noexcept;
std::u16string_view TextOf(BSTR text) noexcept;

// The IDs of a list's items, in list order.
template <class List, class Id>
std::vector<Id> IdsOf(const List& list, Id(get)(const typename List::value_type&))
{
    std::vector<Id> ids;
    for (const auto& item : list)
        ids.push_back(get(item));
    return ids;
}

}  // namespace tavrin::types
