// The in-place drop-down list.
#include "common/ui/PopupList.h"

namespace common {

CPopupList::~CPopupList()
{
    // Detaching first keeps the messages of the destruction away from an object that is already
    // going. The window may also be gone before the object, as Windows destroys owned popups with
    // their owner, hence the IsWindow test.
    HWND h = UnsubclassWindow();
    if (m_owned && h && IsWindow(h))
        ::DestroyWindow(h);
}

HWND CPopupList::Create(HWND owner) noexcept
{
    if (m_hWnd)
        return nullptr;
    const DWORD style =
        WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL | WS_THICKFRAME | LBS_NOINTEGRALHEIGHT;
    HWND h = CreateEditorWindow(u"KvPopupList", u"LISTBOX", WS_EX_CLIENTEDGE, style, owner);
    // A window that was made but could not be subclassed is destroyed here, because m_owned is
    // still false and the destructor would leave it alone.
    if (!h || !SubclassWindow(h)) {
        if (h)
            ::DestroyWindow(h);
        return nullptr;
    }
    m_owned = true;
    m_owner = owner;
    return h;
}

void CPopupList::Notify(UINT code) noexcept
{
    NMHDR hdr{m_hWnd, UINT_PTR(kPopupListId), code};
    SendMessageW(m_owner, WM_NOTIFY, kPopupListId, reinterpret_cast<LPARAM>(&hdr));
}

void CPopupList::Choose() noexcept
{
    if (SendMessageW(m_hWnd, LB_GETCURSEL, 0, 0) == LB_ERR)
        return;
    // SetFocus sends WM_KILLFOCUS to the list before it returns, so the list is hidden and
    // IPN_HIDDEN delivered ahead of IPN_COMMIT. The owner may destroy the list while handling
    // that, so the handle is kept in a local and tested before a member is used again.
    HWND self = m_hWnd;
    SetFocus(m_owner);
    if (!IsWindow(self))
        return;
    Notify(IPN_COMMIT);
    SendMessageW(m_owner, WM_COMMAND, MAKEWPARAM(kPopupListId, kPopupListChosen), reinterpret_cast<LPARAM>(self));
}

bool CPopupList::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept
{
    switch (msg) {
    case WM_KILLFOCUS:
        ShowWindow(m_hWnd, SW_HIDE);
        Notify(IPN_HIDDEN);
        return false;
    case WM_NCHITTEST:
        // Only the right and bottom edges and the bottom-right corner size
        // the list: it hangs from the cell it edits.
        result = DefWindowProc(msg, wParam, lParam);
        switch (result) {
        case HTLEFT:
        case HTTOP:
        case HTTOPLEFT:
        case HTTOPRIGHT:
        case HTBOTTOMLEFT:
            result = HTCLIENT;
            break;
        default:
            break;
        }
        return true;
    case WM_KEYDOWN:
        if (wParam == VK_RETURN) {
            Choose();
            result = 0;
            return true;
        }
        if (wParam == VK_ESCAPE) {
            // Moving the focus is enough: the WM_KILLFOCUS case hides the list and sends
            // IPN_HIDDEN, and no commit follows.
            SetFocus(m_owner);
            result = 0;
            return true;
        }
        return false;
    case WM_LBUTTONDBLCLK:
        Choose();
        result = 0;
        return true;
    default:
        return false;
    }
}

}  // namespace common
