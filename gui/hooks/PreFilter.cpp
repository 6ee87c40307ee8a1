#include "hooks/PreFilter.h"

#include "idl/QMGUILibrary.h"

namespace dwnd {

namespace {

// True when ancestor is window or lies on its chain of parents and owners.
bool IsAncestor(HWND ancestor, HWND window) noexcept
{
    for (HWND w = window; w; w = GetParent(w))
        if (w == ancestor)
            return true;
    return false;
}

}  // namespace

bool CPreFilter::Run(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    if (SuppressMouseMove(message, wParam))
        return true;
    if (TrackPopupOwner(window, message, wParam, lParam))
        return true;
    TrackHover(window, message);
    return false;
}

bool CPreFilter::SuppressMouseMove(UINT message, WPARAM wParam) noexcept
{
    if ((message == WM_SHOWWINDOW && wParam == 1) || (message == WM_KEYDOWN && wParam == VK_LEFT)) {
        m_suppressMouseMove = true;
        return false;
    }
    if (message != WM_MOUSEMOVE || !m_suppressMouseMove)
        return false;
    // Cleared first: the hooks see the move taken out of the queue here too.
    m_suppressMouseMove = false;
    MSG pending{};
    PeekMessageW(&pending, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE);
    return true;
}

bool CPreFilter::TrackPopupOwner(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    if (message == GM_MENUMODE) {
        m_popupOwner = wParam && IsWindow(window) ? window : nullptr;
        return false;
    }
    if (m_popupOwner && message == WM_MOUSEMOVE && window != m_popupOwner && !IsAncestor(m_popupOwner, window))
        return true;
    if (message == WM_SYSCOMMAND && window == m_main) {
        message = WM_KILLFOCUS;
        wParam = 0;
    }
    if (m_popupOwner && message == WM_KILLFOCUS) {
        if (!MenuStaysOpen(window, reinterpret_cast<HWND>(wParam)))
            CloseMenus();
        m_clickActivation = false;
    } else if (m_popupOwner && message == GM_CLOSEMENUS) {
        // An element of a drop-down asks its own window to close: the whole
        // menu closes, through the window that opened it.
        if (window == m_popupOwner)
            m_popupOwner = nullptr;
        else
            CloseMenus();
    }
    if (message == WM_ACTIVATE)
        m_clickActivation = LOWORD(wParam) == WA_CLICKACTIVE;
    (void)lParam;
    return false;
}

bool CPreFilter::MenuStaysOpen(HWND losing, HWND receiving) const noexcept
{
    if (!receiving)
        return false;
    if (IsAncestor(losing, receiving) || IsAncestor(m_popupOwner, receiving) || receiving == m_popupOwner)
        return true;
    for (HWND w = losing; w && w != m_popupOwner; w = GetParent(w))
        if (w == receiving)
            return true;
    return !m_clickActivation && GetParent(m_popupOwner) == receiving;
}

void CPreFilter::CloseMenus() noexcept
{
    PostMessageW(m_popupOwner, GM_CLOSEMENUS, 0, 0);
    m_popupOwner = nullptr;
    // What the user did before the click is handled before the click goes on.
    MSG pending{};
    while (PeekMessageW(&pending, nullptr, 0, 0, PM_REMOVE)) {
        if (pending.message == WM_MOUSEMOVE)
            continue;
        TranslateMessage(&pending);
        DispatchMessageW(&pending);
    }
}

void CPreFilter::TrackHover(HWND window, UINT message) noexcept
{
    if (message == WM_MOUSELEAVE) {
        m_hovered = nullptr;
        return;
    }
    if (message != WM_MOUSEMOVE || window == m_hovered)
        return;
    m_hovered = window;
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE | TME_HOVER, window, HOVER_DEFAULT};
    TrackMouseEvent(&track);
}

}  // namespace dwnd
