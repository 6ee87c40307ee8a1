#include "bands/PanelBar.h"

#include <kvwin/windows.h>

namespace dwnd {

void CPanelBar::AddBand(const std::u16string& name, IGUIBand* band)
{
    if (!band)
        return;
    m_names.push_back(name);
    m_bands.emplace_back(band);
    if (name == u"Menu")
        m_menuBand = band;
}

void CPanelBar::ShowAll() noexcept
{
    for (auto& band : m_bands)
        band->ShowWnd(1);
}

void CPanelBar::HideAll() noexcept
{
    for (auto& band : m_bands)
        band->ShowWnd(0);
}

void CPanelBar::SetDockingArea(const RECT& area) noexcept
{
    m_area = area;
    if (IsWindow(m_container))
        MoveWindow(m_container, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
}

HWND CPanelBar::MenuWindow() const noexcept
{
    HWND window = nullptr;
    if (m_menuBand)
        m_menuBand->GetWndHandle(&window);
    return IsWindow(window) ? window : nullptr;
}

LRESULT CPanelBar::ToMenuBand(UINT message, WPARAM wParam, LPARAM lParam) const noexcept
{
    HWND window = MenuWindow();
    auto proc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
    return proc ? CallWindowProcW(proc, window, message, wParam, lParam) : 0;
}

bool CPanelBar::OnMainWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) noexcept
{
    if (!m_handling)
        return false;
    switch (message) {
    case WM_MOVE:
        // A minimised window reports negative positions: the origin stays.
        if (!(LOWORD(lParam) & 0x8000) && !(HIWORD(lParam) & 0x8000))
            m_clientOrigin = POINT{LOWORD(lParam), HIWORD(lParam)};
        return false;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSCHAR:
        if (!MenuWindow())
            return false;
        *result = ToMenuBand(message, wParam, lParam);
        return true;
    default: return false;
    }
}

bool CPanelBar::OnThreadMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    if (!m_handling)
        return false;
    if (message == GM_MENUMODE && wParam)
        m_menuModeWindow = window;
    if (message != WM_SYSKEYDOWN || !MenuWindow())
        return false;
    ToMenuBand(message, wParam, lParam);
    return true;
}

bool CPanelBar::OnFilterMessage(UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    if (!m_handling || (message != WM_KEYDOWN && message != WM_KEYUP) || !MenuWindow())
        return false;
    return ToMenuBand(message == WM_KEYDOWN ? GM_KEYDOWN : GM_KEYUP, wParam, lParam) == 0;
}

}  // namespace dwnd
