// dwnd::CMainMenuItem: a title of the menu bar ("StandardSubMenu"), a
// windowless element of the menu band that owns the drop-down of its items
// and runs menu mode with the band's other titles.
#pragma once

#include "menus/DropDownOwner.h"

namespace dwnd {

class CMainMenuItem : public CDropDownOwner<CMainMenuItem> {
public:
    enum State : int { kNormal = 0, kHot = 1, kArmed = 2, kOpen = 3 };

    HRESULT CreateWnd(HWND band) noexcept override;
    HRESULT ShowWnd(int show) noexcept override;
    HRESULT GetWndHandle(HWND* window) noexcept override;
    HRESULT AddElement(IUnknown* item) noexcept override { return AddItem(item, E_FAIL, false); }
    HRESULT LoadParameters(IXmlNodeElement* element) noexcept override;
    HRESULT CalcSize(int, SIZE* size) noexcept override { return SizeInto(size, E_FAIL); }
    HRESULT IsEnabled() noexcept override { return S_OK; }
    HRESULT Draw(HDC dc) noexcept override;
    HRESULT SetLayoutMode(int mode) noexcept override;
    HRESULT ProcessMessage(const MSG* message) noexcept override { return Dispatch(message, m_band); }

    int State() const { return m_state; }

protected:
    ~CMainMenuItem() override = default;

private:
    friend class CDropDownOwner<CMainMenuItem>;
    LRESULT OnDropDownMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void ToBand(UINT message, WPARAM wParam) const;
    void EnterMenuMode();
    void SlideOpen();
    void Open();
    void Close();

    HWND m_band = nullptr;
    int m_state = kNormal;
    int m_dockSide = GDS_FLOATING;
};

}  // namespace dwnd
