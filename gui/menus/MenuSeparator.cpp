/*
 * Draws an etched line as a menu item that asks for a fixed 100 by 6.
 */
#include "menus/MenuSeparator.h"

#include "bands/BandSeparator.h"

namespace dwnd {

HRESULT CMenuSeparator::CalcSize(int, SIZE* size) noexcept
{
    if (!size)
        return E_POINTER;
    *size = SIZE{100, 6};
    return S_OK;
}

HRESULT CMenuSeparator::Draw(HDC dc) noexcept
{
    DrawEtchedLine(dc, m_rect, true);
    return S_OK;
}

}  // namespace dwnd
