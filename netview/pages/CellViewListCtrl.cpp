// The cell list of the object view type page.
#include "CellViewListCtrl.h"

#include "LineViewCtrl.h"
#include "NetTypePage.h"

#include "common/ui/InPlaceEditors.h"

#include <kvcom/text.h>
#include <kvwin/commctrl.h>

#include <cstdio>

namespace nodrel {

namespace {

// Stands for data cell ID -1, both in the value column and as an entry of the drop-down list.
constexpr const char16_t* kNoDataCell = u"<Нет>";

// The list view takes the label at insertion and the second column's text in a separate message.
// The row number is used for both, so rows must be added in ascending order from 0. The texts are
// copied because pszText is a pointer to non-const characters.
void SetRow(HWND list, int row, const std::u16string& name, const std::u16string& value)
{
    std::u16string text = name;
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.pszText = text.data();
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    std::u16string shown = value;
    LVITEMW sub{};
    sub.iSubItem = 1;
    sub.pszText = shown.data();
    SendMessageW(list, LVM_SETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&sub));
}

// found tells a cell that does not exist from one whose name is empty; both return an empty text.
// A null line counts as not found.
std::u16string CellName(ILineTypeInfo* line, int cellID, bool& found)
{
    found = false;
    kv::ComPtr<ICellInfo> cell;
    if (!line || FAILED(line->GetCellInfo(cellID, &cell)) || !cell)
        return {};
    found = true;
    BSTR name = nullptr;
    cell->GetName(&name);
    return TakeText(name);
}

}  // namespace

BOOL FillChoiceList(HWND listBox, const std::vector<ChoiceItem>& items, std::vector<ChoiceItem>& kept)
{
    SendMessageW(listBox, LB_RESETCONTENT, 0, 0);
    // The copy is made before anything is added because the item data written below are indexes
    // into kept, and GetPopupListChoice reads them back against the same vector.
    kept = items;
    for (size_t i = 0; i < kept.size(); ++i) {
        const LRESULT at = SendMessageW(listBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kept[i].text.c_str()));
        // An entry the list box refuses is skipped but keeps its place in kept, so the indexes of
        // the later ones still fit.
        if (at < 0)
            continue;
        // The index i is stored and not the position at, since a sorted list box may place the
        // entry elsewhere.
        SendMessageW(listBox, LB_SETITEMDATA, WPARAM(at), LPARAM(i));
        if (kept[i].selected) {
            SendMessageW(listBox, LB_SETCURSEL, WPARAM(at), 0);
            SendMessageW(listBox, LB_SETTOPINDEX, WPARAM(at), 0);
        }
    }
    return TRUE;
}

// The result points into kept and is valid only until that vector is filled again or changed. The
// range check also turns an LB_ERR from LB_GETITEMDATA into null.
const ChoiceItem* GetPopupListChoice(HWND listBox, const std::vector<ChoiceItem>& kept) noexcept
{
    const LRESULT at = SendMessageW(listBox, LB_GETCURSEL, 0, 0);
    if (at < 0)
        return nullptr;
    const LRESULT index = SendMessageW(listBox, LB_GETITEMDATA, WPARAM(at), 0);
    return index >= 0 && size_t(index) < kept.size() ? &kept[size_t(index)] : nullptr;
}

bool RegisterCellListClass(HINSTANCE instance) noexcept
{
    const WNDPROC proc = &kv::win::CreateObjectOnFirstMessage<CCellViewListCtrl>;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // A class of this name that is already registered counts as success only if it runs this
    // control's window procedure, so repeated calls are harmless and a foreign class of the same
    // name is reported as failure.
    if (GetClassInfoExW(instance, kCellListClass, &wc))
        return wc.lpfnWndProc == proc;
    return kv::win::RegisterSuperclass(instance, kCellListClass, CCellViewListCtrl::BaseClassName(), proc);
}

