// The dialog of a cell-list page.
#include "common/ui/CellListPage.h"

#include "common/ui/CellListCtrl.h"

#include <kvwin/commctrl.h>

namespace common {

// Builds the dialog template of a cell-list page and fills its list through the list's private
// messages. The template is given the item array of the same object, with its count of 2.
CellListPageDialog::CellListPageDialog(const char16_t* label, short labelWidth, const char16_t* listClass,
                                       WORD listId, short listHeight) noexcept
    : items{
          {u"STATIC", label, WORD(-1), WS_CHILD | WS_VISIBLE, 0, 5, 5, labelWidth, 8},
          {listClass, u"", listId, WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
           0, 5, 15, 265, listHeight},
      },
      dialog{WS_CHILD | DS_SETFONT, 0, 0, 0, 276, 161, nullptr, nullptr, 8, u"MS Shell Dlg", items, 2}
{
}

void ShowCells(HWND list, IUnknown* cells) noexcept
{
    // The enumerator must be set first, since the refresh reads it; SendMessageW returns only
    // after each message is handled.
    SendMessageW(list, CLM_SETCELLS, reinterpret_cast<WPARAM>(cells), 0);
    SendMessageW(list, CLM_REFRESH, 0, 0);
}

}  // namespace common
