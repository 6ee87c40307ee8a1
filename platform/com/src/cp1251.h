// Code page 1251 for the text and letter-case sources of this library.
#pragma once

#include <cstdint>

namespace kv::cp1251 {

// The character of one byte; bytes without a character (0x98) answer U+FFFD.
char16_t Decode(unsigned char b) noexcept;
// The byte of one character; false when the code page has none.
bool Encode(char16_t c, unsigned char& out) noexcept;

}  // namespace kv::cp1251
