// CCellLayout: a line's cell keys (ID, name and flags) by position, and
// where each cell ID stands among them. Every line of a type has the same
// cells in the same order, so a layout is kept once per process for all lines
// whose cells have the same keys, and a line's cells hold only their values:
// a lookup by ID reads one entry of a small shared table.
#pragma once

#include "CellKey.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ostrel {

class CCellLayoutRef;

class CCellLayout {
public:
    // Past this many layouts (only strange files get there) a line keeps one of its own.
    static constexpr size_t kMostShared = 1 << 12;

    // The layout of these keys in this order: the shared one when it can be
    // kept, else one of the caller's own; empty for no keys. Throws std::bad_alloc.
    static CCellLayoutRef Of(std::span<const CCellKey> keys);

    size_t Count() const noexcept { return m_Keys.size(); }
    const CCellKey& Key(size_t position) const noexcept { return m_Keys[position]; }
    std::span<const CCellKey> Keys() const noexcept { return m_Keys; }

    // The position of the first cell with this ID, or -1.
    int Find(int id) const noexcept
    {
        if (!m_bTable)
            return Search(id);
        const uint64_t at = uint64_t(int64_t(id) - m_First);
        return at < m_Positions.size() ? m_Positions[size_t(at)] : -1;
    }

private:
    friend class CCellLayoutRef;
    // Throws std::bad_alloc.
    explicit CCellLayout(std::span<const CCellKey> keys);
    // The lookup of IDs too far apart for a table.
    int Search(int id) const noexcept;

    std::vector<CCellKey> m_Keys;
    int64_t m_First = 0;
    // By ID - m_First: the first position with that ID, or -1; empty unless m_bTable.
    std::vector<int> m_Positions;
    bool m_bTable = false;
};

// A line's hold on its layout: a shared one (never freed) or its own.
class CCellLayoutRef {
public:
    CCellLayoutRef() noexcept = default;
    CCellLayoutRef(const CCellLayoutRef& other);  // throws std::bad_alloc
    CCellLayoutRef(CCellLayoutRef&& other) noexcept : m_p(other.m_p) { other.m_p = 0; }
    CCellLayoutRef& operator=(const CCellLayoutRef& other);
    CCellLayoutRef& operator=(CCellLayoutRef&& other) noexcept;
    ~CCellLayoutRef() { Drop(); }

    const CCellLayout* Get() const noexcept { return reinterpret_cast<const CCellLayout*>(m_p & ~kOwned); }
    const CCellLayout* operator->() const noexcept { return Get(); }
    explicit operator bool() const noexcept { return m_p != 0; }
    size_t Count() const noexcept { return m_p ? Get()->Count() : 0; }
    // The shared layout held; null for one of this hold's own, or none.
    const CCellLayout* Shared() const noexcept { return m_p & kOwned ? nullptr : Get(); }
    // A hold on a shared layout (one that Shared() answered).
    static CCellLayoutRef OfShared(const CCellLayout* layout) noexcept
    {
        CCellLayoutRef ref;
        ref.m_p = reinterpret_cast<uintptr_t>(layout);
        return ref;
    }

private:
    friend class CCellLayout;
    static constexpr uintptr_t kOwned = 1;  // the low bit: the layout is this hold's own
    void Drop() noexcept;
    uintptr_t m_p = 0;
};

}  // namespace ostrel
