// Window texts through the ANSI code page.
#include "common/ui/AnsiText.h"

#include "common/StringConverter.h"

#include <vector>

namespace common {

// Converts text between UTF-16 and the ANSI code page and moves window captions through it. Both
// converters copy the view first, because the converter needs a terminated string, and a null
// result becomes an empty string.
std::string ToAnsi(std::u16string_view text)
{
    std::u16string copy(text);
    CStringConverter converter;
    const char* narrow = converter.ToNarrow(copy.c_str());
    return narrow ? std::string(narrow) : std::string();
}

std::u16string FromAnsi(std::string_view text)
{
    std::string copy(text);
    CStringConverter converter;
    const char16_t* wide = converter.ToWide(copy.c_str());
    return wide ? std::u16string(wide) : std::u16string();
}

void SetAnsiWindowText(HWND hWnd, std::u16string_view text) noexcept
{
    try {
        SetWindowTextA(hWnd, ToAnsi(text).c_str());
    } catch (...) {
    }
}

std::u16string AnsiWindowText(HWND hWnd)
{
    int length = GetWindowTextLengthW(hWnd);
    // Two bytes per UTF-16 unit plus a terminator: length 5 gives 12 bytes. The zero fill leaves
    // an empty string if nothing is written.
    std::vector<char> buffer(size_t(length) * 2 + 2, '\0');
    GetWindowTextA(hWnd, buffer.data(), int(buffer.size()));
    return FromAnsi(buffer.data());
}

}  // namespace common
