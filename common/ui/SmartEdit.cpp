// The in-place edit box.
#include "common/ui/SmartEdit.h"

#include "common/ui/AnsiText.h"

namespace common {

CSmartEdit::~CSmartEdit()
{
    HWND h = UnsubclassWindow();
    if (m_owned && h && IsWindow(h))
        ::DestroyWindow(h);
}

HWND CSmartEdit::Create(HWND owner) noexcept
{
    return CreateWindowOfStyle(WS_POPUP | ES_AUTOHSCROLL, owner, owner);
}

HWND CSmartEdit::Create(DWORD style, HWND parent, HWND notify) noexcept
{
    if (style == 0)
        style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    return CreateWindowOfStyle(style, parent, notify);
}

HWND CSmartEdit::CreateWindowOfStyle(DWORD style, HWND parent, HWND notify) noexcept
{
    if (m_hWnd)
        return nullptr;
    HWND h = CreateEditorWindow(u"KvSmartEdit", u"EDIT", 0, style, parent);
    // Ownership and the notification target are set after subclassing has worked, so a failed
    // attempt leaves the object as it was and Create can be called again.
    if (!h || !SubclassWindow(h)) {
        if (h)
            ::DestroyWindow(h);
        return nullptr;
    }
    m_owned = true;
    m_notify = notify;
    return h;
}

void CSmartEdit::Show(const char16_t* text, const RECT& rc, int leftMargin) noexcept
{
    if (!m_hWnd)
        return;
    SetAnsiWindowText(m_hWnd, text ? text : u"");
    SendMessageW(m_hWnd, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(leftMargin, 0));
    // An end beyond the text stops at its last character, so this selects up to 65535 characters
    // and typing replaces the old value.
    SendMessageW(m_hWnd, EM_SETSEL, 0, 0xFFFF);
    SendMessageW(m_hWnd, EM_SCROLLCARET, 0, 0);
    MoveWindow(m_hWnd, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, TRUE);
    ShowWindow(m_hWnd, SW_SHOW);
    // The focus comes last: WM_SETFOCUS records the text now in the box as the one that later
    // changes are measured against.
    SetFocus(m_hWnd);
}

std::u16string CSmartEdit::Text() const { return m_hWnd ? AnsiWindowText(m_hWnd) : std::u16string(); }

// Sends IPN_COMMIT when the text differs from m_committed, and stores the new text before sending.
// A second call for the same edit therefore finds no difference and stays silent. If copying the
// text throws, nothing is sent.
void CSmartEdit::Commit() noexcept
{
    try {
        std::u16string text = Text();
        if (text == m_committed)
            return;
        m_committed = std::move(text);
    } catch (...) {
        return;
    }
    NMHDR hdr{m_hWnd, UINT_PTR(kSmartEditId), IPN_COMMIT};
    SendMessageW(m_notify, WM_NOTIFY, kSmartEditId, reinterpret_cast<LPARAM>(&hdr));
}

bool CSmartEdit::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept
{
    switch (msg) {
    case WM_SETFOCUS:
        try {
            m_committed = Text();
        } catch (...) {
        }
        return false;
    case WM_KILLFOCUS: {
        // The owner may destroy the box while it handles IPN_COMMIT, so the handle is kept in a
        // local and tested before hiding.
        HWND self = m_hWnd;
        Commit();
        if (IsWindow(self))
            ShowWindow(self, SW_HIDE);
        result = DefWindowProc(msg, wParam, lParam);
        return true;
    }
    case WM_KEYDOWN:
        if (wParam == VK_RETURN) {
            // Losing the focus already commits and hides the box. With "10" changed to "42", that
            // first Commit stores "42" and notifies, and the call below then returns early.
            SetFocus(m_notify);
            Commit();
            result = 0;
            return true;
        }
        if (wParam == VK_ESCAPE) {
            try {
                // Taking the abandoned text as committed makes the Commit in WM_KILLFOCUS see no
                // change, so the owner hears nothing. The box itself keeps the typed text until
                // the next Show.
                m_committed = Text();
            } catch (...) {
            }
            SetFocus(m_notify);
            result = 0;
            return true;
        }
        return false;
    default:
        return false;
    }
}

}  // namespace common
