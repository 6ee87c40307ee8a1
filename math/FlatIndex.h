// CFlatIndex: a hash index from a small key (a GUID, a link key, an edge) to
// a vertex or edge index, kept in one array of slots with linear probing.
// Filling it allocates only when the array doubles, so loading a graph of a
// hundred thousand jobs costs no allocation per job.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace math {

// Hash must give a well-mixed 64-bit value: the slot is taken from its top bits.
template <class Key, class Hash>
class CFlatIndex {
public:
    static constexpr int kNone = -1;

    // The value stored under key; kNone when the key is not there.
    int Find(const Key& key) const noexcept
    {
        if (m_count == 0)
            return kNone;
        for (size_t i = Home(key);; i = (i + 1) & m_mask) {
            const Slot& s = m_slots[i];
            if (s.value == kNone)
                return kNone;
            if (s.key == key)
                return s.value;
        }
    }

    // Stores value under key unless the key is already there (the first one
    // stays); true when it was stored. value must not be kNone.
    bool Insert(const Key& key, int value)
    {
        if (2 * (m_count + 1) > m_slots.size())
            Rehash(std::max<size_t>(16, 2 * m_slots.size()));
        size_t i = Home(key);
        for (; m_slots[i].value != kNone; i = (i + 1) & m_mask) {
            if (m_slots[i].key == key)
                return false;
        }
        m_slots[i] = Slot{key, value};
        ++m_count;
        return true;
    }

    // Removes the key; the entries after it in its probe run move back so
    // that no marker of a removed entry is left behind.
    bool Erase(const Key& key) noexcept
    {
        if (m_count == 0)
            return false;
        size_t i = Home(key);
        for (;; i = (i + 1) & m_mask) {
            if (m_slots[i].value == kNone)
                return false;
            if (m_slots[i].key == key)
                break;
        }
        for (size_t j = (i + 1) & m_mask; m_slots[j].value != kNone; j = (j + 1) & m_mask) {
            // An entry may fill the hole when its home lies cyclically outside (i, j].
            const size_t home = Home(m_slots[j].key);
            if (((j - home) & m_mask) >= ((j - i) & m_mask)) {
                m_slots[i] = m_slots[j];
                i = j;
            }
        }
        m_slots[i].value = kNone;
        --m_count;
        return true;
    }

    // Empties the index; the slots are kept for the next fill of the same size.
    void Clear() noexcept
    {
        if (m_count == 0)
            return;
        for (Slot& s : m_slots)
            s.value = kNone;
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
        Key key;
        int value = kNone;
    };

    size_t Home(const Key& key) const noexcept { return size_t(uint64_t(Hash{}(key)) >> m_shift); }

    void Rehash(size_t size)
    {
        std::vector<Slot> old(size);
        old.swap(m_slots);
        m_mask = size - 1;
        m_shift = 64;
        for (size_t s = size; s > 1; s /= 2)
            --m_shift;
        m_count = 0;
        for (const Slot& s : old) {
            if (s.value != kNone)
                Insert(s.key, s.value);
        }
    }

    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    int m_shift = 64;
    size_t m_count = 0;
};

}  // namespace math
