/*
 * Keeps a list of menu items in one popup window and gives them their places, messages and
 * painting. Create comes first, then an Add for each item, then OpenAt; Close hides the window but
 * keeps the entries for the next opening. The highlighted index lives here while an item holds its
 * own highlight flag, and GM_ACTIVATE messages carry changes from one to the other. The free
 * functions measure and draw text and system marks for the items.
 */
#include "menus/PopupMenuWnd.h"

#include "common/Guarded.h"
#include "ElementHelpers.h"
#include "menus/MenuModel.h"
#include "pictures/ElementPicture.h"
#include "pictures/Palette.h"

#include <kvgdi/wingdi.h>
#include <kvwin/windows.h>

namespace dwnd {

SIZE MeasureMenuText(std::u16string_view text) noexcept
{
    SIZE size{0, 0};
    HDC screen = GetDC(nullptr);
    if (!screen)
        return size;
    HGDIOBJ old = SelectObject(screen, MenuFont());
    // Measured without the marks, because DrawTextW turns a mnemonic's "&" into an underline that
    // takes no width.
    std::u16string shown = WithoutMarks(text);
    GetTextExtentPoint32W(screen, shown.c_str(), int(shown.size()), &size);
    // An empty string measures 0 high, so the font's height is used and the row keeps its height.
    if (shown.empty()) {
        TEXTMETRICW metrics{};
        GetTextMetricsW(screen, &metrics);
        size.cy = metrics.tmHeight;
    }
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    return size;
}

void DrawMenuText(HDC dc, std::u16string_view text, RECT rc, UINT format, COLORREF colour) noexcept
{
    if (!dc)
        return;
    HGDIOBJ old = SelectObject(dc, MenuFont());
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldColour = SetTextColor(dc, colour);
    std::u16string copy(text);
    DrawTextW(dc, copy.c_str(), int(copy.size()), &rc, format);
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    SelectObject(dc, old);
}

void DrawSystemMark(HDC dc, int bitmap, int x, int y, COLORREF colour) noexcept
{
    HBITMAP mark = LoadBitmapW(nullptr, MAKEINTRESOURCEW(bitmap));
    if (!mark)
        return;
    DrawDarkPixels(dc, GridOfBitmap(mark), x, y, colour);
    DeleteObject(mark);
}

// Answers 0 by 0 when the bitmap cannot be loaded.
SIZE SystemMarkSize(int bitmap) noexcept
{
    HBITMAP mark = LoadBitmapW(nullptr, MAKEINTRESOURCEW(bitmap));
    BITMAP description{};
    if (mark) {
        GetObjectW(mark, sizeof description, &description);
        DeleteObject(mark);
    }
    return SIZE{description.bmWidth, description.bmHeight};
}

bool CPopupMenuWnd::Create(HWND owner, WNDPROC proc, void* element) noexcept
{
    RegisterElementWindowClass(kMenuPopupClassName);
    m_window = CreateWindowExW(0, kMenuPopupClassName, nullptr, WS_POPUP, 0, 0, 0, 0, owner, nullptr, nullptr, nullptr);
    if (!m_window)
        return false;
    // The user data goes in before the procedure, so proc can find its element from the first
    // message it gets.
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(element));
    m_previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
    return true;
}

void CPopupMenuWnd::Destroy() noexcept
{
    if (!m_window)
        return;
    // The system destroys an owned window together with its owner, so the handle may already be
    // dead here.
    if (IsWindow(m_window)) {
        // The element is detached first, so the messages that DestroyWindow sends no longer reach
        // it.
        SetWindowLongPtrW(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_previous));
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        DestroyWindow(m_window);
    }
    m_window = nullptr;
    m_entries.clear();
}

LRESULT CPopupMenuWnd::CallPrevious(UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    return m_previous ? CallWindowProcW(m_previous, m_window, message, wParam, lParam)
                      : DefWindowProcW(m_window, message, wParam, lParam);
}

LRESULT CPopupMenuWnd::RouteOrCallPrevious(UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    switch (message) {
    case WM_MOUSEMOVE:
        TrackLeave();
        // This moves the index alone; the message routed below lets the item light itself.
        HighlightAt(lParam);
        [[fallthrough]];
    case WM_SYSCHAR:
    case WM_LBUTTONUP:
    case WM_HOTKEY:
    case GM_ACTIVATE:
        Route(message, wParam, lParam);
        return 0;
    default: return CallPrevious(message, wParam, lParam);
    }
}

