// CLineGuidIndex: the lines of a tree by GUID, as its top line keeps them.
#pragma once

#include "common/GuidHash.h"

#include <kvcom/guid.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

struct ILine;

namespace ostrel {

// Open addressing with linear probing in a power-of-two array, at most three
// quarters full, as common::FlatMap, but a slot is the GUID and the line
// alone (24 bytes, not 32): a slot without a line is free, so no flag
// stands beside them. A tree of a plan has tens of thousands of lines.
//
// A pointer to a line's slot stays valid until the next insert or erase. An
// insert that must grow the array may throw std::bad_alloc, and leaves the
// index as it was when it does.
class CLineGuidIndex {
public:
    size_t Size() const noexcept { return m_nSize; }

    // The slot of the line of `id`, null when there is none.
    ILine** Find(const GUID& id) noexcept
    {
        const size_t i = IndexOf(id);
        return i == kNone ? nullptr : &m_pSlots[i].line;
    }

    // The slot of `id`, given `line` (never null) when the ID is new; the
    // bool says whether it was.
    std::pair<ILine**, bool> TryEmplace(const GUID& id, ILine* line)
    {
        if (ILine** found = Find(id))
            return {found, false};
        if ((m_nSize + 1) * 4 > m_nCapacity * 3)
            Rehash(m_nCapacity ? m_nCapacity * 2 : 16);
        size_t i = Home(id);
        while (m_pSlots[i].line)
            i = (i + 1) & m_nMask;
        m_pSlots[i] = {id, line};
        ++m_nSize;
        return {&m_pSlots[i].line, true};
    }

    // Whether the ID was there.
    bool Erase(const GUID& id) noexcept
    {
        size_t i = IndexOf(id);
        if (i == kNone)
            return false;
        // Moves back each following entry of the run whose home does not lie
        // between the gap and itself (cyclically).
        for (size_t j = (i + 1) & m_nMask; m_pSlots[j].line; j = (j + 1) & m_nMask) {
            const size_t home = Home(m_pSlots[j].id);
            const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
            if (stays)
                continue;
            m_pSlots[i] = m_pSlots[j];
            i = j;
        }
        m_pSlots[i] = SSlot{};
        --m_nSize;
        return true;
    }

    // Room for `count` entries without growing.
    void Reserve(size_t count)
    {
        size_t capacity = 8;
        while (count * 4 > capacity * 3)
            capacity *= 2;
        if (capacity > m_nCapacity)
            Rehash(capacity);
    }

private:
    struct SSlot {
        GUID id{};
        ILine* line = nullptr;
    };

    static constexpr size_t kNone = ~size_t(0);

    size_t IndexOf(const GUID& id) const noexcept
    {
        if (m_nSize == 0)
            return kNone;
        for (size_t i = Home(id);; i = (i + 1) & m_nMask) {
            const SSlot& s = m_pSlots[i];
            if (!s.line)
                return kNone;
            if (s.id == id)
                return i;
        }
    }

    size_t Home(const GUID& id) const noexcept
    {
        // The high bits of a multiplicative mix: hashes that differ only in
        // their upper bits still spread over a small array.
        uint64_t h = uint64_t(common::GuidHash{}(id));
        h = (h ^ (h >> 32)) * 0x9E3779B97F4A7C15ull;
        return size_t(h >> 32) & m_nMask;
    }

    void Rehash(size_t capacity)
    {
        std::unique_ptr<SSlot[]> slots(new SSlot[capacity]);
        std::swap(slots, m_pSlots);
        const size_t old = m_nCapacity;
        m_nCapacity = capacity;
        m_nMask = capacity - 1;
        for (size_t k = 0; k < old; ++k) {
            if (!slots[k].line)
                continue;
            size_t i = Home(slots[k].id);
            while (m_pSlots[i].line)
                i = (i + 1) & m_nMask;
            m_pSlots[i] = slots[k];
        }
    }

    std::unique_ptr<SSlot[]> m_pSlots;
    size_t m_nCapacity = 0;
    size_t m_nMask = 0;
    size_t m_nSize = 0;
};

}  // namespace ostrel
