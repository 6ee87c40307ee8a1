// dwnd::CPopupMenuWnd: the drop-down window of a menu-bar title or a submenu
// ("QMFennix Menu Popup"), with its entries, their layout, routing to the
// windowless items, keyboard selection and painting. The owning element
// replaces the window's procedure and keeps itself in its user data.
#pragma once

#include "idl/QMGUILibrary.h"

#include <kvcom/ptr.h>
#include <kvwin/windows.h>

#include <string>
#include <vector>

namespace dwnd {

constexpr const char16_t* kMenuPopupClassName = u"QMFennix Menu Popup";

// Measured and drawn with the menu font; "&" marks an underlined mnemonic.
SIZE MeasureMenuText(std::u16string_view text) noexcept;
void DrawMenuText(HDC dc, std::u16string_view text, RECT rc, UINT format, COLORREF colour) noexcept;
// A monochrome system bitmap (OBM_CHECK, OBM_MNARROW) drawn in colour.
void DrawSystemMark(HDC dc, int bitmap, int x, int y, COLORREF colour) noexcept;
SIZE SystemMarkSize(int bitmap) noexcept;

struct DropDownEntry {
    kv::ComPtr<IGUIElement> item;
    RECT rect{};
    bool ownWindow = false;  // painted, but given no routed messages
};

class CPopupMenuWnd {
public:
    CPopupMenuWnd() = default;
    ~CPopupMenuWnd() { Destroy(); }
    CPopupMenuWnd(const CPopupMenuWnd&) = delete;
    CPopupMenuWnd& operator=(const CPopupMenuWnd&) = delete;

    // Creates the hidden window owned by owner, with proc as its procedure and
    // element in its user data. False when the window cannot be made.
    bool Create(HWND owner, WNDPROC proc, void* element) noexcept;
    // Puts the previous procedure back and destroys the window.
    void Destroy() noexcept;
    HWND Window() const { return m_window; }
    LRESULT CallPrevious(UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    // What every drop-down does with the messages its owner leaves: the
    // items' WM_SYSCHAR, WM_LBUTTONUP, WM_HOTKEY and GM_ACTIVATE routed to
    // them, WM_MOUSEMOVE moving the highlight first; any other message to the
    // previous procedure.
    LRESULT RouteOrCallPrevious(UINT message, WPARAM wParam, LPARAM lParam) noexcept;

    // Creates item in the window, numbers it and lays every entry out again.
    // An item whose CreateWnd answers E_FAIL stays as an entry of height 0,
    // or is dropped (E_FAIL answered) when dropFailed.
    HRESULT Add(IGUIElement* item, bool dropFailed) noexcept;
    const std::vector<DropDownEntry>& Entries() const { return m_entries; }
    SIZE Size() const { return m_size; }

    // The message to the windowless items (or all, keys included) until one answers 1.
    bool Route(UINT message, WPARAM wParam, LPARAM lParam, bool everyItem = false) noexcept;
    // Keyboard selection: the entry from index going down or up gets
    // GM_ACTIVATE(1) and the highlight; false when none can be selected.
    bool Select(int index, bool down) noexcept;
    // Home, End, Up and Down; true when the key was one of them.
    bool NavigationKey(WPARAM key) noexcept;
    // The first entry under the point becomes highlighted, unless it is a separator.
    void HighlightAt(LPARAM point) noexcept;
    int highlighted = -1;

    bool IsOpen() const;
    void OpenAt(POINT topLeft, bool takeFocus) noexcept;
    // Hides the window; the highlighted item gets GM_ACTIVATE(0).
    void Close() noexcept;
    // WM_PAINT: face, a frame in frameColour just inside the edge, the items.
    void Paint(int frameColour) noexcept;
    // Starts WM_MOUSELEAVE tracking on the first WM_MOUSEMOVE.
    void TrackLeave() noexcept;
    void LeaveTracked() { m_tracking = false; }

private:
    HWND m_window = nullptr;
    WNDPROC m_previous = nullptr;
    std::vector<DropDownEntry> m_entries;
    SIZE m_size{};
    bool m_tracking = false;
};

}  // namespace dwnd
