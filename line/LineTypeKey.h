// CLineTypeKey: a line's type as the line tells it: the type's ID, flags and
// name. Every line of a type tells the same, so each such triple is kept once
// per process and the lines point at it; past kMostShared distinct triples
// (only a strange file gets there) a key holds a record of its own, so
// nothing grows without end.
#pragma once

#include "SharedRecord.h"

#include <kvcom/guid.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel {

class CLineTypeKey {
public:
    static constexpr size_t kMostShared = 1 << 12;

    // Throws std::bad_alloc.
    void Assign(const GUID& id, int flags, std::u16string_view name);
    // The same type as `other`: its shared record, or a record of its own
    // made anew. Throws std::bad_alloc.
    void CopyFrom(const CLineTypeKey& other) { m_record.CopyFrom(other.m_record); }

    struct SRecord {
        GUID id{};
        int flags = 0;
        std::u16string name;
        bool operator==(const SRecord&) const = default;
    };
    struct SHash {
        size_t operator()(const SRecord& r) const noexcept;
    };

    const GUID& Id() const noexcept { return Record().id; }
    int Flags() const noexcept { return Record().flags; }
    const std::u16string& Name() const noexcept { return Record().name; }

private:
    const SRecord& Record() const noexcept { return m_record.Get() ? *m_record.Get() : Empty(); }
    static const SRecord& Empty() noexcept;
    // None: no ID, no flags, no name.
    CSharedRecord<SRecord, SHash, kMostShared> m_record;
};

}  // namespace ostrel
