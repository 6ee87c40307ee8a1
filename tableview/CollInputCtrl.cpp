// The choice editor's window: its class background and the keys it passes
// to the view.
#include "CollInputCtrl.h"

#include "EditorWindowClass.h"

namespace tavrin {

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
        switch (wParam) {
        case VK_HOME:
        case VK_END:
            if (GetKeyState(VK_CONTROL) >= 0)
                return true;
            [[fallthrough]];
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT:
            PostMessageW(GetParent(hWnd), WM_KEYDOWN, wParam, lParam);
            return true;
        default:
            return true;
        }
    case WM_CONTEXTMENU:
    case WM_MOUSEWHEEL:
        SendMessageW(GetParent(hWnd), msg, wParam, lParam);
        return true;
    default:
        return false;
    }
}

}  // namespace tavrin
