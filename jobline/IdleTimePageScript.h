// The registry script of the idle-time page (its class table entry is in
// Module.cpp; the tests run the script on a registry of their own).
#pragma once

#include <kvcom/classscript.h>

namespace brask {

// The page's class key names the job line's ProgID, not its own; the job
// line's own key (HKCR\KVT.PlanJobLine) is not the page's to write or remove.
// So the script is put together from the pieces of the common form.
inline constexpr char kIdleTimePageScript[] =
    "HKCR {\n"
    KV_SCRIPT_PROGID_KEY("KVT.PlanJobLine.IdleTimePropPage", "{84B7A5E4-E8CF-4142-BA14-0AE4D770732D}",
                         "IdleTimePropPage")
    KV_SCRIPT_CLASS_KEY("{84B7A5E4-E8CF-4142-BA14-0AE4D770732D}", "IdleTimePropPage",
                        "   ProgID = s 'KVT.PlanJobLine'\n", "Apartment",
                        KV_SCRIPT_TYPELIB_KEY("{0F01C127-10CA-4ACF-81BD-24CE899C8DC9}"))
    "}\n";

}  // namespace brask
