// CFlatIndex: a hash index to vertex, edge or key numbers, kept in one array
// of 8-byte slots (a 32-bit hash tag and the number) with linear probing. The
// keys stay where their owner keeps them: a lookup asks the owner whether the
// key of a number is the one sought, and only when the tags agree. Filling it
// allocates only when the array doubles, and a hundred thousand jobs fit in
// two megabytes of slots, so loading a large plan misses the cache rarely.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace math {

class CFlatIndex {
public:
    static constexpr int kNone = -1;

    // The number stored for the key; kNone when there is none. `hash` is the
    // key's well-mixed 64-bit hash and `same(number)` says whether the key of
    // a stored number is the one sought.
    template <class Same>
    int Find(uint64_t hash, Same&& same) const
    {
        if (m_count == 0)
            return kNone;
        const uint32_t tag = Tag(hash);
        for (size_t i = Home(tag);; i = (i + 1) & m_mask) {
            const Slot& s = m_slots[i];
            if (s.number == kNone)
                return kNone;
            if (s.tag == tag && same(s.number))
                return s.number;
        }
    }

    // Stores number for the key unless the key is there already (the first
    // one stays); kNone when stored, else the number found.
    template <class Same>
    int Insert(uint64_t hash, int number, Same&& same)
    {
        if (2 * (m_count + 1) > m_slots.size())
            Rehash(m_slots.empty() ? 16 : 2 * m_slots.size());
        const uint32_t tag = Tag(hash);
        size_t i = Home(tag);
        for (; m_slots[i].number != kNone; i = (i + 1) & m_mask) {
            if (m_slots[i].tag == tag && same(m_slots[i].number))
                return m_slots[i].number;
        }
        m_slots[i] = Slot{tag, number};
        ++m_count;
        return kNone;
    }

    // Removes the key; the entries after it in its probe run move back, so
    // that no marker of a removed entry is left behind. False when absent.
    template <class Same>
    bool Erase(uint64_t hash, Same&& same)
    {
        if (m_count == 0)
            return false;
        const uint32_t tag = Tag(hash);
        size_t i = Home(tag);
        for (;; i = (i + 1) & m_mask) {
            if (m_slots[i].number == kNone)
                return false;
            if (m_slots[i].tag == tag && same(m_slots[i].number))
                break;
        }
        for (size_t j = (i + 1) & m_mask; m_slots[j].number != kNone; j = (j + 1) & m_mask) {
            // An entry may fill the hole when its home lies cyclically outside (i, j].
            const size_t home = Home(m_slots[j].tag);
            if (((j - home) & m_mask) >= ((j - i) & m_mask)) {
                m_slots[i] = m_slots[j];
                i = j;
            }
        }
        m_slots[i].number = kNone;
        --m_count;
        return true;
    }

    // Empties the index; the slots are kept for the next fill of the same size.
    void Clear() noexcept
    {
        if (m_count == 0)
            return;
        for (Slot& s : m_slots)
            s.number = kNone;
        m_count = 0;
    }

    // Room for count entries without growing.
    void Reserve(size_t count)
    {
        size_t size = 16;
        while (size < 2 * count)
            size *= 2;
        if (size > m_slots.size())
            Rehash(size);
    }

    size_t Size() const noexcept { return m_count; }

private:
    struct Slot {
        uint32_t tag = 0;
        int number = kNone;
    };

    static uint32_t Tag(uint64_t hash) noexcept { return uint32_t(hash >> 32); }
    // The slot is taken from the tag's top bits, so that moving and rehashing
    // need no key.
    size_t Home(uint32_t tag) const noexcept { return size_t(tag >> m_shift); }

    void Rehash(size_t size)
    {
        std::vector<Slot> old(size);
        old.swap(m_slots);
        m_mask = size - 1;
        m_shift = 32;
        for (size_t s = size; s > 1; s /= 2)
            --m_shift;
        for (const Slot& s : old) {
            if (s.number == kNone)
                continue;
            size_t i = Home(s.tag);
            while (m_slots[i].number != kNone)
                i = (i + 1) & m_mask;
            m_slots[i] = s;
        }
    }

    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    int m_shift = 32;
    size_t m_count = 0;
};

}  // namespace math
