#include "SharedTexts.h"

#include <cstdint>
#include <cstring>
#include <algorithm>
#include <new>
#include <vector>

namespace ostrel {

namespace {

// The texts a thread shares, found by their units: open addressing in at
// least twice as many slots as texts, each slot a block or null. The first
// ones read are kept: at most 4,096 of at most 64 units, some 0.6 MB with the
// slots.
class CSharedTexts {
public:
    static constexpr size_t kMostTexts = 4096;

    const char16_t* Find(std::u16string_view text) noexcept
    {
        const uint32_t n = uint32_t(text.size());
        size_t at = m_slots.empty() ? 0 : SlotOf(text);
        if (!m_slots.empty())
            for (;; at = (at + 1) & (m_slots.size() - 1)) {
                const char16_t* block = m_slots[at];
                if (!block)
                    break;
                if (CountOf(block) == n && std::memcmp(block + 2, text.data(), size_t(n) * sizeof(char16_t)) == 0)
                    return block;
            }
        if (m_count >= kMostTexts)
            return nullptr;
        if (2 * (m_count + 1) > m_slots.size()) {
            if (!Grow())
                return nullptr;
            at = SlotOf(text);
            while (m_slots[at])
                at = (at + 1) & (m_slots.size() - 1);
        }
        char16_t* block = new (std::nothrow) char16_t[size_t(n) + 3];
        if (!block)
            return nullptr;
        std::memcpy(block, &n, sizeof n);
        std::memcpy(block + 2, text.data(), size_t(n) * sizeof(char16_t));
        block[n + 2] = 0;
        m_slots[at] = block;
        ++m_count;
        return block;
    }

private:
    static constexpr size_t kFirstSlots = 256;
    static uint32_t CountOf(const char16_t* block) noexcept
    {
        uint32_t count = 0;
        std::memcpy(&count, block, sizeof count);
        return count;
    }
    // The units hashed four at a time.
    size_t SlotOf(std::u16string_view text) const noexcept
    {
        constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
        const auto* p = reinterpret_cast<const uint8_t*>(text.data());
        size_t bytes = text.size() * sizeof(char16_t);
        uint64_t h = text.size() * kMultiplier;
        for (; bytes >= 8; p += 8, bytes -= 8) {
            uint64_t w;
            std::memcpy(&w, p, sizeof w);
            h = (h ^ w) * kMultiplier;
            h ^= h >> 32;
        }
        if (bytes) {
            uint64_t w = 0;
            std::memcpy(&w, p, bytes);
            h = (h ^ w) * kMultiplier;
            h ^= h >> 32;
        }
        return size_t(h) & (m_slots.size() - 1);
    }
    // Twice the slots (the first ones when there are none), the texts placed again.
    bool Grow() noexcept
    {
        std::vector<const char16_t*> old;
        try {
            old.assign(std::max(kFirstSlots, 2 * m_slots.size()), nullptr);
        } catch (const std::bad_alloc&) {
            return false;
        }
        old.swap(m_slots);
        for (const char16_t* block : old)
            if (block) {
                size_t at = SlotOf(std::u16string_view(block + 2, CountOf(block)));
                while (m_slots[at])
                    at = (at + 1) & (m_slots.size() - 1);
                m_slots[at] = block;
            }
        return true;
    }

    std::vector<const char16_t*> m_slots;
    size_t m_count = 0;
};

}  // namespace

const char16_t* SharedTextBlock(std::u16string_view text) noexcept
{
    if (text.size() < kSharedTextFewestUnits || text.size() > kSharedTextMostUnits)
        return nullptr;
    // Never destroyed: the holders that point to its texts may outlive the thread.
    thread_local CSharedTexts* texts = new (std::nothrow) CSharedTexts;
    return texts ? texts->Find(text) : nullptr;
}

}  // namespace ostrel
