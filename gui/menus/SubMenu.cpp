/*
 * Acts as an item of its parent menu and as the owner of a drop-down of its own. OnMessage handles
 * what the parent menu passes to the item, OnDropDownMessage what the item's own window receives.
 * Open gives that window the focus, so keys then arrive at the second handler and are routed to
 * the nested items. Word back to the parent menu goes out as messages to m_parent.
 */
#include "menus/SubMenu.h"

#include "menus/MenuModel.h"

#include <kvcom/text.h>
#include <kvgdi/wingdi.h>
#include <kvwin/windows.h>

namespace dwnd {

namespace {

// Lines up with the text of a CMenuPoint whose picture is 16 wide: 16 + 4 + 3 = 23.
constexpr int kTextLeft = 23;

}  // namespace

HRESULT CSubMenu::CreateWnd(HWND parent) noexcept
{
    HRESULT hr = CreateOwned(parent, SIZE{4, 6});
    // Any other result, failure or not, still records the mnemonic and the parent.
    if (hr == E_INVALIDARG)
        return hr;
    m_mnemonic = MnemonicOf(m_text);
    m_parent = parent;
    return hr;
}

// A non-zero show does nothing, so the ShowWnd(1) from CPopupMenuWnd::Add does not open the
// drop-down.
HRESULT CSubMenu::ShowWnd(int show) noexcept
{
    if (!show && m_dropDown.IsOpen())
        Close();
    return S_OK;
}

HRESULT CSubMenu::GetWndHandle(HWND* window) noexcept
{
    if (window) {
        if (!m_dropDown.Window())
            return E_FAIL;
        *window = m_dropDown.Window();
    }
    // S_FALSE even when a handle is given: the window is the drop-down's, not the item's, so
    // CPopupMenuWnd::Add treats the item as windowless and routes messages to it.
    return S_FALSE;
}

HRESULT CSubMenu::Draw(HDC dc) noexcept
{
    if (!dc)
        return S_OK;
    COLORREF colour = GetSysColor(m_highlighted ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT);
    if (m_highlighted)
        FillRect(dc, &m_rect, GetSysColorBrush(COLOR_HIGHLIGHT));
    SIZE arrow = SystemMarkSize(OBM_MNARROW);
    DrawSystemMark(dc, OBM_MNARROW, m_rect.right - arrow.cx, m_rect.top + (m_rect.bottom - m_rect.top - arrow.cy) / 2,
                   colour);
    RECT text{m_rect.left + kTextLeft, m_rect.top + 1, m_rect.right, m_rect.bottom};
    DrawMenuText(dc, m_text, text, DT_LEFT | DT_VCENTER | DT_SINGLELINE, colour);
    return S_OK;
}

void CSubMenu::Highlight()
{
    // Sent before the flag is set, because the parent routes it back to this item as well.
    SendMessageW(m_parent, GM_ACTIVATE, 0, 0);
    m_highlighted = true;
    Repaint(m_parent);
}

bool CSubMenu::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_MOUSEMOVE:
        if (!Inside(lParam))
            return false;
        if (!m_highlighted) {
            Highlight();
            Open();
        } else if (!m_dropDown.IsOpen()) {
            // Reached when the keyboard lit the item, since GM_ACTIVATE(1) highlights without
            // opening.
            Open();
        }
        return false;
    case GM_ACTIVATE:
        if (wParam && !m_highlighted) {
            Highlight();
        } else if (!wParam && m_highlighted) {
            // Entries that are submenus close their own drop-downs on ShowWnd(0), before this one
            // closes.
            for (auto& entry : m_dropDown.Entries())
                entry.item->ShowWnd(0);
            Close();
            m_highlighted = false;
            Repaint(m_parent);
        }
        return false;
    case WM_KEYDOWN:
        if (!m_highlighted)
            return false;
        if (wParam == VK_RIGHT || wParam == VK_RETURN) {
            Open();
            m_dropDown.Select(0, true);
            return true;
        }
        if (wParam == VK_LEFT)
            SendMessageW(m_parent, GM_PREVELEMENT, WPARAM(m_id), 0);
        return false;
    case WM_SYSCHAR:
        if (!m_mnemonic || kv::ToLower(char16_t(wParam)) != m_mnemonic)
            return false;
        if (m_highlighted) {
            Open();
        } else {
            Highlight();
            Open();
            m_dropDown.Select(0, true);
        }
        return true;
    case GM_CLOSEMENUS:
        // The message goes down first, so nested submenus hide before this one.
        m_dropDown.Route(GM_CLOSEMENUS, 0, 0);
        if (m_dropDown.Window())
            ShowWindow(m_dropDown.Window(), SW_HIDE);
        if (m_highlighted) {
            m_highlighted = false;
            Repaint(m_parent);
        }
        return false;
    default: return false;
    }
}

void CSubMenu::Open()
{
    if (m_dropDown.Entries().empty() || !m_dropDown.Window())
        return;
    RECT parent{};
    GetWindowRect(m_parent, &parent);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    m_dropDown.OpenAt(SubMenuDropDownOrigin(parent, m_rect, m_dropDown.Size(), work), true);
}

void CSubMenu::Close() { m_dropDown.Close(); }

LRESULT CSubMenu::OnDropDownMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        m_dropDown.Paint(COLOR_BTNTEXT);
        return 0;
    case WM_ERASEBKGND:
        return 0;
    case WM_KEYDOWN:
        if (m_dropDown.NavigationKey(wParam)) {
            // Up and Down end here, while Home and End still go on to the items after the
            // selection has moved.
            if (wParam == VK_UP || wParam == VK_DOWN)
                return 0;
        } else if (wParam == VK_ESCAPE) {
            if (m_highlighted)
                SendMessageW(m_parent, GM_CLOSEMENUS, 0, 0);
        } else if (wParam == VK_LEFT) {
            // Close clears the highlighted item first, so a CMenuPoint ignores the Left routed
            // below instead of answering it with GM_PREVELEMENT.
            Close();
        }
        m_dropDown.Route(message, wParam, lParam);
        return 0;
    case WM_MOUSELEAVE:
        m_dropDown.LeaveTracked();
        m_dropDown.Route(message, wParam, lParam);
        return 0;
    case GM_NEXTELEMENT:
        // The nested item's id has no meaning in the parent menu, so this submenu's own id
        // replaces it.
        SendMessageW(m_parent, message, WPARAM(m_id), 0);
        return 0;
    default: return m_dropDown.RouteOrCallPrevious(message, wParam, lParam);
    }
}

}  // namespace dwnd