void CCellViewListCtrl::OnCreate()
{
    SendMessageW(m_hWnd, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    RECT client{};
    GetClientRect(m_hWnd, &client);
    const int width = client.right - client.left;
    // The columns share the client width about 40 to 60 and leave one pixel over: a width of 300
    // gives 120 and 179.
    const int first = width * 40 / 100;
    struct {
        const char16_t* title;
        int width;
    } const columns[] = {{u"Параметр", first}, {u"Значение", width - first - 1}};
    for (int i = 0; i < 2; ++i) {
        std::u16string title = columns[i].title;
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.cx = columns[i].width;
        column.pszText = title.data();
        column.iSubItem = i;
        SendMessageW(m_hWnd, LVM_INSERTCOLUMNW, WPARAM(i), reinterpret_cast<LPARAM>(&column));
    }
    m_edit.Create(m_hWnd);
    m_pick.Create(m_hWnd);
}

// Asks the parent for the line type by passing the address of a local pointer in wParam. The same
// message sent to this control means something else: show the cell in lParam. If the parent does
// not fill the pointer the result is null, which the callers check for.
kv::ComPtr<ILineTypeInfo> CCellViewListCtrl::LineType()
{
    ILineTypeInfo* line = nullptr;
    SendMessageW(GetParent(m_hWnd), NVM_REFRESH, reinterpret_cast<WPARAM>(&line), 0);
    kv::ComPtr<ILineTypeInfo> held;
    held.Attach(line);
    return held;
}

int CCellViewListCtrl::SelectedRow() const noexcept
{
    return int(SendMessageW(m_hWnd, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
}

void CCellViewListCtrl::ShowCell(int viewCellID)
{
    if (!m_type)
        return;
    // Read before the rows are deleted, because LVM_DELETEALLITEMS takes the selection with them;
    // it is put back at the end.
    const int selected = SelectedRow();
    SendMessageW(m_hWnd, LVM_DELETEALLITEMS, 0, 0);
    // Remembered even if the lookup below fails; the list then stays empty, and EditRow repeats
    // the lookup and stops there too.
    m_cell = viewCellID;
    kv::ComPtr<IObjectCellNetViewTypeInfo> cell;
    if (FAILED(m_type->GetCellViewCellInfo(viewCellID, &cell)) || !cell)
        return;
    SetRow(m_hWnd, kIDRow, u"№ вида ячейки", kv::FromUtf8(std::to_string(viewCellID)));
    int dataCell = -1;
    cell->GetDataCellID(&dataCell);
    std::u16string value = kNoDataCell;
    if (dataCell != -1) {
        bool found = false;
        kv::ComPtr<ILineTypeInfo> line = LineType();
        // A data cell 5 named A shows as "A (5)", and as "(5)" when the line has no such cell or
        // there is no line.
        const std::u16string name = CellName(line.Get(), dataCell, found);
        // Without a cell of that ID only the ID in parentheses shows.
        value = name + (found ? u" (" : u"(") + kv::FromUtf8(std::to_string(dataCell)) + u")";
    }
    SetRow(m_hWnd, kDataCellRow, u"Ячейка данных", value);
    if (selected >= 0) {
        LVITEMW state{};
        state.state = state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(m_hWnd, LVM_SETITEMSTATE, WPARAM(selected), reinterpret_cast<LPARAM>(&state));
    }
}

// Offers only values that differ from the present one, so any choice is a change. With data cell 5
// and line cells 3, 5 and 8 the list holds the "none" entry, 3 and 8; with no data cell it holds
// 3, 5 and 8. The choice comes back later as a WM_COMMAND, which leads to CommitPick.
void CCellViewListCtrl::EditRow(int row)
{
    if (!m_type || row != kDataCellRow)
        return;
    SendMessageW(m_hWnd, LVM_ENSUREVISIBLE, WPARAM(row), FALSE);
    kv::ComPtr<IObjectCellNetViewTypeInfo> cell;
    if (FAILED(m_type->GetCellViewCellInfo(m_cell, &cell)) || !cell)
        return;
    int current = -1;
    cell->GetDataCellID(&current);
    std::vector<ChoiceItem> items;
    if (current != -1)
        items.push_back({-1, kNoDataCell, true});
    kv::ComPtr<ILineTypeInfo> line = LineType();
    CAL ids{};
    if (line && SUCCEEDED(line->GetCellIDs(&ids))) {
        for (ULONG i = 0; i < ids.cElems; ++i) {
            if (ids.pElems[i] == current)
                continue;
            bool found = false;
            std::u16string name = CellName(line.Get(), ids.pElems[i], found);
            // items.empty() is evaluated before the entry is added, so the first entry of the list
            // is the one marked selected, be it "none" or a cell.
            items.push_back({int(ids.pElems[i]), std::move(name), items.empty()});
        }
        // The ID array was allocated by the callee and belongs to the caller, as is usual for
        // counted arrays in COM.
        CoTaskMemFree(ids.pElems);
    }
    if (items.empty() || !m_pick.m_hWnd)
        return;
    FillChoiceList(m_pick.m_hWnd, items, m_choices);
    RECT value{};
    // LVM_GETSUBITEMRECT takes its input in the rectangle itself: top is the column, left the kind
    // of rectangle wanted.
    value.top = 1;
    value.left = LVIR_LABEL;
    SendMessageW(m_hWnd, LVM_GETSUBITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&value));
    RECT client{};
    GetClientRect(m_hWnd, &client);
    // The list is placed in screen coordinates over the value cell and reaches to the right edge
    // of the client area.
    POINT at{value.left, value.top}, right{client.right, 0};
    ClientToScreen(m_hWnd, &at);
    ClientToScreen(m_hWnd, &right);
    SetWindowPos(m_pick.m_hWnd, HWND_TOP, at.x, at.y, right.x - at.x, 100, SWP_SHOWWINDOW);
    SetFocus(m_pick.m_hWnd);
    // Marks a choice as pending; without it the WM_COMMAND handler ignores the list's
    // notification.
    m_editRow = row;
}

void CCellViewListCtrl::CommitPick()
{
    const int row = m_editRow;
    // Cleared before any work, so one opening of the list commits at most once, whichever way this
    // method returns.
    m_editRow = -1;
    if (row != kDataCellRow || !m_type)
        return;
    const ChoiceItem* chosen = GetPopupListChoice(m_pick.m_hWnd, m_choices);
    if (!chosen)
        return;
    kv::ComPtr<IObjectCellNetViewTypeInfo> cell;
    if (FAILED(m_type->GetCellViewCellInfo(m_cell, &cell)) || !cell)
        return;
    cell->SetDataCellID(chosen->value);
    // The value is stored first, then this control rereads its rows from the type, and only then
    // is the parent told, so both see the new data cell.
    SendMessageW(m_hWnd, NVM_REFRESH, 0, LPARAM(m_cell));
    SendMessageW(GetParent(m_hWnd), NVM_SELECTED, 0, LPARAM(m_cell));
}

// True means the message is dealt with and result holds the answer; false leaves it to further
// processing. The function is noexcept, so an exception from a handler ends here as a handled
// message with result 0.
bool CCellViewListCtrl::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept
{
    try {
        switch (msg) {
        case WM_CREATE:
            // The underlying list view has to process WM_CREATE before it can take styles and
            // columns; -1 means it failed, and nothing is set up.
            result = DefWindowProc(msg, wParam, lParam);
            if (result != -1)
                OnCreate();
            return true;
        case WM_DESTROY:
            m_type = nullptr;
            // False, so that the message still gets its normal processing after the type is
            // dropped.
            return false;
        case NVM_SETTYPE:
            SetType(reinterpret_cast<IObjectNetViewTypeInfo*>(wParam));
            result = 0;
            return true;
        case NVM_REFRESH:
            ShowCell(int(lParam));
            result = 0;
            return true;
        case WM_LBUTTONDBLCLK: {
            LVHITTESTINFO hit{};
            // The casts to short keep the sign of the coordinates, which LOWORD and HIWORD alone
            // would lose.
            hit.pt = POINT{short(LOWORD(lParam)), short(HIWORD(lParam))};
            SendMessageW(m_hWnd, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
            // The subitem hit test also finds the row for clicks in the value column; editing
            // starts only if that row is the selected one.
            if (hit.iItem >= 0 && hit.iItem == SelectedRow())
                EditRow(hit.iItem);
            result = 0;
            return true;
        }
        case WM_KEYDOWN:
            if (wParam != VK_F2)
                return false;
            if (const int row = SelectedRow(); row >= 0)
                EditRow(row);
            result = 0;
            return true;
        case WM_NOTIFY: {
            // The edit box's commit is accepted and ignored.
            auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
            if (!hdr || hdr->idFrom != UINT_PTR(common::kSmartEditId) || hdr->code != common::IPN_COMMIT)
                return false;
            result = 0;
            return true;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) != common::kPopupListId || HIWORD(wParam) != common::kPopupListChosen)
                return false;
            if (m_editRow >= 0)
                CommitPick();
            result = 0;
            return true;
        default:
            return false;
        }
    } catch (...) {
        result = 0;
        return true;
    }
}

}  // namespace nodrel
