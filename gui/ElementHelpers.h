// Small pieces every element window and windowless element shares: the
// once-per-process registration of a window class, a one-pixel line in a
// system colour, and whether a message's point lies in a rectangle.
#pragma once

#include <kvcom/types.h>

#include <functional>

namespace dwnd {

// Registers a class of that name (arrow cursor, button-face background,
// class style 0) the first time it is asked for; later calls do nothing.
void RegisterElementWindowClass(const char16_t* name) noexcept;

// A one-pixel line from (x0, y0) up to (x1, y1) in a system colour (COLOR_*).
void DrawSystemLine(HDC dc, int colourIndex, int x0, int y0, int x1, int y1) noexcept;

// WM_PAINT double-buffered: paint draws the client area into an off-screen
// bitmap filled with the button face, which is then copied in one block.
void PaintBuffered(HWND window, const std::function<void(HDC dc, const RECT& client)>& paint) noexcept;

// Whether the point in a message's lParam (unsigned low and high words) lies in rc.
inline bool PointInRect(const RECT& rc, LPARAM point)
{
    int x = int(point & 0xFFFF), y = int((point >> 16) & 0xFFFF);
    return x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom;
}

}  // namespace dwnd
