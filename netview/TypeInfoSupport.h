// What the network view's type-info objects and their manager share: making
// an info object on a record, field getters and setters by the common rule,
// texts, and the counted arrays they hand out.
#pragma once

#include "kit/TypeManagerBase.h"
#include "types/NetViewTypes.h"

#include <kvcom/object.h>
#include <kvcom/variant.h>

#include <vector>

namespace nodrel {

// A new object on record, holding a reference on owner, answered through
// `out` by QueryInterface. Out is set to null first; a null record is
// E_INVALIDARG (no such type), an object that cannot be made E_OUTOFMEMORY.
template <class Info, class Interface, class Record>
HRESULT NewInfo(std::shared_ptr<Record> record, IUnknown* owner, Interface** out) noexcept
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    if (!record)
        return E_INVALIDARG;
    Info* info = nullptr;
    HRESULT hr = kv::CreateObject(&info, std::move(record), owner);
    if (FAILED(hr))
        return hr;
    hr = info->QueryInterface(Interface::iid, reinterpret_cast<void**>(out));
    info->Release();
    return hr;
}

// A getter: the field into out; E_INVALIDARG for a null out.
template <class Field, class Out>
HRESULT GetField(const Field& field, Out* out) noexcept
{
    if (!out)
        return E_INVALIDARG;
    *out = Out(field);
    return S_OK;
}

// A setter of a GUID or an integer: stored without a check.
template <class Field, class In>
HRESULT SetField(Field& field, In value) noexcept
{
    field = Field(value);
    return S_OK;
}

// A new copy of text, or null for a null field.
HRESULT GetText(const NetText& text, BSTR* out) noexcept;
// A null text is refused; an empty one is stored as an empty, non-null text.
HRESULT SetText(NetText& field, BSTR text) noexcept;

// The counted arrays: a new task-memory array of the items (null when
// none). The incoming array is an out parameter and is not freed.
HRESULT CopyCounted(CAUUID* out, const std::vector<GUID>& items) noexcept;
HRESULT CopyCounted(CAL* out, const std::vector<int32_t>& items) noexcept;
// One page in a new one-element array.
using tavrin::kit::OnePage;

}  // namespace nodrel
