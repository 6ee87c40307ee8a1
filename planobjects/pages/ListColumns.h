// ListColumns: the columns of the report-style list views on the pages and
// their windows.
#pragma once

#include <kvwin/commctrl.h>

#include <string>

namespace osgard::pages {

// Inserts the column `at` with its title, alignment (LVCFMT_*) and width.
inline void InsertListColumn(HWND list, int at, const char16_t* title, int format, int width)
{
    std::u16string text = title;
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
    column.fmt = format;
    column.cx = width;
    column.pszText = text.data();
    column.iSubItem = at;
    SendMessageW(list, LVM_INSERTCOLUMNW, WPARAM(at), reinterpret_cast<LPARAM>(&column));
}

}  // namespace osgard::pages