HRESULT CPopupMenuWnd::Add(IGUIElement* item, bool dropFailed) noexcept
{
    return common::Guarded([&]() -> HRESULT {
        // Just E_FAIL can drop the item; S_FALSE and other failure codes let it in.
        if (item->CreateWnd(m_window) == E_FAIL && dropFailed)
            return E_FAIL;
        // The id is the index the item is about to take in m_entries.
        item->SetID(int(m_entries.size()));
        item->ShowWnd(1);
        DropDownEntry entry;
        entry.item = item;
        // CMenuPoint and CSubMenu answer S_FALSE here, so they count as windowless and receive
        // routed messages.
        entry.ownWindow = item->GetWndHandle(nullptr) == S_OK;
        m_entries.push_back(entry);
        std::vector<SIZE> sizes;
        // The layout is worked out from the sizes of all entries together, so a new item can move
        // the earlier ones.
        for (auto& e : m_entries) {
            SIZE size{0, 0};
            if (FAILED(e.item->CalcSize(0, &size)))
                size = SIZE{0, 0};
            sizes.push_back(size);
        }
        DropDownGeometry geometry = LayOutDropDown(sizes);
        m_size = geometry.size;
        for (size_t i = 0; i < m_entries.size(); ++i) {
            m_entries[i].rect = geometry.rects[i];
            m_entries[i].item->MoveWnd(geometry.rects[i]);
        }
        return S_OK;
    });
}

bool CPopupMenuWnd::Route(UINT message, WPARAM wParam, LPARAM lParam, bool everyItem) noexcept
{
    MSG msg{m_window, message, wParam, lParam, 0, {0, 0}};
    // A copy: an item may close or change the menu while it handles the message.
    std::vector<DropDownEntry> entries = m_entries;
    // An answer other than 1, even an error, passes the message on to the next item.
    for (auto& entry : entries)
        if ((everyItem || !entry.ownWindow) && entry.item->ProcessMessage(&msg) == 1)
            return true;
    return false;
}

bool CPopupMenuWnd::Select(int index, bool down) noexcept
{
    std::vector<bool> selectable;
    // A disabled item answers S_FALSE and stays selectable; an item that answers a failure code is
    // passed over.
    for (auto& entry : m_entries)
        selectable.push_back(SUCCEEDED(entry.item->IsEnabled()));
    int chosen = SelectMenuEntry(index, down, selectable);
    if (chosen < 0)
        return false;
    MSG msg{m_window, GM_ACTIVATE, 1, 0, 0, {0, 0}};
    // Held so that the item outlives its handler even if the entries change during the call.
    kv::ComPtr<IGUIElement> item = m_entries[size_t(chosen)].item;
    item->ProcessMessage(&msg);
    highlighted = chosen;
    return true;
}

// With 5 entries, Up from index 0 or from no highlight starts at 4, and Down from 4 starts at 0. A
// navigation key answers true even when no entry could be selected.
bool CPopupMenuWnd::NavigationKey(WPARAM key) noexcept
{
    int last = int(m_entries.size()) - 1;
    switch (key) {
    case VK_HOME: Select(0, true); return true;
    case VK_END: Select(last, false); return true;
    case VK_UP: Select(highlighted < 0 ? last : (highlighted == 0 ? last : highlighted - 1), false); return true;
    case VK_DOWN:
        // With nothing highlighted the search starts at the first entry but goes upwards.
        if (highlighted < 0)
            Select(0, false);
        else
            Select(highlighted >= last ? 0 : highlighted + 1, true);
        return true;
    default: return false;
    }
}

void CPopupMenuWnd::HighlightAt(LPARAM point) noexcept
{
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (PointInRect(m_entries[i].rect, point)) {
            if (SUCCEEDED(m_entries[i].item->IsEnabled()))
                highlighted = int(i);
            // The first entry under the point ends the search, whether or not it took the
            // highlight.
            return;
        }
    }
}

bool CPopupMenuWnd::IsOpen() const { return m_window && IsWindowVisible(m_window); }

void CPopupMenuWnd::OpenAt(POINT topLeft, bool takeFocus) noexcept
{
    SetWindowPos(m_window, HWND_TOP, topLeft.x, topLeft.y, m_size.cx, m_size.cy, SWP_SHOWWINDOW);
    if (takeFocus)
        SetFocus(m_window);
    InvalidateRect(m_window, nullptr, FALSE);
}

void CPopupMenuWnd::Close() noexcept
{
    if (m_window)
        ShowWindow(m_window, SW_HIDE);
    // Destroy empties the entries but leaves highlighted as it is, so the index is checked before
    // use.
    if (highlighted >= 0 && size_t(highlighted) < m_entries.size()) {
        MSG msg{m_window, GM_ACTIVATE, 0, 0, 0, {0, 0}};
        kv::ComPtr<IGUIElement> item = m_entries[size_t(highlighted)].item;
        item->ProcessMessage(&msg);
    }
    highlighted = -1;
}

void CPopupMenuWnd::Paint(int frameColour) noexcept
{
    PaintBuffered(m_window, [&](HDC dc, const RECT& client) {
        HBRUSH frame = CreateSolidBrush(GetSysColor(frameColour));
        FrameRect(dc, &client, frame);
        DeleteObject(frame);
        // The items draw at the places Add gave them through MoveWnd, after the frame and
        // therefore over it.
        for (auto& entry : m_entries)
            entry.item->Draw(dc);
    });
}

void CPopupMenuWnd::TrackLeave() noexcept
{
    if (m_tracking)
        return;
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, m_window, 0};
    // Windows ends the tracking when it posts WM_MOUSELEAVE, so the owner must call LeaveTracked
    // on that message to have it started again. If this call fails the flag stays false and the
    // next move retries.
    m_tracking = TrackMouseEvent(&track) != FALSE;
}

}  // namespace dwnd
