// Window texts through the ANSI code page (1251), as the list views and edit
// boxes of the pages keep them.
#pragma once

#include <kvwin/windows.h>

#include <string>

namespace common {

// UTF-16 to code page 1251 and back; a character the code page lacks
// becomes '?'.
std::string ToAnsi(std::u16string_view text);
std::u16string FromAnsi(std::string_view text);

void SetAnsiWindowText(HWND hWnd, std::u16string_view text) noexcept;
std::u16string AnsiWindowText(HWND hWnd);

}  // namespace common
