#include "SharedTexts.h"
#include "ProcessKept.h"

#include <cstdint>
#include <cstring>
#include <algorithm>
#include <new>
#include <vector>

namespace ostrel {

namespace {

// The texts a thread shares, found by their units: open addressing in at
// least twice as many slots as texts, each slot a block (or null) beside its
// text's count and hash bits, so that a probe reads a block only when those
// match (the blocks lie all over the heap). The first ones read are kept: at
// most 4,096 of at most 64 units, some 0.7 MB with the slots.
class CSharedTexts {
public:
    static constexpr size_t kMostTexts = 4096;

    const char16_t* Find(std::u16string_view text) noexcept
    {
        const uint32_t n = uint32_t(text.size());
        const uint64_t h = HashOf(text);
        const uint32_t tag = uint32_t(h >> 32);
        size_t at = m_slots.empty() ? 0 : SlotOf(h);
        if (!m_slots.empty())
            for (;; at = (at + 1) & (m_slots.size() - 1)) {
                const SSlot& slot = m_slots[at];
                if (!slot.block)
                    break;
                if (slot.count == n && slot.tag == tag &&
                    std::memcmp(slot.block + 2, text.data(), size_t(n) * sizeof(char16_t)) == 0)
                    return slot.block;
            }
        if (m_count >= kMostTexts)
            return nullptr;
        if (2 * (m_count + 1) > m_slots.size()) {
            if (!Grow())
                return nullptr;
            at = SlotOf(h);
            while (m_slots[at].block)
                at = (at + 1) & (m_slots.size() - 1);
        }
        char16_t* block = NewBlock(size_t(n) + 3);
        if (!block)
            return nullptr;
        std::memcpy(block, &n, sizeof n);
        std::memcpy(block + 2, text.data(), size_t(n) * sizeof(char16_t));
        block[n + 2] = 0;
        m_slots[at] = {block, tag, n};
        ++m_count;
        return block;
    }

private:
    static constexpr size_t kFirstSlots = 256;
    // A run of blocks: 32 KB, some 500 texts of a plan's usual lengths.
    static constexpr size_t kRunUnits = 16 * 1024;
    static_assert(kRunUnits >= kSharedTextMostUnits + 4);
    struct SSlot {
        const char16_t* block = nullptr;
        uint32_t tag = 0;    // the high half of the text's hash
        uint32_t count = 0;  // the text's units
    };
    // The units hashed four at a time.
    static uint64_t HashOf(std::u16string_view text) noexcept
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
        return h;
    }
    size_t SlotOf(uint64_t h) const noexcept { return size_t(h) & (m_slots.size() - 1); }
    // Room for a block of `units` in the thread's runs of blocks, near the
    // last one (the probes compare every job's names and units with their
    // blocks). Blocks begin at four bytes (their counts).
    char16_t* NewBlock(size_t units) noexcept
    {
        return static_cast<char16_t*>(m_runs.Take(units * sizeof(char16_t), 4));
    }
    // Twice the slots (the first ones when there are none), the texts placed again.
    bool Grow() noexcept
    {
        std::vector<SSlot> old;
        try {
            old.assign(std::max(kFirstSlots, 2 * m_slots.size()), SSlot{});
        } catch (const std::bad_alloc&) {
            return false;
        }
        old.swap(m_slots);
        for (const SSlot& slot : old)
            if (slot.block) {
                size_t at = SlotOf(HashOf(std::u16string_view(slot.block + 2, slot.count)));
                while (m_slots[at].block)
                    at = (at + 1) & (m_slots.size() - 1);
                m_slots[at] = slot;
            }
        return true;
    }

    std::vector<SSlot> m_slots;
    size_t m_count = 0;
    CKeptRuns m_runs{kRunUnits * sizeof(char16_t)};
};

}  // namespace

const char16_t* SharedTextBlock(std::u16string_view text) noexcept
{
    if (text.size() < kSharedTextFewestUnits || text.size() > kSharedTextMostUnits)
        return nullptr;
    // Never destroyed: the holders that point to its texts may outlive the thread.
    thread_local CSharedTexts* texts = KeptForProcess(new (std::nothrow) CSharedTexts);
    return texts ? texts->Find(text) : nullptr;
}

}  // namespace ostrel
