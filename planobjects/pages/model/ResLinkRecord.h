// The records the job resource links page works on: one resource as the page
// shows it (`SResLinkRecord`) with the jobs that use it, and one row of the
// project's free resources offered to the page (`SFreeResource`).
#pragma once

#include <kvcom/guid.h>
#include <kvcom/ptr.h>
#include <kvcom/types.h>

#include <vector>

namespace osgard::pages {

// The kind of a resource; each has its own list on the page.
enum ResLinkKind : int {
    RLK_MATERIAL = 0,   // line type "Материал"
    RLK_MACHINE = 1,    // "Машина"
    RLK_LABOUR = 2,     // "Затраты"
    RLK_USER_COST = 3,  // an additional expense, "Доп_затраты"
};

// One job that uses a resource: the dates of its sub-line and the job's
// index in the page's job list.
struct SResLinkOccurrence {
    SYSTEMTIME start{};
    SYSTEMTIME finish{};
    int jobIndex = 0;
    // The sub-line this occurrence stands for: known when it was loaded, set
    // when Apply inserted it; all zero before.
    GUID subLineId{};
};

struct SResLinkRecord {
    // start and finish take the current system time (UTC).
    SResLinkRecord() noexcept;

    int kind = RLK_MATERIAL;
    kv::Bstr code;
    kv::Bstr name;
    kv::Bstr unit;
    double rate = 0;
    double duration = 1.0;
    double price = 0;         // an additional expense: its amount ("Cost")
    bool active = true;       // false: removed or replaced on the page
    bool inDocument = false;  // stands for sub-lines that exist in the job lines
    bool fromFreeList = false;
    std::vector<SResLinkOccurrence> occurrences;
    int costCharging = 0;
    int usesProfile = 0;
    SYSTEMTIME start{};
    SYSTEMTIME finish{};
    // Machines and materials: "Amount"; labour: the job's "BrigadesQuantity";
    // an additional expense: "LinkVolume" (0 or 1).
    int amount = 1;
};

// One row of the free-resources window.
struct SFreeResource {
    kv::Bstr code;
    kv::Bstr name;
    kv::Bstr unit;
    double price = 0;
    BYTE selected = 0;  // 1 when the user selected the row
    int kind = RLK_MATERIAL;
};

// What a resource is known by.
struct ResourceKey {
    int kind = RLK_MATERIAL;
    BSTR code = nullptr;
    BSTR name = nullptr;
    BSTR unit = nullptr;
    double price = 0;
    double rate = 0;
};

// The matching rules. Texts compare exactly, numbers nearly; labour never
// matches anything, so every labour sub-line stays a record of its own.
bool IsSameResource(const SResLinkRecord& record, const ResourceKey& key) noexcept;
bool IsSameResourceAndRate(const SResLinkRecord& record, const ResourceKey& key) noexcept;
bool IsSameIdentity(const SResLinkRecord& a, const SResLinkRecord& b) noexcept;
bool IsSameRecord(const SResLinkRecord& a, const SResLinkRecord& b) noexcept;

}  // namespace osgard::pages
