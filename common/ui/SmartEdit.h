// CSmartEdit: the edit box that pops up over a cell being edited and tells
// its owner with IPN_COMMIT when the user finished with a changed text.
#pragma once

#include "common/ui/InPlaceEditors.h"

#include <kvgdi/wingdi.h>
#include <kvwin/winobj.h>

#include <string>

namespace common {

class CSmartEdit : public kv::win::WindowImpl<CSmartEdit> {
public:
    CSmartEdit() = default;
    ~CSmartEdit();

    // A hidden popup (WS_POPUP | ES_AUTOHSCROLL) owned by `owner`, which also
    // receives the notifications. Null when the window cannot be made.
    HWND Create(HWND owner) noexcept;
    // A window of the given style (0: a visible child, WS_CHILD | WS_VISIBLE
    // | WS_CLIPSIBLINGS | WS_CLIPCHILDREN) under `parent`; `notify` receives
    // the notifications.
    HWND Create(DWORD style, HWND parent, HWND notify) noexcept;

    // Puts `text` in the box with the whole text selected, moves the box to
    // `rc` (screen coordinates for a popup, the parent's client coordinates
    // for a child), shows it and gives it the focus.
    void Show(const char16_t* text, const RECT& rc, int leftMargin = 2) noexcept;

    // The box's text (through the ANSI code page, as it is shown).
    std::u16string Text() const;

    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

private:
    HWND CreateWindowOfStyle(DWORD style, HWND parent, HWND notify) noexcept;
    void Commit() noexcept;

    HWND m_notify = nullptr;
    bool m_owned = false;
    std::u16string m_committed;
};

}  // namespace common
