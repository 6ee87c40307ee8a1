/*
 * Registers window classes that run DefWindowProcW, so an element puts in its own procedure once
 * its window exists, as CBand::CreateWnd does. The drawing helpers select what they create into a
 * device context and put the old object back before deleting it, because a selected GDI object
 * must not be deleted.
 */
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
        // Windows accepts a system colour index plus one here in place of a brush handle.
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

void PaintBuffered(HWND window, const std::function<void(HDC dc, const RECT& client)>& paint) noexcept
{
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(window, &ps);
    RECT client{};
    GetClientRect(window, &client);
    if (dc && client.right > 0 && client.bottom > 0) {
        HDC memory = CreateCompatibleDC(dc);
        HBITMAP picture = CreateCompatibleBitmap(dc, client.right, client.bottom);
        HGDIOBJ old = SelectObject(memory, picture);
        FillRect(memory, &client, GetSysColorBrush(COLOR_BTNFACE));
        SetBkMode(memory, TRANSPARENT);
        SetTextColor(memory, RGB(0, 0, 0));
        SetBkColor(memory, RGB(255, 255, 255));
        // An exception from paint stops here, so whatever was drawn is still copied, the GDI
        // objects are freed and EndPaint closes the BeginPaint.
        try {
            paint(memory, client);
        } catch (...) {
        }
        BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
        DeleteObject(picture);
        DeleteDC(memory);
    }
    EndPaint(window, &ps);
}

}  // namespace dwnd
