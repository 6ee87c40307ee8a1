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

// The name under which a library registers its superclass of `baseClass`:
// one per library (module instance), so that libraries never share one.
std::u16string EditorClassName(const char16_t* prefix, HINSTANCE instance);

}  // namespace common
