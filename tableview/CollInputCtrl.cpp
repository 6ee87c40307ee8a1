// The choice editor's window: its class background and the keys it passes
// to the view.
#include "CollInputCtrl.h"

#include "EditorWindows.h"

namespace tavrin {

// Hands the cell-moving keys, context menu requests and wheel turns that reach the window on to
// its parent. The object owns its window and takes it down when it dies.
CCollInputCtrl::~CCollInputCtrl()
{
    if (m_hWnd && IsWindow(m_hWnd))
        DestroyWindow(m_hWnd);
}

HWND CCollInputCtrl::Create(HWND parent, const RECT& rect, DWORD style, UINT id) noexcept
{
    const WNDCLASSEXW wc = EditorWindowClass(u"TavrinCollInputCtrl", COLOR_BTNSHADOW);
    return WindowImpl::Create(wc, parent, rect, nullptr, style, 0, id);
}

bool CCollInputCtrl::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                          LRESULT& result) noexcept
{
    result = 0;
    switch (msg) {
    case WM_KEYDOWN:
        // Posted, so this handler has returned before the parent acts on the key. Other keys end
        // here as well, since the message counts as handled.
        if (IsCellMoveKey(wParam))
            PostMessageW(GetParent(hWnd), WM_KEYDOWN, wParam, lParam);
        return true;
    case WM_CONTEXTMENU:
    case WM_MOUSEWHEEL:
        SendMessageW(GetParent(hWnd), msg, wParam, lParam);
        return true;
    default:
        return false;
    }
}

}  // namespace tavrin
