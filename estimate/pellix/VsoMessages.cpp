/*
 * Expands a message pattern in one pass from left to right, so a placeholder that happens to stand
 * inside the inserted name stays plain text.
 */
#include "VsoMessages.h"

#include <cstdio>

namespace pellix {

std::u16string FailureText(std::u16string_view pattern, HRESULT hr, std::u16string_view name)
{
    std::u16string text;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern.substr(i, 4) == u"%08X") {
            char digits[9];
            std::snprintf(digits, sizeof digits, "%08X", uint32_t(hr));
            text.append(digits, digits + 8);
            i += 3;
        } else if (pattern.substr(i, 2) == u"%s") {
            text.append(name);
            ++i;
        } else {
            text.push_back(pattern[i]);
        }
    }
    // The cut follows the expansion, so a long name also costs the words behind it.
    if (text.size() > kMaxMessageLength)
        text.resize(kMaxMessageLength);
    return text;
}

}  // namespace pellix
