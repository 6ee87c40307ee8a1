// The base of the three controls and their window procedure.
#include "ControlWindow.h"

#include <atomic>

namespace hestrum {
namespace {

// The property under which a window keeps its control object.
constexpr const char16_t* kControlProperty = u"Hestrum.Control";

std::atomic<int> g_liveControls{0};

}  // namespace

CControlWindow::CControlWindow() noexcept { ++g_liveControls; }

CControlWindow::~CControlWindow() { --g_liveControls; }

CControlWindow* CControlWindow::FromHandle(HWND hwnd) noexcept
{
    return static_cast<CControlWindow*>(GetPropW(hwnd, kControlProperty));
}

int CControlWindow::LiveCount() noexcept { return g_liveControls; }

LRESULT CControlWindow::Attach(CControlWindow* control, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept
{
    control->m_hWnd = hwnd;
    // The class procedure makes a new control on every call, so it must not run again for this
    // window. DefWindowProcA stands in until the property is set and ObjectProc can find the
    // control.
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcA));
    SetPropW(hwnd, kControlProperty, control);
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CControlWindow::ObjectProc));
    return ObjectProc(hwnd, msg, wParam, lParam);
}

LRESULT CControlWindow::ObjectProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept
{
    auto* control = static_cast<CControlWindow*>(GetPropW(hwnd, kControlProperty));
    if (!control)
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    LRESULT result = 0;
    // An exception must not leave a window procedure, and this function is noexcept, so a throw
    // ends here as result 0.
    try {
        result = control->WindowProc(msg, wParam, lParam);
    } catch (...) {
        result = 0;
    }
    // This is the last message a window receives. The control is deleted only after its own
    // handler has returned.
    if (msg == WM_NCDESTROY) {
        RemovePropW(hwnd, kControlProperty);
        delete control;
    }
    return result;
}

}  // namespace hestrum
