// CCellName: the name a line gives one of its cells. Every line of a type
// names the same cells, so a name's text is kept once per process and the
// cells point at it; past kMostShared distinct names (only a strange file
// gets there) a name is held by its cell alone, so nothing grows without end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel {

class CCellName {
public:
    static constexpr size_t kMostShared = 1 << 16;

    CCellName() noexcept = default;
    CCellName(const CCellName& other);
    CCellName(CCellName&& other) noexcept : m_p(other.m_p) { other.m_p = 0; }
    CCellName& operator=(const CCellName& other);
    CCellName& operator=(CCellName&& other) noexcept;
    ~CCellName() { Drop(); }

    // Throws std::bad_alloc.
    CCellName& operator=(std::u16string_view text);

    const std::u16string& str() const noexcept;
    operator std::u16string_view() const noexcept { return str(); }
    const char16_t* data() const noexcept { return str().data(); }
    size_t size() const noexcept { return str().size(); }

private:
    static constexpr uintptr_t kOwned = 1;  // the low bit: the text is this name's own
    void Drop() noexcept;

    uintptr_t m_p = 0;  // 0: empty; else a std::u16string*, shared or (kOwned) own
};

}  // namespace ostrel
