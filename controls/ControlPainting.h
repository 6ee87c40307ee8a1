// Drawing helpers shared by the grid and the tab pane: the three one-pixel
// pens of their raised frames, a line in a pen, a solid rectangle, and the
// logical font description both keep in place of a font handle.
#pragma once

#include <kvgdi/wingdi.h>
#include <kvwin/windows.h>

namespace hestrum {

// Black, COLOR_BTNHIGHLIGHT and COLOR_BTNSHADOW, one pixel wide, for one painting.
struct FramePens {
    HPEN black = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    FramePens() = default;
    FramePens(const FramePens&) = delete;
    FramePens& operator=(const FramePens&) = delete;
    ~FramePens()
    {
        DeleteObject(black);
        DeleteObject(light);
        DeleteObject(shadow);
    }
};

inline void PenLine(HDC dc, HPEN pen, int x1, int y1, int x2, int y2)
{
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
    SelectObject(dc, old);
}

// Nothing for an empty rectangle.
inline void FillSolid(HDC dc, const RECT& rc, COLORREF colour)
{
    if (rc.right <= rc.left || rc.bottom <= rc.top)
        return;
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
}

// The ANSI description of a font (null: the stock SYSTEM_FONT).
inline LOGFONTA FontDescription(HGDIOBJ font)
{
    LOGFONTA description{};
    GetObjectA(font ? font : GetStockObject(SYSTEM_FONT), sizeof description, &description);
    return description;
}

}  // namespace hestrum
