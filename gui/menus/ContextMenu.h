// Context menus: dwnd::CContextMenuItem (the menu, also nested in another,
// "StandardContextMenu"), dwnd::CContextMenuPoint (an item,
// "ContextMenuPoint") and dwnd::CContextMenuSeparator ("ContextMenuSeparator").
// The menu is a platform pop-up menu; every element of one tree gets a
// distinct command identifier from the menu it is added to, starting at 1.
#pragma once

#include "ElementBase.h"

#include <string>
#include <vector>

namespace dwnd {

class CContextMenuItem : public CPlacedElement<CContextMenuItem, IGUIContextMenu> {
public:
    HRESULT FinalConstruct() noexcept;

    HRESULT CreateWnd(HWND parentMenu) noexcept override;
    HRESULT GetWndHandle(HWND*) noexcept override { return S_FALSE; }
    HRESULT SetID(int id) noexcept override
    {
        m_id = id;
        return S_OK;
    }
    HRESULT AddElement(IUnknown* child) noexcept override;
    HRESULT LoadParameters(IXmlNodeElement* parameters) noexcept override;
    HRESULT Draw(HDC dc) noexcept override;
    // S_OK when an item took the message, S_FALSE otherwise.
    HRESULT ProcessMessage(const MSG* message) noexcept override;
    HRESULT TrackPopup(HWND owner, int x, int y) noexcept override;
    HRESULT GetItemCount(int* count) noexcept override;

protected:
    ~CContextMenuItem() override;

private:
    HMENU m_menu = nullptr;
    HMENU m_parentMenu = nullptr;
    int m_id = 0;
    std::u16string m_name;
    std::vector<kv::ComPtr<IGUIElement>> m_children;
};

class CContextMenuPoint : public CElementBase<CContextMenuPoint, IGUIElement> {
public:
    HRESULT CreateWnd(HWND menu) noexcept override;
    HRESULT SetID(int id) noexcept override
    {
        m_id = id;
        return S_OK;
    }
    // Replaces the bound command (unlike menu points and buttons).
    HRESULT SetCommand(IUnknown* command) noexcept override;
    HRESULT LoadParameters(IXmlNodeElement* parameters) noexcept override;
    HRESULT Draw(HDC dc) noexcept override;
    HRESULT ProcessMessage(const MSG* message) noexcept override;

protected:
    ~CContextMenuPoint() override = default;

private:
    std::u16string m_name;
    HMENU m_menu = nullptr;
    int m_id = -1;
    kv::ComPtr<ICommand> m_command;
};

class CContextMenuSeparator : public CElementBase<CContextMenuSeparator, IGUIElement> {
public:
    HRESULT CreateWnd(HWND menu) noexcept override;
    HRESULT SetID(int id) noexcept override
    {
        m_id = id;
        return S_OK;
    }

protected:
    ~CContextMenuSeparator() override = default;

private:
    HMENU m_menu = nullptr;
    int m_id = -1;
};

}  // namespace dwnd
