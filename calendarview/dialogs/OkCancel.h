// The OK and Cancel buttons of the calendar's modal dialogs: OK runs the
// dialog's own check (which ends the dialog when the values are sound),
// Cancel ends it with IDCANCEL.
#pragma once

#include <kvwin/windows.h>

namespace orvane {

// True when the command was OK or Cancel (then handled, with result 0).
template <class Dialog, class OkAction>
bool HandleOkCancel(Dialog& dialog, WPARAM wParam, LRESULT& result, OkAction onOk) noexcept
{
    switch (LOWORD(wParam)) {
    case IDOK: onOk(); break;
    case IDCANCEL: dialog.EndDialog(IDCANCEL); break;
    default: return false;
    }
    result = 0;
    return true;
}

}  // namespace orvane
