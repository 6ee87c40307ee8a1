// dwnd::CMenuSeparator: the separator line of a drop-down menu ("MenuSeparator").
#pragma once

#include "ElementBase.h"

namespace dwnd {

class CMenuSeparator : public CElementBase<CMenuSeparator, IGUIElement> {
public:
    HRESULT CreateWnd(HWND) noexcept override { return S_FALSE; }
    HRESULT ShowWnd(int) noexcept override { return S_OK; }
    HRESULT MoveWnd(RECT position) noexcept override
    {
        m_rect = position;
        return S_OK;
    }
    HRESULT GetWndHandle(HWND*) noexcept override { return S_FALSE; }
    HRESULT GetWndPos(RECT* position) noexcept override;
    HRESULT SetID(int) noexcept override { return S_OK; }
    HRESULT LoadParameters(IXmlNodeElement*) noexcept override { return S_OK; }
    HRESULT CalcSize(int mode, SIZE* size) noexcept override;
    HRESULT UpdateElement() noexcept override { return S_OK; }
    HRESULT Draw(HDC dc) noexcept override;
    HRESULT SetLayoutMode(int) noexcept override { return S_OK; }
    HRESULT ProcessMessage(const MSG*) noexcept override { return 0; }

protected:
    ~CMenuSeparator() override = default;

private:
    RECT m_rect{};
};

}  // namespace dwnd
