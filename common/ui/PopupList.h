// CPopupList: the drop-down list that pops up over a cell being edited. A
// choice reaches the owner as IPN_HIDDEN, IPN_COMMIT and WM_COMMAND with
// code 2, in that order; losing the focus hides it with IPN_HIDDEN. The
// owner puts the choices into the list box window itself.
#pragma once

#include "common/ui/InPlaceEditors.h"

#include <kvgdi/wingdi.h>
#include <kvwin/winobj.h>

namespace common {

class CPopupList : public kv::win::WindowImpl<CPopupList> {
public:
    CPopupList() = default;
    ~CPopupList();

    // A hidden resizable popup list box owned by `owner`; null on failure.
    HWND Create(HWND owner) noexcept;

    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

private:
    void Choose() noexcept;
    void Notify(UINT code) noexcept;

    HWND m_owner = nullptr;
    bool m_owned = false;
};

}  // namespace common
