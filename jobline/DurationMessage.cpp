// The user's message about a duration above its limit, posted as a message
// item through the host's event service.
#include "DurationText.h"

#include "idl/Host.h"

#include <kvcom/module.h>
#include <kvcom/ptr.h>
#include <kvcom/text.h>

#include <cstring>

namespace brask {

namespace {

DurationMessageSink& Sink()
{
    static DurationMessageSink sink;
    return sink;
}

}  // namespace

void SetDurationMessageSink(DurationMessageSink sink) { Sink() = std::move(sink); }

void PostDurationMessage(const char16_t* message) noexcept
{
    try {
        if (Sink()) {
            Sink()(message);
            return;
        }
    } catch (...) {
        return;
    }
    // Without the event service (or an item) the message is simply not shown.
    kv::ComPtr<IEventService> service;
    if (FAILED(CoCreateInstance(CLSID_EventService, nullptr, CLSCTX_ALL, IID_IEventService, service.PutVoid())) ||
        !service)
        return;
    kv::ComPtr<IEventItem> item;
    if (FAILED(service->CreateItem(&item)) || !item)
        return;
    item->SetKind(EK_MESSAGE);
    item->SetCode(EC_MESSAGE_TEXT);
    const size_t units = kv::StrLen(message) + 1;
    auto* text = static_cast<char16_t*>(CoTaskMemAlloc(units * sizeof(char16_t)));
    if (!text)
        return;
    std::memcpy(text, message, units * sizeof(char16_t));
    // The text belongs to the item from here on.
    item->SetText(text);
    service->PostNotice(item);
}

}  // namespace brask
