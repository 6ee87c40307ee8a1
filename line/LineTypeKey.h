// CLineTypeKey: a line's type as the line tells it: the type's ID, flags and
// name. Every line of a type tells the same, so each such triple is kept once
// per process and the lines point at it; past kMostShared distinct triples
// (only a strange file gets there) a key holds a record of its own, so
// nothing grows without end.
#pragma once

#include <kvcom/guid.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel {

class CLineTypeKey {
public:
    static constexpr size_t kMostShared = 1 << 12;

    CLineTypeKey() noexcept = default;
    CLineTypeKey(const CLineTypeKey& other) = delete;
    CLineTypeKey(CLineTypeKey&& other) noexcept : m_p(other.m_p) { other.m_p = 0; }
    CLineTypeKey& operator=(const CLineTypeKey& other) = delete;
    CLineTypeKey& operator=(CLineTypeKey&& other) noexcept;
    ~CLineTypeKey() { Drop(); }

    // Throws std::bad_alloc.
    void Assign(const GUID& id, int flags, std::u16string_view name);

    struct SRecord {
        GUID id{};
        int flags = 0;
        std::u16string name;
        bool operator==(const SRecord&) const = default;
    };

    const GUID& Id() const noexcept { return Record().id; }
    int Flags() const noexcept { return Record().flags; }
    const std::u16string& Name() const noexcept { return Record().name; }

private:
    static constexpr uintptr_t kOwned = 1;  // the low bit: the record is this key's own
    const SRecord& Record() const noexcept
    {
        return m_p ? *reinterpret_cast<const SRecord*>(m_p & ~kOwned) : Empty();
    }
    static const SRecord& Empty() noexcept;
    void Drop() noexcept;
    uintptr_t m_p = 0;  // 0: no ID, no flags, no name; else an SRecord*, shared or (kOwned) own
};

}  // namespace ostrel
