// The cell list: rows of name, type, value and flags, values edited in place.
#include "common/ui/CellListCtrl.h"

#include "common/ui/AnsiText.h"
#include "idl/Data.h"
#include "idl/Host.h"
#include "idl/QMDataSetLibrary.h"
#include "idl/QMDocumentLibrary.h"

#include <kvcom/module.h>
#include <kvcom/text.h>
#include <kvwin/commctrl.h>
#include <kvwin/olectl.h>

#include <string>

namespace common {

namespace {

// Fills a report list from an enumerator of cells or properties and lets the user edit the values.
// Refresh walks the enumerator through NextEntry and stores each entry's enumeration position in
// its row; StartEdit and EndEdit go back from row to position to data object through RowPosition
// and DataAt. Edits are written to the data object and not to the row, and a new Refresh then
// shows the result. SetCells has to come before Refresh, which does nothing without an enumerator.
template <class Q>
kv::ComPtr<Q> Ask(IUnknown* object)
{
    kv::ComPtr<Q> q;
    if (object)
        object->QueryInterface(Q::iid, q.PutVoid());
    return q;
}

// One entry of the enumerator: the name and the data object of a cell, or
// of a property that has a data cell.
struct CellEntry {
    std::u16string name;
    kv::ComPtr<_IData> data;
};

// The next entry of either enumerator: S_OK with an entry, S_FALSE with a
// skipped entry (no data object), anything else at the end.
HRESULT NextEntry(IUnknown* cells, CellEntry& entry)
{
    entry = CellEntry{};
    kv::Bstr name;
    if (kv::ComPtr<IEnumCell> cellEnum = Ask<IEnumCell>(cells)) {
        kv::ComPtr<ICell> cell;
        if (cellEnum->Next(1, &cell, nullptr) != S_OK || !cell)
            return E_FAIL;
        // The enumerator has already moved past this entry, so S_FALSE tells the caller to count
        // it and go on, while an error code ends the walk.
        if (FAILED(cell->GetData(&entry.data)) || !entry.data)
            return S_FALSE;
        cell->GetName(&name);
    } else if (kv::ComPtr<IEnumProperty> propEnum = Ask<IEnumProperty>(cells)) {
        kv::ComPtr<IProperty> prop;
        if (propEnum->Next(1, &prop, nullptr) != S_OK || !prop)
            return E_FAIL;
        if (FAILED(prop->GetDataCell(&entry.data)) || !entry.data)
            return S_FALSE;
        prop->GetName(&name);
    } else {
        return E_NOINTERFACE;
    }
    if (name)
        entry.name.assign(name.View());
    return S_OK;
}

void ResetCells(IUnknown* cells)
{
    if (kv::ComPtr<IEnumCell> cellEnum = Ask<IEnumCell>(cells))
        cellEnum->Reset();
    else if (kv::ComPtr<IEnumProperty> propEnum = Ask<IEnumProperty>(cells))
        propEnum->Reset();
}

std::u16string DataText(_IData* data)
{
    kv::Bstr text;
    if (FAILED(data->get_String(&text)) || !text)
        return {};
    return std::u16string(text.View());
}

// The registry's name of a data type: empty without registry or for type
// 0, "Ошибка" for a type the registry cannot name.
std::u16string TypeName(IQMDataTypeRegistry* registry, _IData* data)
{
    int type = 0;
    if (!registry || FAILED(data->get_type(&type)) || type == 0)
        return {};
    kv::Bstr name;
    if (FAILED(registry->GetTypeName(type, &name)) || !name)
        return u"Ошибка";
    return std::u16string(name.View());
}

// List-view texts are kept in the ANSI code page.
void SetRowText(HWND list, int row, int column, const std::u16string& text)
{
    // The round trip through the code page shows the text as the ANSI side would hold it. The
    // local copy also gives pszText the writable buffer its type asks for.
    std::u16string shown = FromAnsi(ToAnsi(text));
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = shown.data();
    SendMessageW(list, LVM_SETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&item));
}

}  // namespace

bool RegisterCellListClass(HINSTANCE instance, const char16_t* className) noexcept
{
    return kv::win::RegisterSuperclass(instance, className, CCellListCtrl::BaseClassName(),
                                       &kv::win::CreateObjectOnFirstMessage<CCellListCtrl>);
}

