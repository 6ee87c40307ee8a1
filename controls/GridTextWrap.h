// The word wrap of a grid cell's text at the width of its column.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace hestrum {

struct WrappedText {
    // Line boundaries as character positions: line i runs from boundaries[i]
    // to boundaries[i + 1]. Empty for an empty text (no lines).
    std::vector<int> boundaries;
    // Each line's width without its trailing spaces, in ten-thousandths of
    // the wrap width (at most 65535).
    std::vector<uint16_t> widths;

    int LineCount() const noexcept { return boundaries.empty() ? 0 : int(boundaries.size()) - 1; }
};

// Wraps an ANSI text at `width` pixels; `measure` gives a piece's width in
// the grid's font. Lines break after the spaces that follow a word; a word
// wider than the width breaks at its last character that fits (after its
// first one when none fits).
WrappedText WrapText(std::string_view text, int width, const std::function<int(std::string_view)>& measure);

}  // namespace hestrum
