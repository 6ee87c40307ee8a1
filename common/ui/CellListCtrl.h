// CCellListCtrl: the report list of cells (or document properties) with
// their names, data types, values and flags, whose values are edited in
// place. One object per window of a class that a library registers with
// RegisterCellListClass; the object is made on the window's first message
// and deletes itself after the last one.
#pragma once

#include "common/ui/PopupList.h"
#include "common/ui/SmartEdit.h"

#include <kvcom/ptr.h>
#include <kvwin/winobj.h>

struct _IData;

namespace common {

// Private messages of the control.
enum : UINT {
    CLM_SETCELLS = WM_USER + 1,  // wParam: IEnumCell* or IEnumProperty* (kept with a reference)
    CLM_REFRESH = WM_USER + 2,   // rebuild the rows from the enumerator
};

// Registers `className` in `instance` as a copy of "SysListView32" whose
// windows are cell lists; an existing class is left alone.
bool RegisterCellListClass(HINSTANCE instance, const char16_t* className) noexcept;

class CCellListCtrl : public kv::win::WindowImpl<CCellListCtrl> {
public:
    enum Column : int { kNameColumn = 0, kTypeColumn = 1, kValueColumn = 2, kFlagsColumn = 3 };

    static const char16_t* BaseClassName() noexcept { return u"SysListView32"; }

    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;
    void OnFinalMessage(HWND) noexcept { delete this; }

private:
    void OnCreate() noexcept;
    void SetCells(IUnknown* cells) noexcept;
    void Refresh() noexcept;
    void StartEdit(int row) noexcept;
    void EndEdit() noexcept;
    // The data object at an enumeration position, or null.
    kv::ComPtr<_IData> DataAt(int position) noexcept;
    int RowPosition(int row) noexcept;
    int SelectedRow() noexcept;

    kv::ComPtr<IUnknown> m_cells;  // IEnumCell or IEnumProperty
    CSmartEdit m_edit;
    CPopupList m_list;
    int m_editRow = -1;
    int m_editColumn = -1;
};

}  // namespace common
