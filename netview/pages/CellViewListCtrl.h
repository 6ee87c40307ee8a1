// CCellViewListCtrl, the cell list of the object view type page (window
// class "ObjectCellViewListWndClass", a superclass of "SysListView32"): the
// selected cell view's properties in two columns, its data cell chosen from
// a drop-down list of the job line's cells. Works on the object view type it
// was given; asks its parent for the line type and tells it of changes.
#pragma once

#include "common/ui/PopupList.h"
#include "common/ui/SmartEdit.h"

#include "idl/QMNetFormViewLibrary.h"

#include <kvcom/ptr.h>
#include <kvwin/winobj.h>

#include <string>
#include <vector>

namespace nodrel {

inline constexpr const char16_t* kCellListClass = u"ObjectCellViewListWndClass";

// One entry of a drop-down choice list: its value, text and selected mark.
struct ChoiceItem {
    int value;
    std::u16string text;
    bool selected;
};

// Empties the list box, keeps the items in `kept` and adds their texts in
// order, each entry's item data its index; a selected one is selected and
// scrolled to the top. TRUE, also without items.
BOOL FillChoiceList(HWND listBox, const std::vector<ChoiceItem>& items, std::vector<ChoiceItem>& kept);
// The item under the list box's selection, or null.
const ChoiceItem* GetPopupListChoice(HWND listBox, const std::vector<ChoiceItem>& kept) noexcept;

bool RegisterCellListClass(HINSTANCE instance) noexcept;

class CCellViewListCtrl : public kv::win::WindowImpl<CCellViewListCtrl> {
public:
    enum Row : int { kIDRow = 0, kDataCellRow = 1 };

    static const char16_t* BaseClassName() noexcept { return u"SysListView32"; }

    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;
    void OnFinalMessage(HWND) noexcept { delete this; }

    void SetType(IObjectNetViewTypeInfo* type) { m_type = type; }
    // Shows a cell view's rows (none when the type has no such cell).
    void ShowCell(int viewCellID);
    // Opens the editor of a row: row 1's drop-down list of data cells.
    void EditRow(int row);
    // The drop-down list's choice becomes the data cell.
    void CommitPick();

    HWND PickList() const noexcept { return m_pick.m_hWnd; }

private:
    void OnCreate();
    kv::ComPtr<ILineTypeInfo> LineType();
    int SelectedRow() const noexcept;

    kv::ComPtr<IObjectNetViewTypeInfo> m_type;
    int m_cell = -1;
    int m_editRow = -1;
    common::CSmartEdit m_edit;
    common::CPopupList m_pick;
    std::vector<ChoiceItem> m_choices;
};

}  // namespace nodrel
