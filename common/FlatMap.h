// FlatMap: a hash map whose keys and values lie side by side in one array,
// for the tables looked up once or more per line of a plan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace common {

// Open addressing with linear probing in a power-of-two array, at most three
// quarters full; an erase moves the entries after it back into the gap, so
// no tombstones build up. A lookup reads one slot, and the slots after it
// only on a collision: in a table larger than the caches that is one miss,
// where a node-based map takes one for its bucket and one or two for its
// nodes.
//
// A pointer to a value stays valid until the next insert or erase (either may
// move entries). Key and Value must be default-constructible and movable;
// an insert that must grow the array may throw std::bad_alloc, and leaves the
// map as it was when it does.
template <class Key, class Value, class Hash, class Equal = std::equal_to<Key>>
class FlatMap {
public:
    size_t Size() const noexcept { return m_nSize; }
    bool Empty() const noexcept { return m_nSize == 0; }

    Value* Find(const Key& key) noexcept
    {
        if (m_nSize == 0)
            return nullptr;
        for (size_t i = Home(key);; i = (i + 1) & m_nMask) {
            Slot& s = m_Slots[i];
            if (!s.used)
                return nullptr;
            if (Equal{}(s.key, key))
                return std::addressof(s.value);
        }
    }
    const Value* Find(const Key& key) const noexcept { return const_cast<FlatMap*>(this)->Find(key); }

    // Asks the memory for the slot a lookup of `key` reads first, for a loop
    // that knows its next keys: the lookup a few keys later finds it cached.
    void Prefetch(const Key& key) const noexcept
    {
        if (!m_Slots.empty())
            __builtin_prefetch(&m_Slots[Home(key)]);
    }

    // The value of `key`, made from `args` when the key is new; the bool
    // says whether it was.
    template <class... Args>
    std::pair<Value*, bool> TryEmplace(const Key& key, Args&&... args)
    {
        if (Value* found = Find(key))
            return {found, false};
        if ((m_nSize + 1) * 4 > m_Slots.size() * 3)
            Grow();
        size_t i = Home(key);
        while (m_Slots[i].used)
            i = (i + 1) & m_nMask;
        Slot& s = m_Slots[i];
        s.value = Value(std::forward<Args>(args)...);
        s.key = key;
        s.used = true;
        ++m_nSize;
        return {std::addressof(s.value), true};
    }

    bool Erase(const Key& key) noexcept
    {
        if (m_nSize == 0)
            return false;
        for (size_t i = Home(key);; i = (i + 1) & m_nMask) {
            if (!m_Slots[i].used)
                return false;
            if (Equal{}(m_Slots[i].key, key)) {
                EraseAt(i);
                return true;
            }
        }
    }

    // Erases every entry for which pred(key, value) is true.
    template <class Pred>
    void EraseIf(Pred pred) noexcept
    {
        if (m_nSize == 0)
            return;
        // Start after an empty slot, so that no entry moved back by an erase
        // wraps around to a slot already passed.
        size_t start = 0;
        while (m_Slots[start].used)
            ++start;
        for (size_t n = 0, i = start; n < m_Slots.size(); ++n, i = (i + 1) & m_nMask) {
            while (m_Slots[i].used && pred(std::as_const(m_Slots[i].key), m_Slots[i].value))
                EraseAt(i);
        }
    }

    template <class F>
    void ForEach(F f)
    {
        for (Slot& s : m_Slots)
            if (s.used)
                f(std::as_const(s.key), s.value);
    }

    // Keeps the array when it is well used, as a map cleared is usually
    // filled again as far; lets it go when it is mostly empty, so that a map
    // cleared again and again after a few inserts does not pay for the size
    // it once had (the array is walked once per clear either way, which its
    // inserts pay for).
    void Clear() noexcept
    {
        if (m_nSize == 0)
            return;
        if (m_nSize * 8 < m_Slots.size()) {
            std::vector<Slot>().swap(m_Slots);
            m_nMask = 0;
        } else {
            for (Slot& s : m_Slots)
                if (s.used)
                    s = Slot{};
        }
        m_nSize = 0;
    }

    // Room for `count` entries without growing.
    void Reserve(size_t count)
    {
        size_t capacity = 8;
        while (count * 4 > capacity * 3)
            capacity *= 2;
        if (capacity > m_Slots.size())
            Rehash(capacity);
    }

private:
    struct Slot {
        Key key{};
        Value value{};
        bool used = false;
    };

    size_t Home(const Key& key) const noexcept
    {
        // The high bits of a multiplicative mix: hashes that differ only in
        // their upper bits still spread over a small array.
        uint64_t h = uint64_t(Hash{}(key));
        h = (h ^ (h >> 32)) * 0x9E3779B97F4A7C15ull;
        return size_t(h >> 32) & m_nMask;
    }

    void EraseAt(size_t i) noexcept
    {
        // Moves back each following entry of the run whose home does not lie
        // between the gap and itself (cyclically).
        for (size_t j = (i + 1) & m_nMask; m_Slots[j].used; j = (j + 1) & m_nMask) {
            const size_t home = Home(m_Slots[j].key);
            const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
            if (stays)
                continue;
            m_Slots[i].key = std::move(m_Slots[j].key);
            m_Slots[i].value = std::move(m_Slots[j].value);
            i = j;
        }
        m_Slots[i].key = Key{};
        m_Slots[i].value = Value{};
        m_Slots[i].used = false;
        --m_nSize;
    }

    void Grow() { Rehash(m_Slots.empty() ? 16 : m_Slots.size() * 2); }

    void Rehash(size_t capacity)
    {
        std::vector<Slot> slots(capacity);
        const size_t mask = capacity - 1;
        std::swap(slots, m_Slots);
        m_nMask = mask;
        for (Slot& s : slots) {
            if (!s.used)
                continue;
            size_t i = Home(s.key);
            while (m_Slots[i].used)
                i = (i + 1) & m_nMask;
            m_Slots[i].key = std::move(s.key);
            m_Slots[i].value = std::move(s.value);
            m_Slots[i].used = true;
        }
    }

    std::vector<Slot> m_Slots;
    size_t m_nMask = 0;
    size_t m_nSize = 0;
};

}  // namespace common
