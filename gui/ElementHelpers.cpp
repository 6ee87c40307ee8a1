#include "ElementHelpers.h"

#include <kvgdi/wingdi.h>
#include <kvwin/windows.h>


namespace dwnd {

void RegisterElementWindowClass(const char16_t* name) noexcept
{
    try {
        WNDCLASSEXW wc{sizeof wc};
        if (GetClassInfoExW(nullptr, name, &wc))
            return;
        wc = WNDCLASSEXW{sizeof wc};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = name;
        RegisterClassExW(&wc);
    } catch (...) {
    }
}

void DrawSystemLine(HDC dc, int colourIndex, int x0, int y0, int x1, int y1) noexcept
{
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(colourIndex));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    SelectObject(dc, old);
    DeleteObject(pen);
}

}  // namespace dwnd
