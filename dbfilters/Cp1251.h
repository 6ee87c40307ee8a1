// Code page 1251, the "ANSI" code page of the stored documents: letter case
// and the bytes of characters decoded from HTML entities.
#pragma once

namespace dbfilters::cp1251 {

// The upper-case byte of a byte: Latin and Cyrillic letters, Ё and the other Cyrillic letters of the code page
// fold as the system's ANSI code page folds them; every other byte stays.
unsigned char ToUpper(unsigned char byte) noexcept;

// The byte of a character, '?' when the code page has none.
unsigned char FromUnicode(char16_t character) noexcept;

}  // namespace dbfilters::cp1251
