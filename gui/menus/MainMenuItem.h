// dwnd::CMainMenuItem: a title of the menu bar ("StandardSubMenu"), a
// windowless element of the menu band that owns the drop-down of its items
// and runs menu mode with the band's other titles.
#pragma once

#include "ElementBase.h"
#include "menus/PopupMenuWnd.h"

#include <string>

namespace dwnd {

class CMainMenuItem : public CElementBase<CMainMenuItem, IGUIElement> {
public:
    enum State : int { kNormal = 0, kHot = 1, kArmed = 2, kOpen = 3 };

    HRESULT CreateWnd(HWND band) noexcept override;
    HRESULT ShowWnd(int show) noexcept override;
    HRESULT MoveWnd(RECT position) noexcept override;
    HRESULT GetWndHandle(HWND* window) noexcept override;
    HRESULT GetWndPos(RECT* position) noexcept override;
    HRESULT SetID(int id) noexcept override;
    HRESULT AddElement(IUnknown* item) noexcept override;
    HRESULT LoadParameters(IXmlNodeElement* element) noexcept override;
    HRESULT CalcSize(int mode, SIZE* size) noexcept override;
    HRESULT UpdateElement() noexcept override { return S_OK; }
    HRESULT IsEnabled() noexcept override { return S_OK; }
    HRESULT Draw(HDC dc) noexcept override;
    HRESULT SetLayoutMode(int mode) noexcept override;
    HRESULT ProcessMessage(const MSG* message) noexcept override;

    int State() const { return m_state; }
    char16_t Mnemonic() const { return m_mnemonic; }
    const CPopupMenuWnd& DropDown() const { return m_dropDown; }

protected:
    ~CMainMenuItem() override = default;

private:
    static LRESULT DropDownProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    LRESULT OnDropDownMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool Inside(LPARAM point) const;
    void Repaint() const;
    void ToBand(UINT message, WPARAM wParam) const;
    void EnterMenuMode();
    void Open();
    void Close();

    HWND m_band = nullptr;
    std::u16string m_text;
    char16_t m_mnemonic = 0;
    SIZE m_size{};
    int m_state = kNormal;
    int m_dockSide = GDS_FLOATING;
    RECT m_rect{};
    int m_id = -1;
    CPopupMenuWnd m_dropDown;
};

}  // namespace dwnd
