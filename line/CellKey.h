// CCellKey: what a line tells of one of its cells besides the value: its ID,
// name and flags. Every line of a type has the same cells, so each such
// triple is kept once per process and the cells point at it; past
// kMostShared distinct triples (only a strange file gets there) a key is held
// by its cell alone, so nothing grows without end.
#pragma once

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
    CCellKey(CCellKey&& other) noexcept : m_p(other.m_p) { other.m_p = 0; }
    CCellKey& operator=(const CCellKey& other);
    CCellKey& operator=(CCellKey&& other) noexcept;
    ~CCellKey() { Drop(); }

    // Throws std::bad_alloc.
    void Assign(int id, std::u16string_view name, int flags);

    struct SRecord {
        int id = 0;
        int flags = 0;
        std::u16string name;
        bool operator==(const SRecord&) const = default;
    };

    // Inline: every lookup of a cell by ID reads the IDs of the cells it passes.
    int Id() const noexcept { return m_p ? reinterpret_cast<const SRecord*>(m_p & ~kOwned)->id : 0; }
    int Flags() const noexcept { return m_p ? reinterpret_cast<const SRecord*>(m_p & ~kOwned)->flags : 0; }
    const std::u16string& Name() const noexcept;

    // A shared key is known by its record: two shared keys are equal when
    // their identities are. A key that holds its own record is not shared.
    bool Shared() const noexcept { return !(m_p & kOwned); }
    uintptr_t Identity() const noexcept { return m_p; }

private:
    static constexpr uintptr_t kOwned = 1;  // the low bit: the record is this key's own
    const SRecord& Record() const noexcept;
    void Drop() noexcept;
    uintptr_t m_p = 0;  // 0: ID 0, no name, no flags; else an SRecord*, shared or (kOwned) own
};

}  // namespace ostrel
