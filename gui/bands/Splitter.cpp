/*
 * Turns mouse input on a child window into WM_NOTIFY messages for the main window. The constructor
 * registers the window class on first use, creates the window hidden with no size, and stores the
 * object in the window's user data, where WindowProc finds it and hands each message to OnMessage.
 * Nothing is seen until the owner calls both Move and Show. Mouse capture, not a flag of its own,
 * marks a drag in progress.
 */
#include "bands/Splitter.h"

#include "ElementHelpers.h"

#include <kvgdi/wingdi.h>

namespace dwnd {

namespace {

constexpr char16_t kSplitterClassName[] = u"QMFennix Sizing Bar";

void RegisterSplitterClass(WNDPROC proc)
{
    WNDCLASSEXW wc{sizeof wc};
    // A class name can be registered only once per module, so later bars reuse the class the first
    // one registered.
    if (GetClassInfoExW(nullptr, kSplitterClassName, &wc))
        return;
    wc = WNDCLASSEXW{sizeof wc};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = kSplitterClassName;
    RegisterClassExW(&wc);
}

}  // namespace

CSplitter::CSplitter(HWND main, bool horizontal, bool enabled) noexcept
    : m_main(main), m_horizontal(horizontal), m_enabled(enabled)
{
    RegisterSplitterClass(&WindowProc);
    m_window = CreateWindowExW(0, kSplitterClassName, nullptr, WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0, main, nullptr,
                               nullptr, nullptr);
    // Messages sent while CreateWindowExW runs find no object yet, so WindowProc gives them to
    // DefWindowProcW.
    if (m_window)
        SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

CSplitter::~CSplitter()
{
    // The window may already have gone with its parent. The user data is cleared first so that the
    // messages sent by DestroyWindow no longer reach this object.
    if (IsWindow(m_window)) {
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        DestroyWindow(m_window);
    }
}

void CSplitter::Move(const RECT& rc) noexcept
{
    if (!m_window)
        return;
    MoveWindow(m_window, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, TRUE);
    InvalidateRect(m_window, nullptr, FALSE);
}

void CSplitter::Show(bool show) noexcept
{
    if (m_window)
        ShowWindow(m_window, show ? SW_SHOWNOACTIVATE : SW_HIDE);
}

LRESULT CSplitter::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    auto* bar = reinterpret_cast<CSplitter*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return bar ? bar->OnMessage(message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

void CSplitter::Notify(UINT code, LPARAM point) noexcept
{
    // The header can live on the stack because SendMessageW returns only after the main window has
    // handled it.
    NMHDR header{m_window, 0, code};
    SendMessageW(m_main, WM_NOTIFY, WPARAM(point), reinterpret_cast<LPARAM>(&header));
}

LRESULT CSplitter::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    switch (message) {
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND:
        return 0;
    case WM_SETCURSOR:
        SetCursor(LoadCursorW(nullptr, !m_enabled ? IDC_ARROW : m_horizontal ? IDC_SIZENS : IDC_SIZEWE));
        return 0;
    case WM_LBUTTONDOWN:
        if (m_enabled) {
            Notify(kSplitBegin, lParam);
            // Capture keeps the moves and the release coming to this window once the pointer has
            // left the thin bar.
            SetCapture(m_window);
        }
        return 0;
    case WM_MOUSEMOVE:
        if (GetCapture() == m_window)
            Notify(kSplitMove, lParam);
        return 0;
    case WM_LBUTTONUP:
        if (m_enabled && GetCapture() == m_window) {
            Notify(kSplitEnd, lParam);
            ReleaseCapture();
        }
        return 0;
    default: return DefWindowProcW(m_window, message, wParam, lParam);
    }
}

void CSplitter::Paint() noexcept
{
    PaintBuffered(m_window, [&](HDC dc, const RECT& client) {
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
        // The dark and light lines lie side by side to look etched: at y 0 and 1 when horizontal,
        // at x 0 and 1 otherwise.
        if (m_horizontal) {
            DrawSystemLine(dc, COLOR_BTNSHADOW, 0, 0, client.right, 0);
            DrawSystemLine(dc, COLOR_BTNHIGHLIGHT, 0, 1, client.right, 1);
        } else {
            DrawSystemLine(dc, COLOR_BTNSHADOW, 0, 0, 0, client.bottom);
            DrawSystemLine(dc, COLOR_BTNHIGHLIGHT, 1, 0, 1, client.bottom);
        }
    });
}

}  // namespace dwnd
