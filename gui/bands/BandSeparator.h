// dwnd::CBandSeparator: the separator between items of a band ("Separator"),
// and the etched line that it and the menu separator draw.
#pragma once

#include "ElementBase.h"

namespace dwnd {

// An etched line through the middle of rc: shadow, then highlight one pixel
// below (horizontal) or to the right (vertical), 2 pixels short of each end.
void DrawEtchedLine(HDC dc, const RECT& rc, bool horizontal) noexcept;

class CBandSeparator : public CWindowlessElement<CBandSeparator, IGUIElement> {
public:
    HRESULT GetWndHandle(HWND* window) noexcept override;
    HRESULT CalcSize(int mode, SIZE* size) noexcept override;
    HRESULT Draw(HDC dc) noexcept override;
    HRESULT SetLayoutMode(int mode) noexcept override;

protected:
    ~CBandSeparator() override = default;

private:
    int m_mode = GLM_ITEM_SEPARATOR;
};

}  // namespace dwnd
