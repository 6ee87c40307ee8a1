// The object view type page.
#include "ObjectNetViewTypeInfoPage.h"

#include "CellViewListCtrl.h"
#include "LineViewCtrl.h"
#include "Resources.h"

#include <kvwin/commctrl.h>

namespace nodrel {

namespace {

using ObjectPage = CObjectNetViewTypeInfoPage;

// CBS_DROPDOWNLIST admits only listed entries, with no typing. CBS_SORT orders them by their text,
// so an entry's index says nothing about when it was added.
constexpr DWORD kObjectList = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_SORT;
constexpr DWORD kObjectLabel = WS_CHILD | WS_VISIBLE | SS_LEFT;
constexpr int kNoObjectCell = -1;

// Each label stands directly before its control, because the dialog manager passes the label's &
// key on to the next control that takes the focus. Keep the pairs together when adding items. A
// combo box's height of 100 covers its dropped list, not just the closed field.
const KvDialogItem kObjectItems[] = {
    {u"STATIC", u"&Имя:", 0xFFFF, kObjectLabel, 0, 7, 9, 70, 8},
    {u"EDIT", u"", ObjectPage::IDC_NAME, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 80, 7, 183,
     12},
    {u"STATIC", u"&Форма Данных:", 0xFFFF, kObjectLabel, 0, 7, 25, 70, 8},
    {u"COMBOBOX", u"", ObjectPage::IDC_DATA_FORM, kObjectList, 0, 80, 23, 183, 100},
    {u"STATIC", u"&Расчет:", 0xFFFF, kObjectLabel, 0, 7, 41, 70, 8},
    {u"COMBOBOX", u"", ObjectPage::IDC_MASTER, kObjectList, 0, 80, 39, 183, 100},
    {u"STATIC", u"&Свойство:", 0xFFFF, kObjectLabel, 0, 7, 57, 70, 8},
    {u"COMBOBOX", u"", ObjectPage::IDC_PROPERTY, kObjectList, 0, 80, 55, 183, 100},
    {u"STATIC", u"С&трока данных:", 0xFFFF, kObjectLabel, 0, 7, 73, 70, 8},
    {u"COMBOBOX", u"", ObjectPage::IDC_LINE_TYPE, kObjectList, 0, 80, 71, 183, 100},
    {u"STATIC", u"&Имя Объекта:", 0xFFFF, kObjectLabel, 0, 7, 89, 70, 8},
    {u"COMBOBOX", u"", ObjectPage::IDC_NAME_CELL, kObjectList, 0, 80, 87, 183, 100},
    {u"STATIC", u"И&д Объекта:", 0xFFFF, kObjectLabel, 0, 7, 105, 70, 8},
    {u"COMBOBOX", u"", ObjectPage::IDC_ID_CELL, kObjectList, 0, 80, 103, 183, 100},
    {kBoxEditorClass, u"", ObjectPage::IDC_BOX_EDITOR, WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 7, 122, 256, 90},
    {kCellListClass, u"", ObjectPage::IDC_CELL_LIST,
     WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0, 7, 216, 256,
     54},
};

// A child dialog with DS_CONTROL, so that it can sit inside another window and take part in its
// tab order. The item count is taken from the array, so a new item needs no second edit here.
const KvDialogTemplate kObjectDialog{WS_CHILD | DS_CONTROL | DS_SETFONT, 0, 0, 0, 270, 277, nullptr, nullptr, 8,
                               u"MS Sans Serif", kObjectItems, int(std::size(kObjectItems))};

}  // namespace

// The template creates the box editor and the cell list by class name, and creating such a window
// fails while its class is unregistered. The registration therefore sits in the constructor, ahead
// of any dialog window.
CObjectNetViewTypeInfoPage::CObjectNetViewTypeInfoPage() noexcept
{
    const HINSTANCE module = ResourceModule();
    RegisterBoxEditorClass(module);
    RegisterCellListClass(module);
}

const KvDialogTemplate& CObjectNetViewTypeInfoPage::DialogTemplate() noexcept { return kObjectDialog; }

void CObjectNetViewTypeInfoPage::OnInitDialog()
{
    // Without a type the page stops here: neither control is sent one, and OnCommand and
    // GiveLineType return early on the empty m_type.
    if (!TakeType())
        return;
    // The type goes to the list before its refresh, and m_type is already set by then, so the page
    // can answer if the list asks back for the line type. The type travels as a raw pointer that
    // m_type holds.
    HWND list = GetDlgItem(IDC_CELL_LIST), editor = GetDlgItem(IDC_BOX_EDITOR);
    SendMessageW(list, NVM_SETTYPE, reinterpret_cast<WPARAM>(m_type.Get()), 0);
    SendMessageW(list, NVM_REFRESH, 0, LPARAM(-1));
    SendMessageW(editor, NVM_SETTYPE, reinterpret_cast<WPARAM>(m_type.Get()), 0);
    RefreshPage();
}

// Fills both cell choices from the line type and cell ids stored in the type. The getters' results
// are not checked, so the locals start at zero to be defined in any case.
void CObjectNetViewTypeInfoPage::FillCellLists()
{
    GUID line{};
    int idCell = 0, nameCell = 0;
    m_type->GetDataLineTypeID(&line);
    m_type->GetIDCellID(&idCell);
    m_type->GetNameCellID(&nameCell);
    FillCells(IDC_ID_CELL, m_idCells, line, idCell, kNoObjectCell, true);
    GUID listed{};
    // The name cells are filled when there is no type source or when the line type list has a
    // choice. The value in listed only receives that choice; the cells are still looked up by
    // line, the id stored in the type.
    if (!m_types || m_lineTypes.Chosen(GetDlgItem(IDC_LINE_TYPE), listed))
        FillCells(IDC_NAME_CELL, m_nameCells, line, nameCell, kNoObjectCell, true);
}

// On success the caller receives a reference of its own and must release it. On every early return
// *out is left untouched, so the caller has to set it to null beforehand. With a null out the
// ComPtr releases the object itself.
void CObjectNetViewTypeInfoPage::GiveLineType(ILineTypeInfo** out)
{
    GUID line{};
    kv::ComPtr<ILineTypeInfo> info;
    if (!m_type || !m_types)
        return;
    m_type->GetDataLineTypeID(&line);
    if (FAILED(m_types->GetLineTypeInfo(line, &info)) || !info)
        return;
    if (out)
        *out = info.Detach();
}

// The shared bindings of the base page get the command first; only what they decline reaches the
// two cell lists. Each list hands ChosenChange the cell stored now, and the type is written only
// when that reports a change.
void CObjectNetViewTypeInfoPage::OnCommand(int id, int code)
{
    if (!m_type || OnBindingCommand(id, code))
        return;
    int storedCell = 0, cell = 0;
    switch (id) {
    case IDC_NAME_CELL:
        m_type->GetNameCellID(&storedCell);
        if (ChosenChange(id, m_nameCells, storedCell, true, cell))
            m_type->SetNameCellID(cell);
        break;
    case IDC_ID_CELL:
        m_type->GetIDCellID(&storedCell);
        if (ChosenChange(id, m_idCells, storedCell, true, cell))
            m_type->SetIDCellID(cell);
        break;
    default:
        break;
    }
}

// Returns true with a result for handled messages and false for the rest. The function is
// noexcept, so an exception that got past the catch would end the program. After a caught one the
// code falls through to result 0, even for WM_INITDIALOG, whose TRUE is set only once OnInitDialog
// has returned.
bool CObjectNetViewTypeInfoPage::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam,
                                                      LRESULT& result) noexcept
{
    try {
        // The NVM_ messages mean different things in each direction: the page sends NVM_SETTYPE
        // down with a type pointer, while the same message coming up carries a selection in
        // lParam.
        switch (msg) {
        case WM_INITDIALOG:
            OnInitDialog();
            result = TRUE;
            return true;
        case WM_STYLECHANGING:
            return kv::win::KeepControlParentStyle(wParam, lParam, result);
        case WM_COMMAND:
            OnCommand(LOWORD(wParam), HIWORD(wParam));
            break;
        case NVM_SETTYPE:  // the editor's selection: the list shows it
            SendMessageW(GetDlgItem(IDC_CELL_LIST), NVM_REFRESH, 0, lParam);
            break;
        case NVM_REFRESH:  // the list asks for the line type
            GiveLineType(reinterpret_cast<ILineTypeInfo**>(wParam));
            break;
        case NVM_SELECTED:  // the list changed a cell view: the editor repaints
            SendMessageW(GetDlgItem(IDC_BOX_EDITOR), NVM_REFRESH, 0, 0);
            break;
        default:
            return false;
        }
    } catch (...) {
    }
    result = 0;
    return true;
}

}  // namespace nodrel
