// Texts between UTF-16 and the ANSI code page (1251), in buffers that live as
// long as the list that owns them; and the length of a text in that code page,
// which is what the stored line starts of a wrapped cell count.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace tavrin::model {

// Owns every buffer handed out by WideToAnsi and AnsiToWide with it; frees
// them all when it goes.
class CConversionBuffers {
public:
    // Records a buffer; the list owns it from now on.
    char* Keep(std::unique_ptr<char[]> buffer);
    char16_t* Keep(std::unique_ptr<char16_t[]> buffer);
    // How many buffers the list holds.
    size_t Count() const noexcept { return narrow_.size() + wide_.size(); }

private:
    std::vector<std::unique_ptr<char[]>> narrow_;
    std::vector<std::unique_ptr<char16_t[]>> wide_;
};

// The text in the ANSI code page, zero-terminated, in a buffer recorded in
// `buffers`; null (and nothing recorded) for a null text or when no memory.
const char* WideToAnsi(const char16_t* text, CConversionBuffers& buffers) noexcept;
// The text in UTF-16, zero-terminated, in a buffer recorded in `buffers`;
// null (and nothing recorded) for a null text or when no memory.
const char16_t* AnsiToWide(const char* text, CConversionBuffers& buffers) noexcept;

// Number of characters of the text converted to the ANSI code page (one byte
// per character; a character the code page lacks is one '?').
int AnsiLength(std::u16string_view text) noexcept;

}  // namespace tavrin::model
