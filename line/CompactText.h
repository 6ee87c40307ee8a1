// CCompactText: a text of a line's member in 16 bytes. A text of up to seven
// units lies in the object itself; a longer one in a block of its own. The
// units are always followed by a zero unit, as a string's c_str() would be.
// A job line holds some thirty texts, most of them empty or short: this is
// half the size of a std::u16string for each. A text read from a stream may
// point to a block its thread shares (assign_shared), which no text owns.
#pragma once

#include "SharedTexts.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace ostrel {

class CCompactText {
public:
    CCompactText() noexcept { SetInline(0); }
    CCompactText(std::u16string_view s) { Init(s); }  // throws std::bad_alloc
    CCompactText(const char16_t* s) { Init(s ? std::u16string_view(s) : std::u16string_view()); }
    CCompactText(const CCompactText& o)
    {
        if (o.IsShared())
            std::memcpy(&m_u, &o.m_u, sizeof m_u);
        else
            Init(o.view());
    }
    CCompactText(CCompactText&& o) noexcept
    {
        std::memcpy(&m_u, &o.m_u, sizeof m_u);
        o.SetInline(0);
    }
    ~CCompactText() { Free(); }

    CCompactText& operator=(const CCompactText& o)
    {
        if (this != &o) {
            if (o.IsShared()) {
                Free();
                std::memcpy(&m_u, &o.m_u, sizeof m_u);
            } else {
                assign(o.view());
            }
        }
        return *this;
    }
    CCompactText& operator=(CCompactText&& o) noexcept
    {
        if (this != &o) {
            Free();
            std::memcpy(&m_u, &o.m_u, sizeof m_u);
            o.SetInline(0);
        }
        return *this;
    }
    CCompactText& operator=(std::u16string_view s)
    {
        assign(s);
        return *this;
    }
    CCompactText& operator=(const char16_t* s)
    {
        assign(s ? std::u16string_view(s) : std::u16string_view());
        return *this;
    }

    // Throws std::bad_alloc and leaves the text as it was then.
    void assign(std::u16string_view s)
    {
        if (s.size() <= kInlineUnits) {
            // The units may lie in this text itself: copied out first.
            char16_t units[kInlineUnits];
            std::memcpy(units, s.data(), s.size() * 2);
            Free();
            SetInline(s.size());
            std::memcpy(m_u.units, units, s.size() * 2);
            return;
        }
        char16_t* block = NewBlock(s);
        Free();
        SetHeap(block, s.size());
    }
    void assign(const char16_t* p, size_t n) { assign(std::u16string_view(p, n)); }
    // The same, pointing to the thread's shared block of the text when it has
    // one (SharedTextBlock): for texts read from a stream, which repeat.
    void assign_shared(std::u16string_view s)
    {
        if (s.size() <= kInlineUnits)
            assign(s);
        else
            AssignLong(s);
    }
    // A text of at most seven units that lie little-endian at `units`
    // (outside this text), fourteen bytes of which may be read there: as
    // assign() keeps it, laid out in two words with no copy of the units
    // on their own (a job line's stream holds some thirty such texts).
    [[gnu::always_inline]] void assign_laid(const uint8_t* units, size_t n) noexcept
    {
        static_assert(std::endian::native == std::endian::little);
        uint64_t low = 0, high = 0;
        std::memcpy(&low, units, 8);
        std::memcpy(&high, units + 8, kInlineUnits * sizeof(char16_t) - 8);
        const size_t bits = n * 16;
        if (bits < 64)
            low = bits ? low & ((uint64_t(1) << bits) - 1) : 0;
        high = bits > 64 ? high & ((uint64_t(1) << (bits - 64)) - 1) : 0;
        high |= uint64_t(kInlineUnits - n) << 48;
        Free();
        std::memcpy(reinterpret_cast<char*>(&m_u), &low, 8);
        std::memcpy(reinterpret_cast<char*>(&m_u) + 8, &high, 8);
    }
    static constexpr size_t kLaidUnits = 7;
    void clear() noexcept
    {
        Free();
        SetInline(0);
    }

    bool IsInline() const noexcept { return m_u.units[kInlineUnits] != kHeapMark; }
    size_t size() const noexcept { return IsInline() ? kInlineUnits - m_u.units[kInlineUnits] : m_u.heap.size; }
    bool empty() const noexcept { return size() == 0; }
    const char16_t* data() const noexcept { return IsInline() ? m_u.units : m_u.heap.units; }
    const char16_t* c_str() const noexcept { return data(); }
    std::u16string_view view() const noexcept { return {data(), size()}; }
    operator std::u16string_view() const noexcept { return view(); }

    friend bool operator==(const CCompactText& a, const CCompactText& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const CCompactText& a, std::u16string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const CCompactText& a, const char16_t* b) noexcept
    {
        return a.view() == (b ? std::u16string_view(b) : std::u16string_view());
    }

private:
    static constexpr size_t kInlineUnits = kLaidUnits;
    // The last unit of an inline text counts the units left free (so that a
    // text of seven units ends with its zero); a text in a block has this mark.
    static constexpr char16_t kHeapMark = 0xFFFF;
    // The unit after a block's pointer and size marks a shared block.
    static constexpr size_t kSharedUnit = 6;
    static constexpr char16_t kSharedMark = 1;
    static_assert(kSharedUnit * sizeof(char16_t) >= sizeof(char16_t*) + sizeof(uint32_t));
    bool IsShared() const noexcept { return !IsInline() && m_u.units[kSharedUnit] == kSharedMark; }

    void Init(std::u16string_view s)
    {
        if (s.size() <= kInlineUnits) {
            SetInline(s.size());
            std::memcpy(m_u.units, s.data(), s.size() * 2);
        } else {
            SetHeap(NewBlock(s), s.size());
        }
    }
    // A text longer than kInlineUnits, shared when the thread shares it.
    [[gnu::noinline]] void AssignLong(std::u16string_view s)
    {
        if (const char16_t* block = SharedTextBlock(s)) {
            Free();
            SetHeap(const_cast<char16_t*>(block + 2), s.size());
            m_u.units[kSharedUnit] = kSharedMark;
            return;
        }
        char16_t* block = NewBlock(s);
        Free();
        SetHeap(block, s.size());
    }
    [[gnu::noinline]] static char16_t* NewBlock(std::u16string_view s)
    {
        char16_t* block = new char16_t[s.size() + 1];
        std::memcpy(block, s.data(), s.size() * 2);
        block[s.size()] = 0;
        return block;
    }
    void SetInline(size_t n) noexcept
    {
        std::memset(&m_u, 0, sizeof m_u);
        m_u.units[kInlineUnits] = char16_t(kInlineUnits - n);
    }
    void SetHeap(char16_t* block, size_t n) noexcept
    {
        std::memset(&m_u, 0, sizeof m_u);
        m_u.heap.units = block;
        m_u.heap.size = n;
        m_u.units[kInlineUnits] = kHeapMark;
    }
    void Free() noexcept
    {
        if (!IsInline() && !IsShared())
            delete[] m_u.heap.units;
    }

    union {
        char16_t units[kInlineUnits + 1];
        struct {
            char16_t* units;
            uint32_t size;
        } heap;
    } m_u;
};

static_assert(sizeof(CCompactText) == 16);

}  // namespace ostrel
