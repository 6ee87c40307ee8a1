// The change items that forms and masters post: one place that fills an
// event item from what changed, so every poster agrees on the fields.
#pragma once

#include "idl/Host.h"

#include <span>
#include <string_view>

namespace kvhost {

struct ChangeItem {
    int kind = 0;
    GUID form{};
    GUID master{};
    GUID property{};
    GUID object{};
    int code = 0;
    int param1 = 0;
    std::u16string_view name;      // the property's name on property items
    IUnknown* line = nullptr;      // the removed line of EK_LINE_REMOVED
    IUnknown* details = nullptr;   // what a property item's reader may ask about the change
    std::span<const GUID> payload; // the holder or position line IDs, 16 bytes each (copied into the item)
};

// Posts through the process's dispatcher; a failure only means nobody hears it.
HRESULT PostChange(const ChangeItem& change) noexcept;

}  // namespace kvhost
