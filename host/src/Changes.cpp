/*
 * Turns a ChangeItem into an event and posts it, choosing between two ways. A change with only IDs
 * and codes takes the short way through PostPlainItem, while one with a name, a line, details or a
 * payload gets an event item filled field by field.
 */
#include "Changes.h"

#include "EventService.h"

#include <kvcom/ptr.h>

#include <string>
#include <utility>

namespace kvhost {

HRESULT PostChange(const ChangeItem& c) noexcept
{
    // A cell's or a line's change carries no more than its IDs and codes.
    if (c.name.empty() && !c.line && !c.details && c.payload.empty())
        return PostPlainItem(c.kind, c.code, c.param1, c.form, c.master, c.property, c.object);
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
            // A string_view need not end in a null, and SetName is given a bare pointer.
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
        // The size goes in bytes: three line IDs make 48.
        hr = item->SetPayload(c.payload.data(), c.payload.size() * sizeof(GUID));
        if (FAILED(hr))
            return hr;
    }
    return PostItem(std::move(item));
}

}  // namespace kvhost
