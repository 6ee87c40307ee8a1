// The in-place editor of the grid and the tab pane: the child-window form of
// the shared in-place edit box.
//
// >>> Plug-in point of CSmartEdit (common/ui/SmartEdit.h). This header is the
// one place the controls name their editor. Once common/ offers
// CSmartEdit::Create(style, parent, notify window) and Show(text, rc, margin),
// replace the class below by `using CInplaceEditor = common::CSmartEdit;`
// (with its header included here) and delete InplaceEditor.cpp: the commit behaviour (taking the text
// as committed on focus, commit and hide on losing it, Enter, Esc, WM_NOTIFY
// 0x2011 to the notify window when the committed text changed) is CSmartEdit's
// and is not repeated here. Create and Show below follow the same contract.
#pragma once

#include <kvwin/windows.h>


namespace hestrum {

class CInplaceEditor {
public:
    // The control ID of the editor's notifications.
    static constexpr int kControlId = 500;

    CInplaceEditor() = default;
    ~CInplaceEditor();
    CInplaceEditor(const CInplaceEditor&) = delete;
    CInplaceEditor& operator=(const CInplaceEditor&) = delete;

    // Creates the editor over the system "EDIT" class with `style` (0 stands
    // for WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN), no
    // extended style, an empty rectangle, no menu or ID; it gets the stock
    // DEFAULT_GUI_FONT and remembers the window it notifies. The object owns
    // the window. Null when the window layer refuses it.
    HWND Create(DWORD style, HWND parent, HWND notifyWindow) noexcept;
    // Shows the editor on `rc` with `text` (set as an ANSI text), margins
    // (leftMargin, 0), the whole text selected and the caret in view, and
    // gives it the focus.
    void Show(const char16_t* text, const RECT& rc, int leftMargin = 2) noexcept;

    HWND m_hWnd = nullptr;
    HWND m_notifyWindow = nullptr;
};

}  // namespace hestrum
