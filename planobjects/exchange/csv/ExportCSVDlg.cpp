/*
 * Runs the modal CSV export dialog, from finding the job table's columns to writing the file.
 * Initialisation looks up the job view, whose columns seed m_mapping; button clicks and in-place
 * editors change m_mapping, and ShowRows redraws the list from it, so the list control is only a
 * picture of the mapping. One editor at most is open at a time, tracked by m_editor, m_editRow and
 * m_editColumn. Export reads the controls, has CsvJobText build the text and replaces the file,
 * closing the dialog only on success.
 */
#include "exchange/csv/ExportCSVDlg.h"

#include "common/files/SafeFile.h"
#include "exchange/StatusText.h"
#include "exchange/csv/CsvJobWriter.h"
#include "exchange/csv/ExportCSVTableSelDlg.h"
#include "idl/QMGUILibrary.h"

#include <kvcom/module.h>
#include <kvcom/variant.h>
#include <kvwin/commctrl.h>
#include <kvwin/resource.h>

namespace osgard {

namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kDropDown = kChild | CBS_DROPDOWN | WS_VSCROLL;
constexpr DWORD kButton = kChild | BS_PUSHBUTTON;

// Sizes are in dialog units. The field list and the name edit lack WS_VISIBLE and have no real
// position here, because they are the in-place editors that OpenEditor places over a cell. No
// combo box has CBS_SORT, so entries keep the order in which they are added, which the preselected
// indexes rely on.
const KvDialogItem kExportCSVDlgItems[] = {
    {u"STATIC", u"Разделитель полей:", 0xFFFF, WS_CHILD | WS_VISIBLE, 0, 7, 9, 70, 8},
    {u"COMBOBOX", u"", IDC_CSV_SEPARATOR, kDropDown, 0, 80, 7, 70, 80},
    {u"BUTTON", u"Отображать заголовок", IDC_CSV_HEADER, kChild | BS_AUTOCHECKBOX, 0, 165, 8, 140, 10},
    {u"BUTTON", u"Заменять разделитель полей в значениях на:", IDC_CSV_REPLACE, kChild | BS_AUTOCHECKBOX, 0, 7, 25,
     200, 10},
    {u"COMBOBOX", u"", IDC_CSV_REPLACEMENT, kDropDown, 0, 210, 23, 60, 80},
    {u"STATIC", u"Фильтр при экспорте", 0xFFFF, WS_CHILD | WS_VISIBLE, 0, 7, 43, 95, 8},
    {u"COMBOBOX", u"", IDC_CSV_FILTER, kChild | CBS_DROPDOWNLIST | WS_VSCROLL, 0, 105, 41, 142, 80},
    {u"SysListView32", u"", IDC_CSV_LIST,
     kChild | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER, 0, 7, 60, 240, 140},
    {u"BUTTON", u"Добавить всё", IDC_CSV_ADD_ALL, kButton, 0, 253, 60, 80, 14},
    {u"BUTTON", u"Очистить", IDC_CSV_CLEAR, kButton, 0, 253, 78, 80, 14},
    {u"BUTTON", u"На основе таблицы", IDC_CSV_FROM_TABLE, kButton, 0, 253, 96, 80, 14},
    {u"BUTTON", u"+", IDC_CSV_INSERT, kButton, 0, 253, 120, 18, 14},
    {u"BUTTON", u"-", IDC_CSV_DELETE, kButton, 0, 274, 120, 18, 14},
    {u"BUTTON", u"/\\", IDC_CSV_UP, kButton, 0, 295, 120, 18, 14},
    {u"BUTTON", u"\\/", IDC_CSV_DOWN, kButton, 0, 316, 120, 18, 14},
    {u"COMBOBOX", u"", IDC_CSV_FIELD_LIST, WS_CHILD | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, 0, 0, 0, 60, 80},
    {u"EDIT", u"", IDC_CSV_NAME_EDIT, WS_CHILD | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 0, 0, 60, 12},
    {u"BUTTON", u"Экспорт", IDOK, kChild | BS_DEFPUSHBUTTON, 0, 214, 207, 58, 14},
    {u"BUTTON", u"Отмена", IDCANCEL, kButton, 0, 276, 207, 58, 14},
};

// The item count is taken from the array, so a control added above needs no change here.
const KvDialogTemplate kExportCSVDlgTemplate = {DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                    0,
                                    0,
                                    0,
                                    341,
                                    228,
                                    kCsvDialogCaption,
                                    nullptr,
                                    8,
                                    u"MS Sans Serif",
                                    kExportCSVDlgItems,
                                    int(sizeof kExportCSVDlgItems / sizeof kExportCSVDlgItems[0])};

// The buffer has room for the terminator, which the final resize cuts off: for "abc" it holds 4
// characters and GetWindowTextW returns 3.
std::u16string WindowText(HWND window)
{
    const int length = GetWindowTextLengthW(window);
    std::u16string text(size_t(length) + 1, u'\0');
    text.resize(size_t(GetWindowTextW(window, text.data(), length + 1)));
    return text;
}

std::u16string ComboItemText(HWND combo, int index)
{
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(index), 0);
    // CB_ERR is negative and means there is no such item; used as a size it would become huge.
    if (length < 0)
        return {};
    std::u16string text(size_t(length) + 1, u'\0');
    SendMessageW(combo, CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(size_t(length));
    return text;
}

// `selected` is a zero-based index into `entries`, which holds as long as the combo box starts out
// empty.
void AddEntries(HWND combo, std::initializer_list<const char16_t*> entries, int selected)
{
    for (const char16_t* entry : entries)
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
    SendMessageW(combo, CB_SETCURSEL, WPARAM(selected), 0);
}

void CentreOnActiveWindow(HWND dialog)
{
    RECT box{}, area{};
    GetWindowRect(dialog, &box);
    HWND active = GetActiveWindow();
    // Falls back to the desktop's work area when no other window of this thread is active or its
    // rectangle cannot be read.
    if (!active || active == dialog || !GetWindowRect(active, &area))
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    // Half the difference in size is the margin on each side: a dialog 400 wide over an area from
    // 100 to 1100 starts at 100 + 300 = 400. A dialog larger than the area gets a negative margin
    // and overlaps it evenly.
    const int x = area.left + ((area.right - area.left) - (box.right - box.left)) / 2;
    const int y = area.top + ((area.bottom - area.top) - (box.bottom - box.top)) / 2;
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

CExportCSVDlg::CExportCSVDlg(IForm* form, IFormViewWindow* view, std::string path)
    : m_form(form), m_view(view), m_path(std::move(path))
{
}

// Blocks until EndDialog, so handing `this` to the dialog is sound for the length of the call. The
// answer is IDOK after a written file and IDCANCEL after a cancel.
INT_PTR CExportCSVDlg::DoModal(HWND owner)
{
    return DialogBoxIndirectParamW(KvModuleInstance(&kExportCSVDlgTemplate), &kExportCSVDlgTemplate, owner, &DialogProc,
                                   reinterpret_cast<LPARAM>(this));
}

INT_PTR CExportCSVDlg::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The object pointer is in DWLP_USER only from WM_INITDIALOG on. Messages that arrive earlier
    // find null there and get the default handling.
    auto* self = reinterpret_cast<CExportCSVDlg*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<CExportCSVDlg*>(lParam);
        // Must come before OnInitDialog: ListProc, installed there, finds the object through this
        // same slot.
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        self->m_dialog = dialog;
        self->OnInitDialog();
        return TRUE;
    }
    if (!self)
        return FALSE;
    switch (message) {
    case WM_COMMAND:
        self->OnCommand(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_NOTIFY:
        if (lParam)
            return self->OnNotify(*reinterpret_cast<const NMHDR*>(lParam));
        return FALSE;
    }
    return FALSE;
}

// The in-place editors are children of the list: their notifications reach
// the list, which passes them on to the dialog.
LRESULT CExportCSVDlg::ListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The list's parent is the dialog, so its DWLP_USER leads to the same object that DialogProc
    // uses.
    auto* self = reinterpret_cast<CExportCSVDlg*>(GetWindowLongPtrW(GetParent(list), DWLP_USER));
    if (!self)
        return DefWindowProcW(list, message, wParam, lParam);
    // Commands go straight into OnCommand, so an editor's notification is handled by the same
    // switch as a dialog button, and control IDs must stay distinct across both.
    if (message == WM_COMMAND) {
        self->OnCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    }
    // Everything else must reach the list's own procedure, which does the drawing, scrolling and
    // selection.
    return CallWindowProcW(self->m_listProc, list, message, wParam, lParam);
}

