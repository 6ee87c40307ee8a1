// The view-settings notices a view posts, as a sink of the plan's event
// service hears them (other kinds are not kept).
#pragma once

#include "idl/Host.h"

#include <kvcom/object.h>
#include <kvcom/ptr.h>

#include <vector>

namespace nodrel::view::test {

class CNoticeSink : public kv::ComImpl<CNoticeSink, IEventSink> {
public:
    HRESULT OnEvents(IChangeContext* events) noexcept override
    {
        kv::ComPtr<IEventItem> item;
        while (events->Next(item.ReleaseAndGetAddressOf()) == S_OK && item) {
            int kind = 0;
            item->GetKind(&kind);
            GUID object{}, form{};
            item->GetObjectID(&object);
            item->GetFormID(&form);
            if (kind != EK_VIEW_SETTINGS_CHANGED)
                continue;
            kinds.push_back(kind);
            objects.push_back(object);
            forms.push_back(form);
        }
        return S_OK;
    }
    std::vector<int> kinds;
    std::vector<GUID> objects, forms;

protected:
    ~CNoticeSink() override = default;
};

}  // namespace nodrel::view::test
