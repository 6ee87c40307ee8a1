// CCellKey: what a line tells of one of its cells besides the value: its ID,
// name and flags. Every line of a type has the same cells, so each such
// triple is kept once per process and the cells point at it; past
// kMostShared distinct triples (only a strange file gets there) a key is held
// by its cell alone, so nothing grows without end.
#pragma once

#include "SharedRecord.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel {

class CCellKey {
public:
    static constexpr size_t kMostShared = 1 << 16;

    CCellKey() noexcept = default;
    CCellKey(const CCellKey& other);
    CCellKey(CCellKey&& other) noexcept = default;
    // Inline for a shared key (a pointer copied): a load copies a key for
    // each of millions of cells.
    CCellKey& operator=(const CCellKey& other)
    {
        if (!other.Shared())
            return CopyOwned(other);
        m_record.AssignShared(other.m_record.Get());
        return *this;
    }
    CCellKey& operator=(CCellKey&& other) noexcept = default;

    // Throws std::bad_alloc.
    void Assign(int id, std::u16string_view name, int flags);

    struct SRecord {
        int id = 0;
        int flags = 0;
        std::u16string name;
        bool operator==(const SRecord&) const = default;
    };
    struct SHash {
        size_t operator()(const SRecord& r) const noexcept;
    };

    // Inline: every lookup of a cell by ID reads the IDs of the cells it passes.
    int Id() const noexcept { return m_record.Get() ? m_record.Get()->id : 0; }
    int Flags() const noexcept { return m_record.Get() ? m_record.Get()->flags : 0; }
    const std::u16string& Name() const noexcept;

    // A shared key is known by its record: two shared keys are equal when
    // their identities are. A key that holds its own record is not shared.
    bool Shared() const noexcept { return !m_record.Owned(); }
    uintptr_t Identity() const noexcept { return m_record.Identity(); }

private:
    // A copy of a key that holds a record of its own; throws std::bad_alloc.
    CCellKey& CopyOwned(const CCellKey& other);
    // None: ID 0, no name, no flags.
    CSharedRecord<SRecord, SHash, kMostShared> m_record;
};

}  // namespace ostrel
