// The window class the date and choice editors of the in-place editor
// register: double clicks, redrawn when resized, the arrow cursor and a
// system colour as background.
#pragma once

#include "Tavrin.h"

#include <kvwin/windows.h>

namespace tavrin {

inline WNDCLASSEXW EditorWindowClass(const char16_t* name, int systemColour) noexcept
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.hInstance = Library().instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(systemColour + 1));
    wc.lpszClassName = name;
    return wc;
}

}  // namespace tavrin
