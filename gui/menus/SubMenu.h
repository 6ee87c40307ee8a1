// dwnd::CSubMenu: a nested submenu ("SubMenu"), an item of a drop-down that
// opens a drop-down of its own beside it.
#pragma once

#include "menus/DropDownOwner.h"

namespace dwnd {

// Two highlights are kept apart: m_highlighted tells whether the item is lit in its parent menu,
// while the drop-down holds the index lit among its own entries. The item can be lit with its
// drop-down closed, as after a keyboard selection in the parent.
class CSubMenu : public CDropDownOwner<CSubMenu> {
public:
    HRESULT CreateWnd(HWND parent) noexcept override;
    HRESULT ShowWnd(int show) noexcept override;
    HRESULT GetWndHandle(HWND* window) noexcept override;
    HRESULT AddElement(IUnknown* item) noexcept override { return AddItem(item, E_POINTER, true); }
    HRESULT CalcSize(int, SIZE* size) noexcept override { return SizeInto(size, E_POINTER); }
    // S_FALSE is a success code, so keyboard selection and the mouse can still highlight a
    // submenu.
    HRESULT IsEnabled() noexcept override { return S_FALSE; }
    HRESULT Draw(HDC dc) noexcept override;
    HRESULT SetLayoutMode(int) noexcept override { return S_OK; }
    HRESULT ProcessMessage(const MSG* message) noexcept override { return Dispatch(message, m_parent); }

    bool Highlighted() const { return m_highlighted; }

protected:
    ~CSubMenu() override = default;

private:
    friend class CDropDownOwner<CSubMenu>;
    LRESULT OnDropDownMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void Highlight();
    void Open();
    void Close();

    HWND m_parent = nullptr;
    bool m_highlighted = false;
};

}  // namespace dwnd
