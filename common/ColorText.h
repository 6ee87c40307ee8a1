// Colours as the view types' XML writes them: "#%02X%02X%02X" of bits 16-23,
// 8-15 and 0-7 of a COLORREF (0x00BBGGRR, so pure red is "#0000FF"), read
// back by scanning "#%6X".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace common {

// "#RRGGBB" of the 24-bit COLORREF value, its high byte first.
std::u16string ColorText(uint32_t color);
// The value of "#%6X", or `otherwise` when the text does not scan.
uint32_t ColorFromText(std::u16string_view text, uint32_t otherwise);

}  // namespace common
