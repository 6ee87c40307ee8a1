// What the date and choice editors of the in-place editor share: their
// window class (double clicks, redrawn when resized, the arrow cursor and a
// system colour as background) and the keys they pass to the view.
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

// The keys that move between cells: the arrows, Page Up and Page Down, and
// Home and End while Ctrl is held.
inline bool IsCellMoveKey(WPARAM key) noexcept
{
    switch (key) {
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
        return true;
    case VK_HOME:
    case VK_END:
        return GetKeyState(VK_CONTROL) < 0;
    default:
        return false;
    }
}

}  // namespace tavrin
