// Colour texts of the view types' XML.
#include "common/ColorText.h"

#include <kvcom/text.h>

#include <cstdio>

namespace common {

std::u16string ColorText(uint32_t color)
{
    // Seven characters and the null: the mask keeps each part within two digits, so the text
    // always fits.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", (color >> 16) & 255, (color >> 8) & 255, color & 255);
    return kv::FromUtf8(text);
}

uint32_t ColorFromText(std::u16string_view text, uint32_t otherwise)
{
    const std::string narrow = kv::ToUtf8(text);
    unsigned value = 0;
    // Fewer digits scan too: "#FF" gives 255, not the fallback.
    return std::sscanf(narrow.c_str(), "#%6X", &value) == 1 ? uint32_t(value) : otherwise;
}

}  // namespace common
