/*
 * Runs one title of the menu bar as a state machine over kNormal, kHot, kArmed and kOpen. kArmed
 * means that menu mode is on but this title's drop-down is closed, so moving the mouse onto it
 * opens it without a click. Messages to the band window arrive through OnMessage, those to the
 * drop-down through OnDropDownMessage. The title does not address its neighbours directly: it
 * sends requests to the band, and reacts to the same GM_ messages when they reach it.
 */
#include "menus/MainMenuItem.h"

#include "menus/MenuModel.h"

#include <kvcom/text.h>
#include <kvgdi/wingdi.h>
#include <kvwin/windows.h>

namespace dwnd {

HRESULT CMainMenuItem::CreateWnd(HWND band) noexcept
{
    HRESULT hr = CreateOwned(band, SIZE{8, 4});
    // The band is kept even when the drop-down could not be made; only an invalid window is not
    // stored.
    if (hr != E_INVALIDARG)
        m_band = band;
    return hr;
}

HRESULT CMainMenuItem::ShowWnd(int show) noexcept
{
    if (!show) {
        m_state = kNormal;
        if (m_dropDown.IsOpen())
            ShowWindow(m_dropDown.Window(), SW_HIDE);
    }
    return S_OK;
}

HRESULT CMainMenuItem::GetWndHandle(HWND* window) noexcept
{
    if (window)
        *window = m_dropDown.Window();
    return S_FALSE;
}

HRESULT CMainMenuItem::LoadParameters(IXmlNodeElement* element) noexcept
{
    HRESULT hr = CDropDownOwner::LoadParameters(element);
    // Must follow the base call, which turns "_File" into "&File"; the mnemonic is then "f".
    m_mnemonic = MnemonicOf(m_text);
    return hr;
}

HRESULT CMainMenuItem::Draw(HDC dc) noexcept
{
    if (!dc)
        return E_FAIL;
    // An armed title looks the same as a normal one.
    bool lit = m_state == kHot || m_state == kOpen;
    FillRect(dc, &m_rect, GetSysColorBrush(lit ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
    DrawMenuText(dc, m_text, m_rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE,
                 GetSysColor(lit ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT));
    return S_OK;
}

HRESULT CMainMenuItem::SetLayoutMode(int mode) noexcept
{
    m_dockSide = mode;
    return S_OK;
}

void CMainMenuItem::ToBand(UINT message, WPARAM wParam) const { SendMessageW(m_band, message, wParam, 0); }

void CMainMenuItem::SlideOpen()
{
    // On GM_ACTIVATE with 0 an open title closes and becomes armed, while an armed one keeps its
    // state, so this title is still ready to open.
    ToBand(GM_ACTIVATE, 0);
    Repaint(m_band);
    Open();
    m_state = kOpen;
}

void CMainMenuItem::EnterMenuMode()
{
    ToBand(GM_MENUMODE, 1);
    ToBand(GM_ARMMENUS, 1);
    Repaint(m_band);
    Open();
    // Set last, because GM_ARMMENUS reaching this title while it is kNormal would make it kArmed.
    m_state = kOpen;
}

bool CMainMenuItem::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_MOUSEMOVE:
        if (Inside(lParam)) {
            if (m_state == kNormal) {
                ToBand(GM_ACTIVATE, 0);
                // This only invalidates the title; it is painted later, with the state set on the
                // next line.
                Repaint(m_band);
                m_state = kHot;
            } else if (m_state == kArmed) {
                SlideOpen();
            }
        } else if (m_state == kHot) {
            Repaint(m_band);
            m_state = kNormal;
        }
        return false;
    case WM_MOUSELEAVE:
        if (m_state == kHot) {
            Repaint(m_band);
            m_state = kNormal;
        }
        return false;
    case WM_LBUTTONDOWN:
        if (!Inside(lParam))
            return false;
        if (m_state == kHot) {
            EnterMenuMode();
        } else if (m_state == kOpen) {
            // A click on the open title ends menu mode. The mouse is still over it, so it ends as
            // kHot, not kNormal.
            ToBand(GM_ARMMENUS, 0);
            Repaint(m_band);
            Close();
            ToBand(GM_MENUMODE, 0);
            m_state = kHot;
        }
        return false;
    case WM_SYSCHAR:
        // The mnemonic is stored in lower case, so Alt+F and Alt+Shift+F both match "f". The test
        // for 0 keeps a title without a mnemonic from matching.
        if ((m_state == kNormal || m_state == kHot) && m_mnemonic && kv::ToLower(char16_t(wParam)) == m_mnemonic) {
            EnterMenuMode();
            return true;
        }
        return false;
    case GM_ACTIVATE:
        // Nonzero asks this title to open; 0 asks it to give way to another, keeping menu mode by
        // going from open to armed.
        if (wParam) {
            if (m_state == kNormal) {
                EnterMenuMode();
            } else if (m_state == kArmed) {
                SlideOpen();
            }
            return true;
        }
        if (m_state == kHot) {
            Repaint(m_band);
            m_state = kNormal;
        } else if (m_state == kOpen) {
            Close();
            Repaint(m_band);
            m_state = kArmed;
        }
        return m_dropDown.Route(GM_ACTIVATE, 0, 0);
    case GM_ARMMENUS:
        // Hot and open titles are left as they are.
        if (wParam && m_state == kNormal)
            m_state = kArmed;
        else if (!wParam && m_state == kArmed)
            m_state = kNormal;
        return false;
    case GM_CLOSEMENUS:
        // The entries get the message before their drop-down is hidden. The window is hidden
        // directly, not through Close, so this step does not move the focus to the band.
        m_dropDown.Route(GM_CLOSEMENUS, 0, 0);
        if (m_dropDown.Window())
            ShowWindow(m_dropDown.Window(), SW_HIDE);
        m_dropDown.highlighted = -1;
        Repaint(m_band);
        m_state = kNormal;
        return false;
    case GM_KEYDOWN:
    case GM_KEYUP:
        // Passed on in every state, so the entries receive accelerator keys while the drop-down is
        // closed too.
        return m_dropDown.Route(message, wParam, lParam, true);
    default: return false;
    }
}

void CMainMenuItem::Open()
{
    // Without entries no window appears, yet the callers still set kOpen and menu mode goes on.
    if (m_dropDown.Entries().empty() || !m_dropDown.Window())
        return;
    RECT title = m_rect;
    // Left and top, then right and bottom, lie next to each other in a RECT, so each pair can be
    // converted as a POINT.
    ClientToScreen(m_band, reinterpret_cast<POINT*>(&title.left));
    ClientToScreen(m_band, reinterpret_cast<POINT*>(&title.right));
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    m_dropDown.OpenAt(TitleDropDownOrigin(title, m_dropDown.Size(), m_dockSide, work), true);
}

void CMainMenuItem::Close()
{
    // The focus goes to the band first, so the drop-down does not hold it while closing.
    if (m_band)
        SetFocus(m_band);
    m_dropDown.Close();
}

LRESULT CMainMenuItem::OnDropDownMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        m_dropDown.Paint(COLOR_WINDOWTEXT);
        return 0;
    case WM_ERASEBKGND:
        return 0;
    case WM_KEYDOWN:
        if (m_state == kOpen && !m_dropDown.NavigationKey(wParam)) {
            bool nothingHighlighted = m_dropDown.highlighted < 0;
            if (wParam == VK_ESCAPE) {
                ToBand(GM_CLOSEMENUS, 0);
                return 0;
            }
            // Left and Right change titles only when no entry is highlighted; otherwise the key is
            // just routed to the entries, where a submenu may use it.
            if (wParam == VK_LEFT && nothingHighlighted)
                SendMessageW(m_band, GM_PREVELEMENT, WPARAM(m_id), 0);
            else if (wParam == VK_RIGHT && nothingHighlighted)
                SendMessageW(m_band, GM_NEXTELEMENT, WPARAM(m_id), 0);
        }
        m_dropDown.Route(message, wParam, lParam);
        return 0;
    case WM_MOUSELEAVE:
        m_dropDown.LeaveTracked();
        m_dropDown.highlighted = -1;
        m_dropDown.Route(message, wParam, lParam);
        return 0;
    case GM_PREVELEMENT:
    case GM_NEXTELEMENT:
        // The sender's number is replaced by this title's, since the band needs to know which
        // title to step from.
        SendMessageW(m_band, message, WPARAM(m_id), 0);
        return 0;
    default: return m_dropDown.RouteOrCallPrevious(message, wParam, lParam);
    }
}

}  // namespace dwnd
