#include "bands/DragRect.h"

#include <kvgdi/wingdi.h>

namespace dwnd {

namespace {

// The border of rc, 2 pixels wide: rc less rc shrunk by 2 on every side.
// Of a rectangle 4 pixels thin or less (a sizing bar) nothing is left inside,
// and the border is all of it (a region of inverted corners would be the
// middle part again).
HRGN Border(const RECT& rc)
{
    HRGN outer = CreateRectRgn(rc.left, rc.top, rc.right, rc.bottom);
    if (rc.right - rc.left <= 4 || rc.bottom - rc.top <= 4)
        return outer;
    HRGN inner = CreateRectRgn(rc.left + 2, rc.top + 2, rc.right - 2, rc.bottom - 2);
    if (outer && inner)
        CombineRgn(outer, outer, inner, RGN_DIFF);
    if (inner)
        DeleteObject(inner);
    return outer;
}

}  // namespace

CDragRect::~CDragRect() { Erase(); }

void CDragRect::Invert(HRGN region) noexcept
{
    HDC screen = GetDC(nullptr);
    if (!screen)
        return;
    SelectClipRgn(screen, region);
    RECT box{};
    GetClipBox(screen, &box);
    HGDIOBJ old = SelectObject(screen, m_brush);
    PatBlt(screen, box.left, box.top, box.right - box.left, box.bottom - box.top, PATINVERT);
    SelectObject(screen, old);
    SelectClipRgn(screen, nullptr);
    ReleaseDC(nullptr, screen);
}

void CDragRect::Draw(const RECT& rc) noexcept
{
    if (!m_brush) {
        static const WORD kChecker[8] = {0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA};
        HBITMAP pattern = CreateBitmap(8, 8, 1, 1, kChecker);
        if (pattern) {
            m_brush = CreatePatternBrush(pattern);
            DeleteObject(pattern);
        }
        if (!m_brush)
            return;
    }
    HRGN region = Border(rc);
    if (!region)
        return;
    if (m_shown) {
        HRGN old = Border(m_last);
        if (old) {
            CombineRgn(region, region, old, RGN_XOR);
            DeleteObject(old);
        }
    }
    Invert(region);
    DeleteObject(region);
    m_last = rc;
    m_shown = true;
}

void CDragRect::Erase() noexcept
{
    if (m_shown && m_brush) {
        m_shown = false;
        HRGN region = Border(m_last);
        if (region) {
            Invert(region);
            DeleteObject(region);
        }
    }
    m_shown = false;
    if (m_brush) {
        DeleteObject(m_brush);
        m_brush = nullptr;
    }
}

}  // namespace dwnd
