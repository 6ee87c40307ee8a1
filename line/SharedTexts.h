// Texts that lines read from streams and that repeat from line to line: a
// resource's name and unit on every job that uses it, a job's calendar
// settings. Each thread keeps the longer ones it reads first in blocks that
// live as long as the process, and the cells and members that read the same
// text point to that block instead of a block of their own.
#pragma once

#include <cstddef>
#include <string_view>

namespace ostrel {

// The units a shared text may have: shorter ones lie in their holder's own
// bytes, and a longer one seldom repeats.
inline constexpr size_t kSharedTextFewestUnits = 8;
inline constexpr size_t kSharedTextMostUnits = 64;

// This thread's block of `text`: its count as a u32 in the first two units,
// then its units and a zero unit. Null when the text is not shared (its length
// out of bounds, the thread's texts full, no memory).
const char16_t* SharedTextBlock(std::u16string_view text) noexcept;

}  // namespace ostrel