void CExportCSVDlg::OnInitDialog()
{
    CentreOnActiveWindow(m_dialog);
    // The handles are fetched before SetParent, since GetDlgItem finds direct children only and
    // would no longer see the editors under the dialog.
    m_list = GetDlgItem(m_dialog, IDC_CSV_LIST);
    m_fieldList = GetDlgItem(m_dialog, IDC_CSV_FIELD_LIST);
    m_nameEdit = GetDlgItem(m_dialog, IDC_CSV_NAME_EDIT);
    // As children of the list the editors can be placed with the cell rectangles as they come,
    // which are in the list's client coordinates.
    SetParent(m_fieldList, m_list);
    SetParent(m_nameEdit, m_list);
    // The previous procedure is kept because ListProc forwards to it.
    m_listProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(m_list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CExportCSVDlg::ListProc)));
    // Without a job view the controls stay unfilled and m_columns stays null, which is what
    // OpenEditor and the list buttons test.
    if (FindJobView())
        FillControls();
}

// Goes from the view through its site to the holder of the form's views, then picks the job view
// by title. True means that m_columns and m_captions are both set and m_mapping starts afresh with
// the offered columns and no rows.
bool CExportCSVDlg::FindJobView()
{
    kv::ComPtr<IViewWindowSite> site;
    kv::ComPtr<IFormViewsHolder> holder;
    GUID formID{};
    if (!m_view || !m_form || FAILED(m_view->GetSite(site.GetAddressOf())) || !site ||
        FAILED(site->GetHost(holder.GetAddressOf())) || !holder || FAILED(m_form->GetID(&formID)))
        return false;
    CountedLongs ids{};
    if (FAILED(holder->GetFormViewsID(formID, &ids)))
        return false;
    kv::ComPtr<IViewWindow> jobView;
    for (ULONG i = 0; i < ids.cElems; ++i) {
        kv::ComPtr<IViewWindow> view;
        // Reset for each view, so the SysFreeString below never sees the title of the view before;
        // it accepts null.
        BSTR title = nullptr;
        if (SUCCEEDED(holder->GetFormViewByID(ids.pElems[i], view.GetAddressOf())) && view &&
            SUCCEEDED(view->GetTitle(&title)) && title && std::u16string_view(title) == kJobViewTitle)
            jobView = view;  // the last one listed counts
        SysFreeString(title);
    }
    CoTaskMemFree(ids.pElems);
    if (!jobView || jobView->QueryInterface(ITableViewColumns::iid, m_columns.PutVoid()) != S_OK ||
        jobView->QueryInterface(ITableViewCaptions::iid, m_captions.PutVoid()) != S_OK || !m_columns || !m_captions) {
        // Both pointers are dropped even if one query succeeded. Other methods test m_columns
        // alone and then use m_captions as well.
        m_columns = nullptr;
        m_captions = nullptr;
        return false;
    }
    ULONG count = 0;
    TableViewColumnInfo* columns = nullptr;
    std::vector<CsvViewColumn> offered;
    // If the columns cannot be read, the job view still counts as found, only with nothing to
    // offer.
    if (SUCCEEDED(m_columns->GetColumns(&count, &columns))) {
        for (ULONG i = 0; columns && i < count; ++i) {
            // The alternative caption wins when it is there and not empty; otherwise the ordinary
            // one is shown.
            const BSTR shown = columns[i].altCaption && *columns[i].altCaption ? columns[i].altCaption
                                                                               : columns[i].caption;
            offered.push_back({columns[i].columnID, shown ? std::u16string(shown) : std::u16string()});
        }
    }
    // The captions have been copied into `offered` by now, so the array can go.
    FreeTableViewColumns(count, columns);
    m_mapping = CsvMapping(std::move(offered));
    return true;
}

