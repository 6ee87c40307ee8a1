// The header of a report list view: a hidden child of the list that keeps
// the sort arrows of its columns and answers for the list's columns.
#include "common.h"

#include <kvwin/headerctrl.h>

#include <algorithm>
#include <vector>

namespace kvw {

// listview.cpp: the number of the list's columns.
int ListViewColumnCount(HWND list);

// Only the sort bits live here. Count, width, title and alignment are fetched from the parent list
// for each request, so there is no second copy to keep in step.
struct HeaderState : Control {
    std::vector<int> sortBits;  // per column: HDF_SORTUP, HDF_SORTDOWN or 0
};

// A column whose format was not set yet may have no entry, so an index outside sortBits yields 0,
// which means no arrow.
int HeaderSortBits(HWND header, int column)
{
    auto* state = Ctl<HeaderState>(header);
    return state && column >= 0 && size_t(column) < state->sortBits.size() ? state->sortBits[size_t(column)] : 0;
}

LRESULT HeaderProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* state = EnsureCtl<HeaderState>(h);
    HWND list = GetParent(h);
    if (!state || !list)
        return DefWindowProcW(h, msg, wParam, lParam);
    const int columns = ListViewColumnCount(list);
    const int i = int(wParam);
    switch (msg) {
    case HDM_GETITEMCOUNT: return columns;
    case HDM_GETITEMW: {
        auto* item = reinterpret_cast<HDITEMW*>(lParam);
        if (!item || i < 0 || i >= columns)
            return FALSE;
        LVCOLUMNW column{};
        // The title is requested only if the caller wants it; the list then writes it into the
        // caller's own buffer.
        column.mask = LVCF_FMT | LVCF_WIDTH | ((item->mask & HDI_TEXT) ? LVCF_TEXT : 0);
        column.pszText = item->pszText;
        column.cchTextMax = item->cchTextMax;
        SendMessageW(list, LVM_GETCOLUMNW, WPARAM(i), reinterpret_cast<LPARAM>(&column));
        if (item->mask & HDI_WIDTH)
            item->cxy = column.cx;
        // The low two bits hold the alignment in both the LVCFMT and the HDF values. A
        // right-aligned column with an up arrow gives 1 | 0x4000 | 0x400 = 0x4401.
        if (item->mask & HDI_FORMAT)
            item->fmt = (column.fmt & 0x3) | HDF_STRING | HeaderSortBits(h, i);
        return TRUE;
    }
    case HDM_SETITEMW: {
        const auto* item = reinterpret_cast<const HDITEMW*>(lParam);
        if (!item || i < 0 || i >= columns)
            return FALSE;
        if (item->mask & HDI_FORMAT) {
            // The vector follows the list's present column count, which makes the index on the
            // next line valid; new entries start at 0.
            state->sortBits.resize(size_t(std::max(columns, i + 1)));
            state->sortBits[size_t(i)] = item->fmt & (HDF_SORTUP | HDF_SORTDOWN);
        }
        if (item->mask & HDI_WIDTH)
            SendMessageW(list, LVM_SETCOLUMNWIDTH, WPARAM(i), item->cxy);
        if (item->mask & HDI_TEXT) {
            LVCOLUMNW column{};
            column.mask = LVCF_TEXT;
            column.pszText = item->pszText;
            SendMessageW(list, LVM_SETCOLUMNW, WPARAM(i), reinterpret_cast<LPARAM>(&column));
        }
        // The list is redrawn, not this window, which is hidden.
        InvalidateRect(list, nullptr, TRUE);
        return TRUE;
    }
    default: return DefWindowProcW(h, msg, wParam, lParam);
    }
}

}  // namespace kvw