void CCellListCtrl::OnCreate() noexcept
{
    SendMessageW(m_hWnd, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    RECT client{};
    GetClientRect(m_hWnd, &client);
    const int width = client.right - client.left;
    // Integer percentages round down, and the last column takes the remainder less one pixel, so
    // the columns never exceed the client width. A width of 333 gives 116, 66, 116 and 34,
    // together 332.
    const int nameWidth = width * 35 / 100, typeWidth = width * 20 / 100, valueWidth = width * 35 / 100;
    struct {
        const char16_t* title;
        int width;
    } const columns[] = {
        {u"Имя", nameWidth},
        {u"Тип", typeWidth},
        {u"Значение", valueWidth},
        {u"Флаги", width - nameWidth - typeWidth - valueWidth - 1},
    };
    int index = 0;
    for (const auto& c : columns) {
        std::u16string title = c.title;
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.cx = c.width;
        column.pszText = title.data();
        column.iSubItem = index;
        SendMessageW(m_hWnd, LVM_INSERTCOLUMNW, WPARAM(index), reinterpret_cast<LPARAM>(&column));
        ++index;
    }
    // The editor and the popup list take the parent's font so that they match the page; a zero
    // answer leaves them with their own.
    HWND parent = GetParent(m_hWnd);
    LRESULT font = parent ? SendMessageW(parent, WM_GETFONT, 0, 0) : 0;
    if (HWND edit = m_edit.Create(m_hWnd); edit && font)
        SendMessageW(edit, WM_SETFONT, WPARAM(font), FALSE);
    if (HWND list = m_list.Create(m_hWnd); list && font)
        SendMessageW(list, WM_SETFONT, WPARAM(font), FALSE);
}

// Only the enumerator is replaced here; the old rows stay until the next Refresh.
void CCellListCtrl::SetCells(IUnknown* cells) noexcept { m_cells = cells; }

// The search starts before the first row and gives -1 when no row is selected.
int CCellListCtrl::SelectedRow() noexcept
{
    return int(SendMessageW(m_hWnd, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
}

// Reads back the enumeration position that Refresh stored in the row. It can be larger than the
// row index; a failed read gives -1, which DataAt answers with null.
int CCellListCtrl::RowPosition(int row) noexcept
{
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (!SendMessageW(m_hWnd, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)))
        return -1;
    return int(item.lParam);
}

void CCellListCtrl::Refresh() noexcept
{
    if (!m_cells)
        return;
    try {
        // Read the selection before the rows are deleted, since it goes with them.
        const int selected = SelectedRow();
        SendMessageW(m_hWnd, LVM_DELETEALLITEMS, 0, 0);
        // The previous walk left the enumerator at its end, so without a rewind a second Refresh
        // would show no rows.
        ResetCells(m_cells.Get());
        kv::ComPtr<IQMDataTypeRegistry> registry;
        {
            HCURSOR old = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
            // The result is not checked: without a registry TypeName returns empty texts and the
            // rest of the list still fills.
            CoCreateInstance(CLSID_QMDataTypeRegistry, nullptr, CLSCTX_INPROC_SERVER, IID_IQMDataTypeRegistry,
                             registry.PutVoid());
            SetCursor(old);
        }
        // Each row keeps the entry's position in the enumeration, so that an
        // edit reaches its own entry even after skipped ones.
        int position = -1;
        int rows = 0;
        for (;;) {
            CellEntry entry;
            HRESULT hr = NextEntry(m_cells.Get(), entry);
            if (hr != S_OK && hr != S_FALSE)
                break;
            // Count the entry before deciding whether to show it. If the second of three entries
            // has no data object, rows 0 and 1 carry positions 0 and 2.
            ++position;
            if (hr == S_FALSE)
                continue;
            std::u16string name = FromAnsi(ToAnsi(entry.name));
            LVITEMW item{};
            item.mask = LVIF_TEXT | LVIF_PARAM;
            item.iItem = rows;
            item.pszText = name.data();
            item.lParam = position;
            int row = int(SendMessageW(m_hWnd, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
            if (row < 0)
                continue;
            ++rows;
            HCURSOR old = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
            SetRowText(m_hWnd, row, kTypeColumn, TypeName(registry.Get(), entry.data.Get()));
            SetCursor(old);
            SetRowText(m_hWnd, row, kValueColumn, DataText(entry.data.Get()));
        }
        if (rows == 0)
            return;
        // Keeps the selected index where it can: with row 4 selected and only 3 rows left, row 2
        // is selected; with no earlier selection, row 0.
        int select = selected < 0 ? 0 : std::min(selected, rows - 1);
        LVITEMW state{};
        state.state = state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(m_hWnd, LVM_SETITEMSTATE, WPARAM(select), reinterpret_cast<LPARAM>(&state));
        SendMessageW(m_hWnd, LVM_ENSUREVISIBLE, WPARAM(select), FALSE);
    } catch (...) {
    }
}

// Tries the two interfaces in the same order as NextEntry, so a position means the same entry here
// as it did during the fill. A failed lookup leaves the result null.
kv::ComPtr<_IData> CCellListCtrl::DataAt(int position) noexcept
{
    kv::ComPtr<_IData> data;
    if (position < 0 || !m_cells)
        return data;
    if (kv::ComPtr<IEnumCell> cellEnum = Ask<IEnumCell>(m_cells.Get())) {
        kv::ComPtr<ICell> cell;
        if (SUCCEEDED(cellEnum->GetAt(position, &cell)) && cell)
            cell->GetData(&data);
    } else if (kv::ComPtr<IEnumProperty> propEnum = Ask<IEnumProperty>(m_cells.Get())) {
        kv::ComPtr<IProperty> prop;
        if (SUCCEEDED(propEnum->GetAt(position, &prop)) && prop)
            prop->GetDataCell(&data);
    }
    return data;
}

// Opens the editor that suits the row's data object: a property frame if the object names a
// property page, otherwise the edit box laid over the value cell. Rows whose object is missing or
// lacks IData are not editable.
void CCellListCtrl::StartEdit(int row) noexcept
{
    if (!SendMessageW(m_hWnd, LVM_ENSUREVISIBLE, WPARAM(row), FALSE))
        return;
    kv::ComPtr<_IData> data = DataAt(RowPosition(row));
    if (!data || !Ask<IData>(data.Get()))
        return;
    if (kv::ComPtr<ISpecifyPropertyPages> pages = Ask<ISpecifyPropertyPages>(data.Get())) {
        CAUUID list{0, nullptr};
        if (SUCCEEDED(pages->GetPages(&list)) && list.cElems > 0 && list.pElems) {
            IUnknown* object = data.Get();
            // Only the first page named is shown. The frame is modal, so the call returns once it
            // is closed and the Refresh below picks up whatever was changed.
            OleCreatePropertyFrame(m_hWnd, 0, 0, u"", 1, &object, 1, &list.pElems[0], 0, 0, nullptr);
            CoTaskMemFree(list.pElems);
            Refresh();
            return;
        }
        // A data object that names no page is edited in the box.
        CoTaskMemFree(list.pElems);
    }
    RECT label{};
    // LVM_GETSUBITEMRECT takes its input in the rectangle it fills: the column in top and the
    // wanted part in left.
    label.top = kValueColumn;
    label.left = LVIR_LABEL;
    if (!SendMessageW(m_hWnd, LVM_GETSUBITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&label)))
        return;
    // Treats the rectangle as two points and turns them into screen coordinates, which is what the
    // edit box is given.
    MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(&label), 2);
    std::u16string text;
    try {
        text = DataText(data.Get());
    } catch (...) {
        return;
    }
    // The edit is recorded only once the text has been read, so an exception above leaves no edit
    // pending.
    m_editRow = row;
    m_editColumn = kValueColumn;
    m_edit.Show(text.c_str(), label);
}

void CCellListCtrl::EndEdit() noexcept
{
    // Take the cell and clear the members first: a further commit arriving during the work below
    // then finds m_editRow at -1 and is ignored.
    const int row = m_editRow, column = m_editColumn;
    m_editRow = m_editColumn = -1;
    if (column != kValueColumn)
        return;
    try {
        std::u16string text = m_edit.Text();
        // The data object is looked up again from the row, so the row must still carry the
        // position it had when the edit began.
        if (kv::ComPtr<_IData> data = DataAt(RowPosition(row))) {
            kv::Bstr value(text);
            data->put_String(value.Get());
        }
    } catch (...) {
    }
    // Runs even when the write failed, so the row shows what the object really holds and not what
    // was typed.
    Refresh();
}

// Returns true with the result set for messages answered here, and false for those left to further
// handling.
bool CCellListCtrl::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept
{
    switch (msg) {
    case WM_CREATE:
        // The list view's own creation has to run first, because OnCreate sends it list-view
        // messages; -1 means creation failed.
        result = DefWindowProc(msg, wParam, lParam);
        if (result != -1)
            OnCreate();
        return true;
    case WM_DESTROY:
        // Releases the enumerator while the window goes down, without waiting for OnFinalMessage
        // to delete the object.
        m_cells = nullptr;
        return false;
    case CLM_SETCELLS:
        SetCells(reinterpret_cast<IUnknown*>(wParam));
        result = 0;
        return true;
    case CLM_REFRESH:
        Refresh();
        result = 0;
        return true;
    case WM_LBUTTONDBLCLK: {
        LVHITTESTINFO hit{};
        // The casts to short keep the sign: a coordinate word of 0xFFFE is -2, not 65534.
        hit.pt = POINT{short(LOWORD(lParam)), short(HIWORD(lParam))};
        SendMessageW(m_hWnd, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
        // A double click edits only when it hits the value column, whereas F4 edits the selected
        // row wherever the focus came from.
        if (hit.iItem >= 0 && hit.iSubItem == kValueColumn)
            StartEdit(hit.iItem);
        result = 0;
        return true;
    }
    case WM_KEYDOWN:
        if (wParam == VK_F4) {
            int row = SelectedRow();
            if (row >= 0)
                StartEdit(row);
            result = 0;
            return true;
        }
        return false;
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        // Notifications from other controls or with other codes are passed on; only the edit box's
        // commit ends an edit.
        if (!hdr || hdr->idFrom != UINT_PTR(kSmartEditId) || hdr->code != IPN_COMMIT)
            return false;
        if (m_editRow >= 0)
            EndEdit();
        result = 0;
        return true;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) != kPopupListId || HIWORD(wParam) != kPopupListChosen)
            return false;
        if (m_editRow >= 0)
            m_editRow = m_editColumn = -1;
        result = 0;
        return true;
    default:
        return false;
    }
}

}  // namespace common
