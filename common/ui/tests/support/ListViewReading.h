// Reading and selecting the rows of a report list view in tests.
#pragma once

#include <kvwin/commctrl.h>

#include <initializer_list>
#include <string>

namespace common::test {

inline std::u16string ListItemText(HWND list, int row, int column)
{
    char16_t buffer[260] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = 260;
    SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&item));
    return buffer;
}

// Selects exactly these rows (and focuses the last of them).
inline void SelectRows(HWND list, std::initializer_list<int> rows)
{
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&state));
    for (int r : rows) {
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(list, LVM_SETITEMSTATE, WPARAM(r), reinterpret_cast<LPARAM>(&state));
    }
}

}  // namespace common::test
