// The dialog of a page that is one cell list under a label (the line page
// and the document page), and the filling of its list.
#pragma once

#include <kvwin/resource.h>

struct IUnknown;

namespace common {

struct CellListPageDialog {
    KvDialogItem items[2];
    KvDialogTemplate dialog;

    // A child dialog of 276 x 161 dialog units: the label at (5, 5), the list
    // (report view, single selection, selection always shown) at (5, 15),
    // 265 wide.
    CellListPageDialog(const char16_t* label, short labelWidth, const char16_t* listClass, WORD listId,
                       short listHeight) noexcept;
};

// Hands the list the enumerator of cells or properties and fills it.
void ShowCells(HWND list, IUnknown* cells) noexcept;

}  // namespace common
