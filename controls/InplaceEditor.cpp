// The in-place editor's window (see the plug-in note in InplaceEditor.h).
#include "InplaceEditor.h"

#include <kvcom/text.h>
#include <kvgdi/wingdi.h>
#include <kvwin/commctrl.h>

namespace hestrum {

CInplaceEditor::~CInplaceEditor()
{
    if (m_hWnd && IsWindow(m_hWnd))
        DestroyWindow(m_hWnd);
}

HWND CInplaceEditor::Create(DWORD style, HWND parent, HWND notifyWindow) noexcept
{
    if (style == 0)
        style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    m_hWnd = CreateWindowExW(0, u"EDIT", u"", style, 0, 0, 0, 0, parent, nullptr, nullptr, nullptr);
    if (!m_hWnd)
        return nullptr;
    SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    m_notifyWindow = notifyWindow;
    return m_hWnd;
}

void CInplaceEditor::Show(const char16_t* text, const RECT& rc, int leftMargin) noexcept
{
    if (!m_hWnd)
        return;
    // The editor holds ANSI texts: what cannot be written in the code page
    // does not survive, as in every ANSI edit box.
    SetWindowTextW(m_hWnd, kv::FromAnsi(kv::ToAnsi(text ? text : u"")).c_str());
    SendMessageW(m_hWnd, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(leftMargin, 0));
    SendMessageW(m_hWnd, EM_SETSEL, 0, 0xFFFF);
    SendMessageW(m_hWnd, EM_SCROLLCARET, 0, 0);
    MoveWindow(m_hWnd, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, TRUE);
    ShowWindow(m_hWnd, SW_SHOW);
    SetFocus(m_hWnd);
}

}  // namespace hestrum
