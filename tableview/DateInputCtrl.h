// CDateInputCtrl: the date editor of the table view's cell editor, a window
// of its own holding a date-time picker (CDateCtrl) 20 pixels high at its
// top, the rest showing the cell's background colour. It keeps the date it
// was loaded with (Escape brings it back) and whether the user changed it,
// and reports every change to its parent (the view) with WM_USER + 100.
#pragma once

#include "DateCtrl.h"

#include <kvgdi/wingdi.h>
#include <kvwin/winobj.h>

namespace tavrin {

// The picker's child ID inside the date editor, and its greatest height.
inline constexpr UINT kDatePickerId = 200;
inline constexpr int kDatePickerHeight = 20;

class CDateInputCtrl : public kv::win::WindowImpl<CDateInputCtrl> {
public:
    CDateInputCtrl() = default;
    ~CDateInputCtrl();

    HWND Create(HWND parent, const RECT& rect, DWORD style, UINT id) noexcept;

    // Keeps the date as the loaded one, shows it, clears changed.
    HRESULT SetDate(const SYSTEMTIME* date) noexcept;
    // The picker's date while the picker is visible (out untouched else).
    HRESULT GetDate(SYSTEMTIME* out) const noexcept;
    HRESULT SetFormat(const char* format) noexcept;
    HRESULT SetColors(COLORREF back, COLORREF text) noexcept;
    // The font made from the description replaces the old one and goes to
    // the picker.
    HRESULT SetFont(const LOGFONTA* font) noexcept;
    // True while the picker is hidden, else when the date is unchanged.
    bool IsUnchanged() const noexcept;
    void ClearChanged() noexcept { changed_ = false; }

    HWND Picker() const noexcept { return picker_.m_hWnd; }
    bool PickerVisible() const noexcept { return picker_.m_hWnd && IsWindowVisible(picker_.m_hWnd); }
    CDateCtrl& PickerWrapper() noexcept { return picker_; }

    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;
    void OnFinalMessage(HWND) noexcept;

private:
    bool OnNotify(const NMHDR* header) noexcept;
    void OnKeyDown(WPARAM key, LPARAM lParam) noexcept;

    HFONT font_ = nullptr;
    CDateCtrl picker_;
    SYSTEMTIME loaded_{};
    bool changed_ = false;
};

}  // namespace tavrin
