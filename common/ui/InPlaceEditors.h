// The notification codes of the in-place editors (CSmartEdit, CPopupList):
// the `code` of the NMHDR that they send to their owner with WM_NOTIFY.
#pragma once

#include <kvwin/commctrl.h>

#include <string>

namespace common {

enum : UINT {
    IPN_COMMIT = 0x2011,  // the edit box's text changed, or the list's entry was chosen
    IPN_HIDDEN = 0x2012,  // the drop-down list lost the focus and hid itself
};

// Control IDs the editors use as idFrom.
enum : int {
    kSmartEditId = 500,
    kPopupListId = 501,
};

// WM_COMMAND notification code of a choice in the drop-down list.
enum : WORD { kPopupListChosen = 2 };

// A hidden-or-not window (as `style` says) of this library's superclass of
// `baseClass`, registered once per library under a name made of `prefix`
// and the library's instance, so that libraries never share one; it has the
// stock GUI font. Null when it cannot be made.
HWND CreateEditorWindow(const char16_t* prefix, const char16_t* baseClass, DWORD exStyle, DWORD style,
                        HWND parent) noexcept;

}  // namespace common
