// The date editor's window: its picker, its background and the keys and
// notifications it passes to the view.
#include "DateInputCtrl.h"

#include "EditorWindows.h"
#include "TextInputCtrl.h"

#include <kvwin/commctrl.h>

#include <algorithm>

namespace tavrin {

// Holds a subclassed date-time picker and stands between it and the parent window. A date set from
// outside is kept in loaded_ and shown; a change notification from the picker sets changed_ and
// posts a message to the parent. Keys that the picker's wrapper passes up arrive here and are
// posted on, except Escape, which is dealt with here. The picker is made in WM_CREATE, so a date,
// format or font reaches it only when set after Create.
CDateInputCtrl::~CDateInputCtrl()
{
    if (m_hWnd && IsWindow(m_hWnd))
        DestroyWindow(m_hWnd);
    if (font_)
        DeleteObject(font_);
}

HWND CDateInputCtrl::Create(HWND parent, const RECT& rect, DWORD style, UINT id) noexcept
{
    const WNDCLASSEXW wc = EditorWindowClass(u"TavrinDateInputCtrl", COLOR_WINDOW);
    return WindowImpl::Create(wc, parent, rect, nullptr, style, 0, id);
}

HRESULT CDateInputCtrl::SetDate(const SYSTEMTIME* date) noexcept
{
    if (!date)
        return E_INVALIDARG;
    loaded_ = *date;
    if (picker_.m_hWnd)
        SendMessageW(picker_.m_hWnd, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&loaded_));
    // Cleared after the send, so that a change notification arriving during it cannot leave the
    // new date marked as changed.
    changed_ = false;
    return S_OK;
}

HRESULT CDateInputCtrl::GetDate(SYSTEMTIME* out) const noexcept
{
    if (!out)
        return E_INVALIDARG;
    // S_OK comes back even when nothing was written, so a caller that needs to know has to ask
    // PickerVisible or preset the output.
    if (PickerVisible())
        SendMessageW(picker_.m_hWnd, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(out));
    return S_OK;
}

HRESULT CDateInputCtrl::SetFormat(const char* format) noexcept
{
    if (picker_.m_hWnd)
        SendMessageW(picker_.m_hWnd, DTM_SETFORMATA, 0, reinterpret_cast<LPARAM>(format));
    return S_OK;
}

HRESULT CDateInputCtrl::SetColors(COLORREF back, COLORREF text) noexcept
{
    picker_.SetColors(back, text);
    return S_OK;
}

HRESULT CDateInputCtrl::SetFont(const LOGFONTA* font) noexcept
{
    if (!font)
        return E_INVALIDARG;
    // The new font is made before the old one is given up, so a failure here leaves the old font
    // in use.
    HFONT created = CreateFontIndirectA(font);
    if (!created)
        return E_FAIL;
    if (font_)
        DeleteObject(font_);
    font_ = created;
    if (picker_.m_hWnd)
        SendMessageW(picker_.m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    return S_OK;
}

bool CDateInputCtrl::IsUnchanged() const noexcept { return !PickerVisible() || !changed_; }

void CDateInputCtrl::OnFinalMessage(HWND) noexcept
{
    if (font_) {
        DeleteObject(font_);
        // Without this the destructor would delete the same font a second time.
        font_ = nullptr;
    }
}

bool CDateInputCtrl::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                          LRESULT& result) noexcept
{
    result = 0;
    switch (msg) {
    case WM_CREATE: {
        // The date editor is made whether or not its picker can be.
        HWND picker = CreateWindowExW(0, DATETIMEPICK_CLASSW, u"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, hWnd,
                                      reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kDatePickerId)),
                                      Library().instance, nullptr);
        if (picker)
            picker_.SubclassWindow(picker);
        return false;
    }
    case WM_SIZE:
        // A client area of 100 x 60 gives a picker of 100 x 20, one of 100 x 15 a picker of 100 x
        // 15.
        if (picker_.m_hWnd)
            MoveWindow(picker_.m_hWnd, 0, 0, LOWORD(lParam), std::min<int>(HIWORD(lParam), kDatePickerHeight), TRUE);
        return true;
    case WM_SETFOCUS:
        if (PickerVisible())
            SetFocus(picker_.m_hWnd);
        return true;
    case WM_ERASEBKGND: {
        RECT client{};
        GetClientRect(hWnd, &client);
        // The brush is made anew for each erase, so a colour given to SetColors shows at the next
        // erase although the window class has a fixed background.
        HBRUSH brush = CreateSolidBrush(picker_.BackColor());
        FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
        DeleteObject(brush);
        result = 1;
        return true;
    }
    case WM_NOTIFY:
        return OnNotify(reinterpret_cast<const NMHDR*>(lParam));
    case WM_KEYDOWN:
        OnKeyDown(wParam, lParam);
        return true;
    case WM_CHAR:
        // Enter alone goes on to the parent; other characters end here.
        if (wParam == 13)
            PostMessageW(GetParent(hWnd), WM_CHAR, 13, lParam);
        return true;
    case WM_CONTEXTMENU:
    case WM_MOUSEWHEEL:
        SendMessageW(GetParent(hWnd), msg, wParam, lParam);
        return true;
    default:
        return false;
    }
}

bool CDateInputCtrl::OnNotify(const NMHDR* header) noexcept
{
    if (!header || header->idFrom != kDatePickerId)
        return false;
    switch (header->code) {
    case DTN_DATETIMECHANGE:
        changed_ = true;
        PostMessageW(GetParent(m_hWnd), kEditorChangedMessage, 0, 0);
        return true;
    case DTN_DROPDOWN:
        // The wrapper tests this flag in its key handler, so it has to follow the calendar's
        // opening and closing exactly.
        picker_.SetDroppedDown(true);
        return true;
    case DTN_CLOSEUP:
        picker_.SetDroppedDown(false);
        return true;
    default:
        return false;
    }
}

void CDateInputCtrl::OnKeyDown(WPARAM key, LPARAM lParam) noexcept
{
    if (key == VK_ESCAPE) {
        // Escape puts the loaded date back and returns, so the parent never gets the key.
        if (picker_.m_hWnd)
            SendMessageW(picker_.m_hWnd, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&loaded_));
        changed_ = false;
        return;
    }
    if (IsCellMoveKey(key))
        PostMessageW(GetParent(m_hWnd), WM_KEYDOWN, key, lParam);
}

}  // namespace tavrin
