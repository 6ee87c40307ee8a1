#include "Changes.h"

#include "EventService.h"

#include <kvcom/ptr.h>

#include <string>
#include <utility>

namespace kvhost {

HRESULT PostChange(const ChangeItem& c) noexcept
{
    kv::ComPtr<CEventItem> item;
    HRESULT hr = NewEventItem(item);
    if (FAILED(hr))
        return hr;
    item->SetKind(c.kind);
    item->SetFormID(c.form);
    item->SetMasterID(c.master);
    item->SetPropertyID(c.property);
    item->SetObjectID(c.object);
    item->SetCode(c.code);
    item->SetParam1(c.param1);
    if (!c.name.empty()) {
        try {
            std::u16string name(c.name);
            item->SetName(name.c_str());
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
    if (c.line)
        item->SetLineObject(c.line);
    if (c.details)
        item->SetChangeDetails(c.details);
    if (!c.payload.empty()) {
        hr = item->SetPayload(c.payload.data(), c.payload.size() * sizeof(GUID));
        if (FAILED(hr))
            return hr;
    }
    return PostItem(std::move(item));
}

}  // namespace kvhost
