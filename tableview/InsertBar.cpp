// The insert bar window: its tool bar, its frame and the commands it passes
// on.
#include "InsertBar.h"

#include "Tavrin.h"
#include "kit/ViewUtilities.h"

#include <kvgdi/wingdi.h>
#include <kvwin/commctrl.h>

namespace tavrin {

// Wraps a tool bar in a small child window that fits itself to the bar and draws a raised edge
// around it. Create leads to OnCreate, which makes the bar, sizes the window and shows it; after
// that the window only paints its edge and hands the bar's commands to its parent. The window goes
// when the object does.
CInsertWnd::~CInsertWnd()
{
    if (m_hWnd && IsWindow(m_hWnd))
        DestroyWindow(m_hWnd);
}

HWND CInsertWnd::Create(int commandID, HWND parent, int controlID) noexcept
{
    // Has to be set before the window is made: OnCreate runs inside WindowImpl::Create and reads
    // the command from here.
    m_commandID = commandID;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.hInstance = Library().instance;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kInsertWindowClassName;
    return WindowImpl::Create(wc, parent, RECT{0, 0, 0, 0}, nullptr, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                              0, UINT(controlID));
}

bool CInsertWnd::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept
{
    switch (msg) {
    case WM_CREATE:
        OnCreate(hWnd);
        result = 0;
        return true;
    case WM_PAINT:
        OnPaint(hWnd);
        result = 0;
        return true;
    case WM_COMMAND:
        SendMessageW(GetParent(hWnd), WM_COMMAND, wParam, lParam);
        result = 0;
        return true;
    default:
        return false;
    }
}

void CInsertWnd::OnCreate(HWND hWnd) noexcept
{
    const int buttons[] = {m_commandID, -1};
    const POINT origin{0, 0};
    HWND toolbar = kit::CreateToolbar(&origin, hWnd, kInsertToolbarId, kInsertToolbarResource, buttons);
    // Without a tool bar the window still exists, but it stays hidden and without a size, and
    // Create does not fail for it.
    if (!toolbar)
        return;
    SIZE size{};
    SendMessageW(toolbar, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&size));
    // A 2-pixel frame on every side.
    SetWindowPos(toolbar, nullptr, 2, 2, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // Two pixels on both sides add 4 each way: a bar of 23 x 22 gives a window of 27 x 26.
    SetWindowPos(hWnd, nullptr, 0, 0, size.cx + 4, size.cy + 4, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(hWnd, SW_SHOW);
}

void CInsertWnd::OnPaint(HWND hWnd) noexcept
{
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(hWnd, &ps);
    if (dc) {
        RECT client{};
        GetClientRect(hWnd, &client);
        const int w = client.right, h = client.bottom;
        HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
        HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
        HGDIOBJ old = SelectObject(dc, light);
        // LineTo leaves out its end point, so a line to w covers the pixels 0 to w - 1. The shadow
        // lines are drawn second and therefore own the two corners they share with the light ones,
        // bottom left and top right.
        MoveToEx(dc, 0, 0, nullptr);
        LineTo(dc, w, 0);
        MoveToEx(dc, 0, 0, nullptr);
        LineTo(dc, 0, h);
        SelectObject(dc, shadow);
        MoveToEx(dc, 0, h - 1, nullptr);
        LineTo(dc, w, h - 1);
        MoveToEx(dc, w - 1, 0, nullptr);
        LineTo(dc, w - 1, h);
        // A pen must not be selected into a device context when it is deleted, so the old one goes
        // back first.
        SelectObject(dc, old);
        DeleteObject(light);
        DeleteObject(shadow);
    }
    EndPaint(hWnd, &ps);
}

}  // namespace tavrin
