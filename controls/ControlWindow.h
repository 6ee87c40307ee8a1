// The base of the three controls and the class window procedure that gives
// every window of a control class exactly one control object for its life.
#pragma once

#include <kvwin/windows.h>

namespace hestrum {

// One control object per window: made by the class procedure at the first
// message, subclassing its window, deleted after WM_NCDESTROY.
class CControlWindow {
public:
    virtual ~CControlWindow();
    CControlWindow(const CControlWindow&) = delete;
    CControlWindow& operator=(const CControlWindow&) = delete;

    HWND m_hWnd = nullptr;

    // The control object of a window of the three classes, or null.
    static CControlWindow* FromHandle(HWND hwnd) noexcept;

    // Control objects alive in the process (for leak checks in tests).
    static int LiveCount() noexcept;

protected:
    CControlWindow() noexcept;
    // The control's message map; what it does not handle goes to
    // DefWindowProcA.
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) = 0;

private:
    template <class T>
    friend LRESULT ControlClassProc(HWND, UINT, WPARAM, LPARAM) noexcept;
    // Sets the window's procedure to the object's and passes the first
    // message on.
    static LRESULT Attach(CControlWindow* control, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept;
    static LRESULT ObjectProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept;
};

// The class procedure of control type T: the first message to a new window
// makes its T, which then takes the window's procedure over.
template <class T>
LRESULT ControlClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept
{
    T* control = nullptr;
    try {
        control = new T();
    } catch (...) {
        return msg == WM_NCCREATE ? FALSE : DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    return CControlWindow::Attach(control, hwnd, msg, wParam, lParam);
}

}  // namespace hestrum
