// dwnd::CBandSeparator: the separator between items of a band ("Separator"),
// and the etched line that it and the menu separator draw.
#pragma once

#include "ElementBase.h"

namespace dwnd {

// An etched line through the middle of rc: shadow, then highlight one pixel
// below (horizontal) or to the right (vertical), 2 pixels short of each end.
void DrawEtchedLine(HDC dc, const RECT& rc, bool horizontal) noexcept;

class CBandSeparator : public CElementBase<CBandSeparator, IGUIElement> {
public:
    HRESULT CreateWnd(HWND) noexcept override { return S_FALSE; }
    HRESULT ShowWnd(int) noexcept override { return S_OK; }
    HRESULT MoveWnd(RECT position) noexcept override;
    HRESULT GetWndHandle(HWND* window) noexcept override;
    HRESULT GetWndPos(RECT* position) noexcept override;
    HRESULT SetID(int) noexcept override { return S_OK; }
    HRESULT LoadParameters(IXmlNodeElement*) noexcept override { return S_OK; }
    HRESULT CalcSize(int mode, SIZE* size) noexcept override;
    HRESULT UpdateElement() noexcept override { return S_OK; }
    HRESULT Draw(HDC dc) noexcept override;
    HRESULT SetLayoutMode(int mode) noexcept override;
    HRESULT ProcessMessage(const MSG*) noexcept override { return 0; }

protected:
    ~CBandSeparator() override = default;

private:
    RECT m_rect{};
    int m_mode = GLM_ITEM_SEPARATOR;
};

}  // namespace dwnd
