// The line view type page.
#include "designer/LineTblViewTypeInfoPage.h"

#include "designer/CellViewListCtrl.h"
#include "designer/LineViewCtrl.h"

#include "types/TypeRecords.h"

namespace tavrin::designer {

// Runs the dialog page of a line view type and mediates between its two child controls, the cell
// layout and the cell property list. Both window classes are registered in the constructor, so
// that they exist before the dialog creates its controls. OnInit hands the edited type to both
// controls, and Fill loads names, combo box and check boxes. After that the controls talk only to
// the page: a selection made in the layout goes to the list through PassSelection, and a change in
// the list makes the layout redraw.
CLineTblViewTypeInfoPage::CLineTblViewTypeInfoPage() noexcept
{
    CLineViewCtrl::RegisterWndClass();
    CCellViewListCtrl::RegisterWndClass();
}

kv::ComPtr<ILineTypeInfo> CLineTblViewTypeInfoPage::DataLineType() noexcept
{
    kv::ComPtr<ILineTypeInfo> line;
    GUID id{};
    // A failed step gives a null pointer, which OnInit passes on as it is and WM_CVL_GETLINETYPE
    // leaves out of its answer.
    if (!m_edited || !m_types || FAILED(m_edited->GetDataLineTypeID(&id)) ||
        FAILED(m_types->GetLineTypeInfo(id, &line)))
        line = nullptr;
    return line;
}

void CLineTblViewTypeInfoPage::OnInit() noexcept
{
    static const int kGoto[] = {ID_TYPE_GOTO, -1};
    CreateToolbarAt(IDC_MASTER_PLACE, IDC_TOOLBAR_FIRST, kGoto);
    CreateToolbarAt(IDC_DATA_LINE_PLACE, IDC_TOOLBAR_SECOND, kGoto);
    if (!m_edited)
        return;
    kv::ComPtr<ILineTypeInfo> line = DataLineType();
    SendMessageW(GetDlgItem(IDC_CELLS), WM_LVC_SETTYPE, reinterpret_cast<WPARAM>(m_edited.Get()),
                 reinterpret_cast<LPARAM>(line.Get()));
    SendMessageW(GetDlgItem(IDC_CELL_LIST), WM_CVL_SETTYPE, reinterpret_cast<WPARAM>(m_edited.Get()), 0);
}

void CLineTblViewTypeInfoPage::PassSelection() noexcept
{
    // The layout control leaves the struct untouched when nothing is selected, so it must start
    // empty; the list then gets a count of 0. The array belongs to this method and is freed once
    // the list has handled the message.
    kit::SCountedInts selection{0, nullptr};
    SendMessageW(GetDlgItem(IDC_CELLS), WM_LVC_GETSELECTION, 0, reinterpret_cast<LPARAM>(&selection));
    SendMessageW(GetDlgItem(IDC_CELL_LIST), WM_CVL_SETSELECTION, 0, reinterpret_cast<LPARAM>(&selection));
    CoTaskMemFree(selection.items);
}

void CLineTblViewTypeInfoPage::Fill() noexcept
{
    if (!m_edited)
        return;
    ShowName();
    // The owning master view type's name, through the view type manager.
    std::u16string masterName;
    GUID masterId{};
    kv::ComPtr<IUnknown> manager;
    kv::ComPtr<IMasterTblViewTypeInfo> master;
    kv::Bstr name;
    // Each step needs the result of the one before, and the first failure skips the rest, which
    // leaves the control's text as it was.
    if (m_types && SUCCEEDED(m_edited->GetViewMasterTypeID(&masterId)) &&
        SUCCEEDED(m_types->GetFormViewTypeManager(m_viewManagerId, &manager)) && manager) {
        kv::ComPtr<ITableFormViewTypeManager> views = manager.As<ITableFormViewTypeManager>();
        if (views && SUCCEEDED(views->GetMasterViewTypeInfo(masterId, &master)) && master &&
            SUCCEEDED(master->GetTypeName(&name)))
            SetWindowTextW(GetDlgItem(IDC_MASTER_NAME), name.Get() ? name.Get() : u"");
    }
    GUID current{};
    m_edited->GetDataLineTypeID(&current);
    FillDataTypes(
        IDC_DATA_LINE, current, [this](CAUUID* ids) { return m_types->GetLineTypeIDs(ids); },
        [this](const GUID& id, GUID* typeId, BSTR* typeName) {
            kv::ComPtr<ILineTypeInfo> info;
            return SUCCEEDED(m_types->GetLineTypeInfo(id, &info)) && info && SUCCEEDED(info->GetTypeID(typeId)) &&
                   SUCCEEDED(info->GetTypeName(typeName));
        });
    SendMessageW(GetDlgItem(IDC_CELLS), WM_LVC_REDRAW, 0, 0);
    int flags = 0;
    m_edited->GetFlags(&flags);
    CheckDlgButton(m_hWnd, IDC_VISIBLE, (flags & types::LINE_VIEW_VISIBLE) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(m_hWnd, IDC_PRINTABLE, (flags & types::LINE_VIEW_PRINTABLE) ? BST_CHECKED : BST_UNCHECKED);
    // WM_LVC_SETTYPE selects the first cell without notifying the page, so the list learns of that
    // selection here.
    PassSelection();
}

void CLineTblViewTypeInfoPage::SetFlag(int bit, int checkBoxId) noexcept
{
    int flags = 0;
    // Without the current flags nothing is written, because SetFlags replaces the whole value and
    // the other bits would be lost. With flags 6 and bit 2, a cleared box gives 4 and a checked
    // one leaves 6.
    if (FAILED(m_edited->GetFlags(&flags)))
        return;
    if (IsDlgButtonChecked(m_hWnd, checkBoxId) == BST_CHECKED)
        flags |= bit;
    else
        flags &= ~bit;
    m_edited->SetFlags(flags);
}

bool CLineTblViewTypeInfoPage::OnPageCommand(WORD id, WORD code, HWND from, LRESULT& result) noexcept
{
    result = 0;
    switch (id) {
    case IDC_DATA_LINE: {
        if (code != CBN_SELENDOK)
            return false;
        GUID chosen{}, current{};
        // Picking the type already in use ends here, so ElementChanged reports real changes only.
        if (!ChosenDataType(IDC_DATA_LINE, chosen) || FAILED(m_edited->GetDataLineTypeID(&current)) ||
            chosen == current)
            return true;
        m_edited->SetDataLineTypeID(chosen);
        SendMessageW(GetDlgItem(IDC_CELLS), WM_LVC_REDRAW, 0, 0);
        PassSelection();
        ElementChanged();
        return true;
    }
    case IDC_VISIBLE:
        if (code == BN_CLICKED)
            SetFlag(types::LINE_VIEW_VISIBLE, IDC_VISIBLE);
        return code == BN_CLICKED;
    case IDC_PRINTABLE:
        if (code == BN_CLICKED)
            SetFlag(types::LINE_VIEW_PRINTABLE, IDC_PRINTABLE);
        return code == BN_CLICKED;
    case ID_TYPE_GOTO: {
        // Both toolbars send the same command ID, so the sending window tells them apart: the
        // first leads to the master view type, the second to the type chosen in the combo box. A
        // command without a window gives 0 and goes nowhere.
        const int bar = from ? GetDlgCtrlID(from) : 0;
        GUID target{};
        if (bar == IDC_TOOLBAR_FIRST) {
            if (SUCCEEDED(m_edited->GetViewMasterTypeID(&target)))
                ShowElement(target);
        } else if (bar == IDC_TOOLBAR_SECOND) {
            if (ChosenDataType(IDC_DATA_LINE, target))
                ShowElement(target);
        }
        return true;
    }
    default:
        return false;
    }
}

bool CLineTblViewTypeInfoPage::OnPageMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept
{
    switch (msg) {
    // The ID in lParam is not used; PassSelection fetches the whole selection.
    case WM_LVC_SELCHANGED:
        PassSelection();
        result = 0;
        return true;
    case WM_CVL_GETLINETYPE:
        if (auto** out = reinterpret_cast<ILineTypeInfo**>(wParam)) {
            // Detach hands the reference over to the sender, which has to release it. Without a
            // line type the sender's pointer stays as it was, so it should be null beforehand.
            if (kv::ComPtr<ILineTypeInfo> line = DataLineType())
                *out = line.Detach();
        }
        result = 0;
        return true;
    case WM_CVL_CHANGED:
        // Cell properties edited in the list can alter what the layout draws, and the layout does
        // not watch the type itself.
        SendMessageW(GetDlgItem(IDC_CELLS), WM_LVC_REDRAW, 0, 0);
        result = 0;
        return true;
    case WM_DRAWITEM:
        // Windows sends WM_DRAWITEM to the parent of an owner-drawn control, with the control's ID
        // in wParam. The page returns the message to the cell list, which does the drawing.
        if (wParam != WPARAM(IDC_CELL_LIST))
            return false;
        result = SendMessageW(GetDlgItem(IDC_CELL_LIST), WM_DRAWITEM, wParam, lParam);
        return true;
    default:
        return false;
    }
}

}  // namespace tavrin::designer
