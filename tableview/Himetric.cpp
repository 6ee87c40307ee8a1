#include "Himetric.h"

#include <kvgdi/wingdi.h>

namespace tavrin {

void DeviceToHimetric(int* x, int* y) noexcept
{
    HDC screen = GetDC(nullptr);
    if (!screen)
        return;
    const int oldMode = SetMapMode(screen, MM_HIMETRIC);
    // Logical y grows upwards in this mode: the device point goes in with y
    // negated so that a positive length comes out positive.
    POINT point{x ? *x : 0, y ? -*y : 0};
    if (DPtoLP(screen, &point, 1)) {
        if (x)
            *x = point.x;
        if (y)
            *y = point.y;
    }
    SetMapMode(screen, oldMode);
    ReleaseDC(nullptr, screen);
}

void HimetricToDevice(int* x, int* y, HDC dc) noexcept
{
    HDC used = dc ? dc : GetDC(nullptr);
    if (!used)
        return;
    const int oldMode = SetMapMode(used, MM_HIMETRIC);
    POINT point{x ? *x : 0, y ? *y : 0};
    if (LPtoDP(used, &point, 1)) {
        if (x)
            *x = point.x;
        if (y)
            *y = -point.y;
    }
    SetMapMode(used, oldMode);
    if (!dc)
        ReleaseDC(nullptr, used);
}

void HimetricRectToDevice(HDC dc, RECT* rect) noexcept
{
    if (!rect)
        return;
    HimetricToDevice(&rect->left, &rect->top, dc);
    HimetricToDevice(&rect->right, &rect->bottom, dc);
}

}  // namespace tavrin
