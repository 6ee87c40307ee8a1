// dwnd::CPreFilter: what a profile does with a thread-hook message before its
// docking panel sees it: it swallows the mouse move that a newly shown menu
// or a keyboard move in a menu would cause under a resting cursor, closes an
// open drop-down menu when the focus goes elsewhere, and keeps mouse-leave
// tracking on the window under the mouse.
#pragma once

#include <kvwin/windows.h>

namespace dwnd {

class CPreFilter {
public:
    explicit CPreFilter(HWND main) noexcept : m_main(main) {}

    // True when the message is swallowed.
    bool Run(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    HWND PopupOwner() const noexcept { return m_popupOwner; }

private:
    bool SuppressMouseMove(UINT message, WPARAM wParam) noexcept;
    bool TrackPopupOwner(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    bool MenuStaysOpen(HWND losing, HWND receiving) const noexcept;
    void CloseMenus() noexcept;
    void TrackHover(HWND window, UINT message) noexcept;

    bool m_suppressMouseMove = false;
    HWND m_popupOwner = nullptr;
    bool m_clickActivation = false;
    HWND m_main;
    HWND m_hovered = nullptr;
};

}  // namespace dwnd