void CExportCSVDlg::FillControls()
{
    // Index 1 preselects the comma; the empty entry before it means no separator.
    AddEntries(GetDlgItem(m_dialog, IDC_CSV_SEPARATOR), {u"", u",", u"<Пробел>", u"<Табуляция>"}, 1);
    CheckDlgButton(m_dialog, IDC_CSV_HEADER, BST_CHECKED);
    CheckDlgButton(m_dialog, IDC_CSV_REPLACE, BST_UNCHECKED);
    HWND replacement = GetDlgItem(m_dialog, IDC_CSV_REPLACEMENT);
    AddEntries(replacement, {u"", u".", u",", u"<Пробел>", u"<Табуляция>"}, 1);
    // Matches the unchecked replace box; OnCommand enables the combo box when the box is ticked.
    EnableWindow(replacement, FALSE);
    AddEntries(GetDlgItem(m_dialog, IDC_CSV_FILTER), {u"Нет"}, 0);
    AddEntries(m_fieldList, {kNoField}, 0);

    // A mask of 0 makes the message set exactly these styles and clear the others.
    SendMessageW(m_list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_INFOTIP | LVS_EX_TRACKSELECT);
    RECT client{};
    GetClientRect(m_list, &client);
    // Leaves room for a vertical scroll bar, so that its appearance does not force a horizontal
    // one: a client width of 417 and a bar of 17 give 208 - 8 = 200 per column, 400 in all.
    const int width = (client.right - client.left) / 2 - GetSystemMetrics(SM_CXVSCROLL) / 2;
    const char16_t* headers[] = {u"Поле Korvelt", u"Поле текстового файла"};
    // Column 0 shows planField and column 1 fileField; ShowRows and OpenEditor count on this
    // order.
    for (int i = 0; i < 2; ++i) {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.cx = width;
        column.pszText = const_cast<LPWSTR>(headers[i]);
        column.iSubItem = i;
        SendMessageW(m_list, LVM_INSERTCOLUMNW, WPARAM(i), reinterpret_cast<LPARAM>(&column));
    }
}

