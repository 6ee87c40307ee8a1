// dwnd::CSubMenu: a nested submenu ("SubMenu"), an item of a drop-down that
// opens a drop-down of its own beside it.
#pragma once

#include "ElementBase.h"
#include "menus/PopupMenuWnd.h"

#include <string>

namespace dwnd {

class CSubMenu : public CElementBase<CSubMenu, IGUIElement> {
public:
    HRESULT CreateWnd(HWND parent) noexcept override;
    HRESULT ShowWnd(int show) noexcept override;
    HRESULT MoveWnd(RECT position) noexcept override;
    HRESULT GetWndHandle(HWND* window) noexcept override;
    HRESULT GetWndPos(RECT* position) noexcept override;
    HRESULT SetID(int id) noexcept override;
    HRESULT SetCommand(IUnknown*) noexcept override { return E_NOTIMPL; }
    HRESULT AddElement(IUnknown* item) noexcept override;
    HRESULT LoadParameters(IXmlNodeElement* element) noexcept override;
    HRESULT CalcSize(int mode, SIZE* size) noexcept override;
    HRESULT UpdateElement() noexcept override { return S_OK; }
    HRESULT IsEnabled() noexcept override { return S_FALSE; }
    HRESULT Draw(HDC dc) noexcept override;
    HRESULT SetLayoutMode(int) noexcept override { return S_OK; }
    HRESULT ProcessMessage(const MSG* message) noexcept override;

    bool Highlighted() const { return m_highlighted; }
    char16_t Mnemonic() const { return m_mnemonic; }
    const CPopupMenuWnd& DropDown() const { return m_dropDown; }

protected:
    ~CSubMenu() override = default;

private:
    static LRESULT DropDownProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    LRESULT OnDropDownMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool Inside(LPARAM point) const;
    void Repaint() const;
    void Highlight();
    void Open();
    void Close();

    HWND m_parent = nullptr;
    std::u16string m_text;
    char16_t m_mnemonic = 0;
    SIZE m_size{};
    bool m_highlighted = false;
    RECT m_rect{};
    int m_id = -1;
    CPopupMenuWnd m_dropDown;
};

}  // namespace dwnd
