/*
 * Sizes and draws the separator of a band, which has no window of its own. The mode stored by
 * SetLayoutMode decides the direction of the line that Draw etches into m_rect, while CalcSize
 * goes by the mode it is passed.
 */
#include "bands/BandSeparator.h"

#include "ElementHelpers.h"

#include <kvgdi/wingdi.h>
#include <kvwin/windows.h>

#include <algorithm>

namespace dwnd {

namespace {

constexpr LONG kSeparatorThickness = 6;
constexpr LONG kSeparatorMinLength = 16;

}  // namespace

void DrawEtchedLine(HDC dc, const RECT& rc, bool horizontal) noexcept
{
    if (!dc)
        return;
    if (horizontal) {
        LONG y = rc.top + (rc.bottom - rc.top) / 2;
        DrawSystemLine(dc, COLOR_BTNSHADOW, rc.left + 2, y, rc.right - 2, y);
        DrawSystemLine(dc, COLOR_BTNHIGHLIGHT, rc.left + 2, y + 1, rc.right - 2, y + 1);
    } else {
        LONG x = rc.left + (rc.right - rc.left) / 2;
        DrawSystemLine(dc, COLOR_BTNSHADOW, x, rc.top + 2, x, rc.bottom - 2);
        DrawSystemLine(dc, COLOR_BTNHIGHLIGHT, x + 1, rc.top + 2, x + 1, rc.bottom - 2);
    }
}

HRESULT CBandSeparator::GetWndHandle(HWND* window) noexcept
{
    if (window)
        *window = nullptr;
    return S_FALSE;
}

// Thickness is fixed, and a requested length of 16 or more is kept: an item separator asked for
// height 22 answers 6 by 22, asked for 0 it answers 6 by 16. Other modes leave size untouched.
HRESULT CBandSeparator::CalcSize(int mode, SIZE* size) noexcept
{
    if (!size)
        return E_POINTER;
    switch (mode) {
    case GLM_ITEM_SEPARATOR:
        size->cx = kSeparatorThickness;
        size->cy = std::max(size->cy, kSeparatorMinLength);
        return S_OK;
    case GLM_ROW_SEPARATOR:
        size->cy = kSeparatorThickness;
        size->cx = std::max(size->cx, kSeparatorMinLength);
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT CBandSeparator::Draw(HDC dc) noexcept
{
    DrawEtchedLine(dc, m_rect, m_mode == GLM_ROW_SEPARATOR);
    return S_OK;
}

// Other modes are accepted but leave m_mode as it was.
HRESULT CBandSeparator::SetLayoutMode(int mode) noexcept
{
    if (mode == GLM_ROW_SEPARATOR || mode == GLM_ITEM_SEPARATOR)
        m_mode = mode;
    return S_OK;
}

}  // namespace dwnd