// Rebuilds the whole list from the mapping, which also loses the selection. The caller therefore
// names the row to select again; -1 or another index out of range selects none.
void CExportCSVDlg::ShowRows(int selected)
{
    SendMessageW(m_list, LVM_DELETEALLITEMS, 0, 0);
    const auto& rows = m_mapping.Rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        // The item index equals the row index in m_mapping, and selection and double-click
        // handling pass it back unchanged.
        item.iItem = int(i);
        item.pszText = const_cast<LPWSTR>(rows[i].planField.c_str());
        item.lParam = rows[i].columnID;
        SendMessageW(m_list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        LVITEMW sub{};
        sub.iSubItem = 1;
        sub.pszText = const_cast<LPWSTR>(rows[i].fileField.c_str());
        SendMessageW(m_list, LVM_SETITEMTEXTW, i, reinterpret_cast<LPARAM>(&sub));
    }
    if (selected >= 0 && selected < int(rows.size())) {
        LVITEMW state{};
        // The mask names the bits to change; without it the message would change nothing.
        state.state = state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(m_list, LVM_SETITEMSTATE, WPARAM(selected), reinterpret_cast<LPARAM>(&state));
    }
}

int CExportCSVDlg::SelectedRow() const
{
    // Starting from -1 searches from the first item, and -1 comes back when nothing is selected.
    return int(SendMessageW(m_list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
}

// Puts the editor for the cell over it: the field list for column 0, the name edit for the other.
// A row out of range, such as -1 from a double-click on empty space, only closes the open editor.
void CExportCSVDlg::OpenEditor(int row, int column)
{
    HideEditor();
    if (!m_columns || row < 0 || row >= int(m_mapping.Rows().size()))
        return;
    RECT cell{};
    // The message takes its input through the rectangle: `top` carries the sub-item and `left` the
    // kind of area wanted.
    cell.top = column;
    cell.left = LVIR_BOUNDS;
    SendMessageW(m_list, LVM_GETSUBITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&cell));
    if (column == 0)  // the first sub-item's rectangle spans the whole row
        cell.right = cell.left + int(SendMessageW(m_list, LVM_GETCOLUMNWIDTH, 0, 0));
    const CsvMappingRow& current = m_mapping.Rows()[size_t(row)];
    // Recorded before the editor gets the focus, since the commit methods work from these fields
    // rather than from the list's selection.
    m_editRow = row;
    m_editColumn = column;
    HWND editor = nullptr;
    if (column == 0) {
        editor = m_fieldList;
        m_editor = Editor::FieldList;
        SendMessageW(editor, CB_RESETCONTENT, 0, 0);
        // The row's present choice comes first and is selected, so committing without a change
        // keeps its column. Only columns no row uses follow, so a pick here cannot map a column
        // twice. With columns A, B and C, and A and B mapped, editing A's row offers A and C.
        SendMessageW(editor, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(current.planField.c_str()));
        SendMessageW(editor, CB_SETITEMDATA, 0, LPARAM(current.columnID));
        for (const CsvViewColumn& free : m_mapping.UnusedColumns()) {
            const LRESULT at = SendMessageW(editor, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(free.caption.c_str()));
            // The column ID travels as item data, as captions need not be unique.
            SendMessageW(editor, CB_SETITEMDATA, WPARAM(at), LPARAM(free.columnID));
        }
        SendMessageW(editor, CB_SETCURSEL, 0, 0);
    } else {
        editor = m_nameEdit;
        m_editor = Editor::NameEdit;
        SetWindowTextW(editor, current.fileField.c_str());
    }
    MoveWindow(editor, cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top, TRUE);
    ShowWindow(editor, SW_SHOW);
    // Focus comes last; losing it later is what triggers the commit.
    SetFocus(editor);
}

void CExportCSVDlg::HideEditor()
{
    const Editor open = m_editor;
    // Cleared before the window is hidden, because hiding may take the focus away and send a
    // kill-focus notification. The commit methods then find no open editor and return, so whatever
    // was not yet committed is discarded.
    m_editor = Editor::None;
    if (open == Editor::FieldList)
        ShowWindow(m_fieldList, SW_HIDE);
    else if (open == Editor::NameEdit)
        ShowWindow(m_nameEdit, SW_HIDE);
}

void CExportCSVDlg::CommitFieldList()
{
    // A pick can be followed by a kill-focus notification for the same edit; the first one commits
    // and closes, the second stops here.
    if (m_editor != Editor::FieldList)
        return;
    const int chosen = int(SendMessageW(m_fieldList, CB_GETCURSEL, 0, 0));
    // Without a selection the row stays as it is. The text and the ID are read from the same item,
    // so they belong together.
    if (chosen >= 0)
        m_mapping.SetColumn(m_editRow, ComboItemText(m_fieldList, chosen),
                            int(SendMessageW(m_fieldList, CB_GETITEMDATA, WPARAM(chosen), 0)));
    HideEditor();
    // HideEditor leaves m_editRow alone, so the edited row can be selected again.
    ShowRows(m_editRow);
}

void CExportCSVDlg::CommitNameEdit()
{
    if (m_editor != Editor::NameEdit)
        return;
    // The text is taken as typed, and an empty one gives an empty header field.
    m_mapping.SetFileField(m_editRow, WindowText(m_nameEdit));
    HideEditor();
    ShowRows(m_editRow);
}

// Replaces the rows with the columns of a table the user picks; cancelling leaves the mapping as
// it was. Uses m_columns and m_captions unchecked, so it may be called only after the m_columns
// test in OnCommand.
void CExportCSVDlg::FromTable()
{
    ULONG count = 0;
    TableViewTableInfo* tables = nullptr;
    if (FAILED(m_columns->GetTables(&count, &tables)))
        return;
    std::vector<std::u16string> names;
    // A table without a name still gets an entry, so that a position in `names` is also an index
    // into `tables`.
    for (ULONG i = 0; tables && i < count; ++i)
        names.push_back(tables[i].name ? tables[i].name : u"");
    CExportCSVTableSelDlg choose(names);
    // The sign is tested before the cast to ULONG, which would turn -1 into a large number.
    if (choose.DoModal(GetActiveWindow()) == IDOK && choose.Selection() >= 0 && ULONG(choose.Selection()) < count) {
        const TableViewTableInfo& table = tables[choose.Selection()];
        std::vector<int> ids;
        std::vector<std::u16string> captions;
        for (ULONG i = 0; table.columnIDs && i < table.columnCount; ++i) {
            BSTR caption = nullptr;
            // The answer is not looked at: `caption` starts as null, and a null one is listed as
            // empty text, so ids and captions stay the same length.
            m_captions->GetColumnCaption(table.columnIDs[i], &caption);
            ids.push_back(table.columnIDs[i]);
            captions.emplace_back(caption ? caption : u"");
            SysFreeString(caption);
        }
        m_mapping.FromTable(ids, captions);
        ShowRows(-1);
    }
    // Freed only here, because `table` refers into this array until the mapping has been filled.
    FreeTableViewTables(count, tables);
}

// Serves the dialog and, through ListProc, the in-place editors. The commands that need no job
// view are dealt with in the first switch; the list buttons share the checks that follow it.
void CExportCSVDlg::OnCommand(int id, int code)
{
    switch (id) {
    case IDOK:
        OnExport();
        return;
    case IDCANCEL:
        EndDialog(m_dialog, IDCANCEL);
        return;
    case IDC_CSV_FIELD_LIST:
        if (code == CBN_SELENDOK || code == CBN_KILLFOCUS)
            CommitFieldList();
        return;
    case IDC_CSV_NAME_EDIT:
        if (code == EN_KILLFOCUS)
            CommitNameEdit();
        return;
    case IDC_CSV_REPLACE:
        EnableWindow(GetDlgItem(m_dialog, IDC_CSV_REPLACEMENT), IsDlgButtonChecked(m_dialog, IDC_CSV_REPLACE));
        return;
    default:
        break;
    }
    // The list buttons are recognised by their ID range, so a new one needs an ID inside it as
    // well as a case below.
    if (id < IDC_CSV_ADD_ALL || id > IDC_CSV_DOWN)
        return;
    HideEditor();
    if (!m_columns)
        return;  // without the job view the list buttons do nothing
    // Read before any change, as ShowRows empties the list and the selection with it.
    const int selected = SelectedRow();
    switch (id) {
    case IDC_CSV_ADD_ALL:
        m_mapping.AddAll();
        ShowRows(-1);
        break;
    case IDC_CSV_CLEAR:
        m_mapping.Clear();
        ShowRows(-1);
        break;
    case IDC_CSV_FROM_TABLE:
        FromTable();
        break;
    case IDC_CSV_INSERT:
        // Without a selection the row is appended and the last one selected: 2 rows become 3 and
        // row 2 is shown selected. A full mapping changes nothing.
        if (m_mapping.Insert(selected))
            ShowRows(selected >= 0 ? selected : int(m_mapping.Rows().size()) - 1);
        break;
    case IDC_CSV_DELETE:
        if (m_mapping.Remove(selected))
            ShowRows(-1);
        break;
    case IDC_CSV_UP:
    case IDC_CSV_DOWN:
        // Move answers the row's new index, so the selection follows it and repeated clicks carry
        // the same row on. At either end the answer is -1 and the list is not redrawn.
        if (const int moved = m_mapping.Move(selected, id == IDC_CSV_UP ? -1 : 1); moved >= 0)
            ShowRows(moved);
        break;
    }
}

INT_PTR CExportCSVDlg::OnNotify(const NMHDR& header)
{
    if (header.idFrom != IDC_CSV_LIST)
        return FALSE;
    if (header.code == LVN_HOTTRACK) {  // hovering selects nothing
        // A dialog procedure hands back a notification's result through DWLP_MSGRESULT; the
        // nonzero value there is what stops the list from selecting the item under the pointer.
        SetWindowLongPtrW(m_dialog, DWLP_MSGRESULT, 1);
        return TRUE;
    }
    if (header.code == NM_CLICK) {
        HideEditor();
        return FALSE;
    }
    if (header.code == NM_DBLCLK) {
        // For this notification from a list view the header is the first part of an
        // NMITEMACTIVATE, which makes the cast valid.
        const auto& activate = reinterpret_cast<const NMITEMACTIVATE&>(header);
        OpenEditor(activate.iItem, activate.iSubItem);
        return TRUE;
    }
    return FALSE;
}

// Exports with the mapping as last committed; an editor still open is closed without taking its
// content.
void CExportCSVDlg::OnExport()
{
    HideEditor();
    TemporaryStatus status(u"Экспорт...");
    CsvOptions options;
    options.header = IsDlgButtonChecked(m_dialog, IDC_CSV_HEADER) == BST_CHECKED;
    options.replace = IsDlgButtonChecked(m_dialog, IDC_CSV_REPLACE) == BST_CHECKED;
    // These combo boxes accept typed text, so their window text is read instead of a selected
    // index. A typed ";" works like a listed entry, and of a longer text only the first character
    // counts.
    options.separator = CsvCharFromEntry(WindowText(GetDlgItem(m_dialog, IDC_CSV_SEPARATOR)));
    // Read even while the combo box is disabled; the writer uses it only when `replace` is set.
    options.replacement = CsvCharFromEntry(WindowText(GetDlgItem(m_dialog, IDC_CSV_REPLACEMENT)));
    // The whole text is ready before the file is touched.
    const std::string text = CsvJobText(m_form.Get(), m_mapping.Fields(), options);
    // A nonzero answer counts as failure. The dialog then stays open with its mapping and
    // settings.
    if (common::ReplaceFile(m_path, text.data(), text.size())) {
        MessageBoxW(m_dialog, u"Нет доступа к файлу", u"Ошибка", MB_OK | MB_ICONERROR);
        return;  // the user may choose again or cancel
    }
    EndDialog(m_dialog, IDOK);
}

}  // namespace osgard
