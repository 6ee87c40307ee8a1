// CCellViewListCtrl: the cell property list under the line layout designer
// (window class "CellViewListWndClass", a superclass of the system list
// view). Seven fixed rows show the properties of the current (first
// selected) cell view; the editors change every selected cell view, except
// the data cell, which only one selected cell view may change. The page
// talks to it with the WM_CVL_ messages and forwards WM_DRAWITEM.
#pragma once

#include "kit/PopupListChoice.h"

#include "common/ui/PopupList.h"
#include "common/ui/SmartEdit.h"
#include "idl/Host.h"
#include "idl/QMTableFormViewLibrary.h"

#include <kvcom/ptr.h>
#include <kvgdi/wingdi.h>
#include <kvwin/winobj.h>

#include <vector>

namespace tavrin::designer {

enum : UINT {
    WM_CVL_SETTYPE = WM_USER + 1,       // wParam ILineTblViewTypeInfo*
    WM_CVL_SETSELECTION = WM_USER + 2,  // lParam kit::SCountedInts* (may be null)
    WM_CVL_GETLINETYPE = WM_USER + 2,   // to the parent: wParam ILineTypeInfo** out
    WM_CVL_CHANGED = WM_USER + 3,       // to the parent: the cell views changed
};

inline constexpr const char16_t kCellViewListClassName[] = u"CellViewListWndClass";

// The rows, in their order.
enum CellListRow : int {
    ROW_VIEW_CELL_ID = 0,
    ROW_DATA_CELL = 1,
    ROW_TEXT = 2,
    ROW_FONT = 3,
    ROW_COLORS = 4,
    ROW_ALIGNMENT = 5,
    ROW_READ_ONLY = 6,
    ROW_COUNT = 7,
};

class CCellViewListCtrl : public kv::win::WindowImpl<CCellViewListCtrl> {
public:
    CCellViewListCtrl() = default;

    static LPCWSTR BaseClassName() noexcept { return u"SysListView32"; }
    // Registers "CellViewListWndClass" in this library once per process;
    // true when the class exists with this control's procedure.
    static bool RegisterWndClass() noexcept;

    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;
    void OnFinalMessage(HWND) noexcept { delete this; }

    // The value a row shows for the current cell view (empty without one).
    std::u16string RowValue(int row) noexcept;
    int EditedRow() const noexcept { return m_editedRow; }
    HWND EditBox() const noexcept { return m_edit.m_hWnd; }
    HWND PopupList() const noexcept { return m_popup.m_hWnd; }

private:
    HGDIOBJ ControlFont() const noexcept;
    kv::ComPtr<ICellTblViewTypeInfo> CellView(int id) const noexcept;
    kv::ComPtr<ICellTblViewTypeInfo> Current() const noexcept;
    kv::ComPtr<ILineTypeInfo> DataLineType() noexcept;
    void RebuildRows() noexcept;
    void Changed() noexcept;

    void OnCreate() noexcept;
    void DrawRow(const DRAWITEMSTRUCT& draw) noexcept;
    void OpenEditor(int row) noexcept;
    void ShowPopup(int row) noexcept;
    void CommitText() noexcept;
    void CommitChoice() noexcept;

    common::CSmartEdit m_edit;
    common::CPopupList m_popup;
    kit::CPopupListItems m_items;
    kv::ComPtr<ILineTblViewTypeInfo> m_lineView;
    std::vector<int> m_selection;
    int m_editedRow = -1;
};

}  // namespace tavrin::designer
