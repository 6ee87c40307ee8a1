// The calendar view type page.
#include "FormCalViewTypeInfoPage.h"

#include "Resources.h"

#include "common/ui/AnsiText.h"

#include <kvcom/ole.h>
#include <kvwin/commctrl.h>

#include <iterator>

namespace orvane {

namespace {

// Shows one view type for editing and writes each accepted change straight back through its info
// object. OnInitDialog takes the info interface of the first object, makes the tool bar and fills
// the controls through Refresh. Every combo box has a GUID vector in m_lists beside it, and an
// item's data is its index in that vector. OnCommand leads user input to the change handlers,
// which skip unchanged values, set the new one and tell the site. The three property lists depend
// on the data form and are refilled when it changes.
constexpr DWORD kLabel = WS_CHILD | WS_VISIBLE;
constexpr DWORD kList = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_SORT;
constexpr GUID kNoDataForm{};
constexpr const char16_t* kNoneText = u"Нет";

// Item order is the tab order, and a label's & key moves the focus to the next control that can
// take it, so each label must stand just before its field. The "CtrlBar Site" static is not
// visible: CreateToolbar reads its position and nothing else.
const KvDialogItem kTypePageItems[] = {
    {u"STATIC", u"&Имя:", WORD(-1), kLabel, 0, 7, 9, 90, 8},
    {u"EDIT", u"", CFormCalViewTypeInfoPage::IDC_NAME, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL,
     0, 100, 7, 200, 12},
    {u"STATIC", u"&Форма данных:", WORD(-1), kLabel, 0, 7, 29, 90, 8},
    {u"COMBOBOX", u"", CFormCalViewTypeInfoPage::IDC_DATAFORM, kList, 0, 100, 27, 176, 120},
    {u"STATIC", u"CtrlBar Site", CFormCalViewTypeInfoPage::IDC_CTRLBAR_SITE, WS_CHILD, 0, 280, 26, 20, 14},
    {u"STATIC", u"&Свойство:", WORD(-1), kLabel, 0, 7, 49, 90, 8},
    {u"COMBOBOX", u"", CFormCalViewTypeInfoPage::IDC_CALPROP, kList, 0, 100, 47, 200, 120},
    {u"STATIC", u"Дата &начала проекта:", WORD(-1), kLabel, 0, 7, 67, 90, 8},
    {u"COMBOBOX", u"", CFormCalViewTypeInfoPage::IDC_STARTPROP, kList, 0, 100, 65, 200, 120},
    {u"STATIC", u"Дата &конца проекта:", WORD(-1), kLabel, 0, 7, 85, 90, 8},
    {u"COMBOBOX", u"", CFormCalViewTypeInfoPage::IDC_FINISHPROP, kList, 0, 100, 83, 200, 120},
};

const KvDialogTemplate kTypePageDialog{WS_CHILD | DS_SETFONT, 0, 0, 0, 307, 287, nullptr, nullptr, 8,
                                       u"MS Shell Dlg", kTypePageItems, int(std::size(kTypePageItems))};

// Indexed by ListKind, so the order must follow that enum: StartProps is 2 and finds
// IDC_STARTPROP.
constexpr int kListControls[] = {CFormCalViewTypeInfoPage::IDC_DATAFORM, CFormCalViewTypeInfoPage::IDC_CALPROP,
                                 CFormCalViewTypeInfoPage::IDC_STARTPROP, CFormCalViewTypeInfoPage::IDC_FINISHPROP};

// The tool-bar resource lists the commands in picture order.
constexpr int kGotoPicture = 4;
constexpr int kPictureWidth = 16;
constexpr int kPictureHeight = 15;
constexpr int kPictureCount = 9;

// A counted GUID array in task memory, freed when it goes.
struct TaskGuids : CAUUID {
    // Starts empty so that the destructor can run after a failed call: CoTaskMemFree accepts null.
    // Copying is deleted because two owners would free the same array twice.
    TaskGuids() noexcept : CAUUID{0, nullptr} {}
    ~TaskGuids() { CoTaskMemFree(pElems); }
    TaskGuids(const TaskGuids&) = delete;
    TaskGuids& operator=(const TaskGuids&) = delete;
};

}  // namespace

// Uses m_info without a test, so callers check it first. DataForms takes the default branch.
GUID CFormCalViewTypeInfoPage::PropertyID(ListKind list) noexcept
{
    GUID id{};
    switch (list) {
    case CalProps: m_info->GetCalPropID(&id); break;
    case StartProps: m_info->GetStartDatePropID(&id); break;
    case FinishProps: m_info->GetFinishDatePropID(&id); break;
    default: m_info->GetDataFormTypeID(&id); break;
    }
    return id;
}

void CFormCalViewTypeInfoPage::SetPropertyID(ListKind list, const GUID& id) noexcept
{
    switch (list) {
    case CalProps: m_info->SetCalPropID(id); break;
    case StartProps: m_info->SetStartDatePropID(id); break;
    case FinishProps: m_info->SetFinishDatePropID(id); break;
    default: m_info->SetDataFormTypeID(id); break;
    }
}

const KvDialogTemplate& CFormCalViewTypeInfoPage::DialogTemplate() noexcept { return kTypePageDialog; }

HRESULT CFormCalViewTypeInfoPage::SetSite(ITMPropertyPageSite* site, int cookie) noexcept
{
    m_site = site;
    m_cookie = cookie;
    return S_OK;
}

// Stores the manager without filling anything; the lists stay as they are until the next Refresh,
// and without a manager both list-filling methods return at once.
HRESULT CFormCalViewTypeInfoPage::SetTypeManager(GUID viewTypeManagerID, ITypeManager2* types) noexcept
{
    m_viewTypeManagerID = viewTypeManagerID;
    m_types = types;
    return S_OK;
}

// Reloads the controls from the record. FillProperties reads the data form from the info object
// and not from the combo box, so it does not depend on what is selected there.
HRESULT CFormCalViewTypeInfoPage::Refresh() noexcept
{
    FillName();
    FillDataForms();
    UpdateToolbarButton();
    FillProperties(CalProps);
    FillProperties(StartProps);
    FillProperties(FinishProps);
    return S_OK;
}

void CFormCalViewTypeInfoPage::OnInitDialog() noexcept
{
    // Dropped first so that a page shown again does not keep the earlier object. If the query
    // gives nothing, m_info stays null and the fill and change methods return early.
    m_info = nullptr;
    m_objects.front()->QueryInterface(IFormCalViewTypeInfo::iid, m_info.PutVoid());
    // WS_EX_CONTROLPARENT lets the Tab key of the surrounding dialog reach the controls inside
    // this child dialog.
    SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
    CreateToolbar();
    Refresh();
    SetFocus(GetDlgItem(IDC_NAME));
}

void CFormCalViewTypeInfoPage::CreateToolbar() noexcept
{
    RECT site{};
    // The rectangle comes in screen coordinates, while a child window is placed in its parent's
    // client coordinates, hence the conversion.
    GetWindowRect(GetDlgItem(IDC_CTRLBAR_SITE), &site);
    POINT at{site.left, site.top};
    ScreenToClient(m_hWnd, &at);
    const HINSTANCE instance = ResourceInstance();
    // The CCS_ flags stop the tool bar from docking at the page's top edge and taking its full
    // width; it stays where it is put.
    const DWORD style = WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NODIVIDER | CCS_NOPARENTALIGN |
                        CCS_NORESIZE | CCS_TOP;
    m_toolbar = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr, style, at.x, at.y, 0, 0, m_hWnd,
                                reinterpret_cast<HMENU>(INT_PTR(IDC_TOOLBAR)), instance, nullptr);
    if (!m_toolbar)
        return;
    // The control must know the size of TBBUTTON before it gets any bitmap or button.
    SendMessageW(m_toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    TBADDBITMAP bitmap{instance, UINT_PTR(IDR_CALVIEW_TOOLBAR)};
    SendMessageW(m_toolbar, TB_ADDBITMAP, kPictureCount, reinterpret_cast<LPARAM>(&bitmap));
    // The tip is the command's string, ended by two zero bytes for TB_ADDSTRINGA.
    char tip[64] = {};
    // With the limit of 63 the text takes at most 62 bytes and its end zero, so the last of the 64
    // bytes stays zero as the second one.
    LoadStringA(instance, UINT(ID_GOTO_DATAFORMTYPE), tip, int(sizeof tip) - 1);
    TBBUTTON button{};
    // Pictures count from zero: the tool-bar resource lists 58624, 58625, 58626, 58627, 58628, and
    // index 4 is ID_GOTO_DATAFORMTYPE.
    button.iBitmap = kGotoPicture;
    button.idCommand = ID_GOTO_DATAFORMTYPE;
    button.fsState = TBSTATE_ENABLED;
    button.fsStyle = TBSTYLE_BUTTON;
    button.iString = INT_PTR(SendMessageW(m_toolbar, TB_ADDSTRINGA, 0, reinterpret_cast<LPARAM>(tip)));
    SendMessageW(m_toolbar, TB_ADDBUTTONSA, 1, reinterpret_cast<LPARAM>(&button));
    SendMessageW(m_toolbar, TB_SETBITMAPSIZE, 0, MAKELONG(kPictureWidth, kPictureHeight));
    SendMessageW(m_toolbar, TB_SETBUTTONSIZE, 0, MAKELONG(kPictureWidth + 7, kPictureHeight + 7));
    // With no text rows the button shows its picture alone, and its string appears as the tooltip.
    SendMessageW(m_toolbar, TB_SETMAXTEXTROWS, 0, 0);
    // The bar was created with no size and does not size itself, so it gets that of its one
    // button: 16 + 7 by 15 + 7, which is 23 x 22 pixels.
    SetWindowPos(m_toolbar, nullptr, at.x, at.y, kPictureWidth + 7, kPictureHeight + 7, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CFormCalViewTypeInfoPage::FillName() noexcept
{
    if (!m_info)
        return;
    kv::Bstr name;
    m_info->GetTypeName(&name);
    // Setting the text makes the edit box send EN_CHANGE; OnNameChanged then finds the name equal
    // to the record's and reports no change.
    common::SetAnsiWindowText(GetDlgItem(IDC_NAME), name.View());
}

void CFormCalViewTypeInfoPage::ResetList(ListKind list) noexcept
{
    SendMessageW(GetDlgItem(kListControls[list]), CB_RESETCONTENT, 0, 0);
    m_lists[list].clear();
    AddEntry(list, kNoDataForm, kNoneText, true);
}

void CFormCalViewTypeInfoPage::AddEntry(ListKind list, const GUID& id, std::u16string_view name, bool selected) noexcept
{
    try {
        HWND combo = GetDlgItem(kListControls[list]);
        const std::u16string shown = common::FromAnsi(common::ToAnsi(name));
        // The GUID goes in before the item, so if the combo box refuses the string, an unused
        // entry stays in the vector and the indexes of the others remain right.
        m_lists[list].push_back(id);
        const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
        if (at < 0)
            return;
        // The box sorts its items, so position and index differ: the third entry added gets item
        // data 2 even when its name sorts to position 0.
        SendMessageW(combo, CB_SETITEMDATA, WPARAM(at), LPARAM(m_lists[list].size() - 1));
        if (selected)
            SendMessageW(combo, CB_SETCURSEL, WPARAM(at), 0);
    } catch (...) {
    }
}

void CFormCalViewTypeInfoPage::FillDataForms() noexcept
{
    if (!m_types || !m_info)
        return;
    GUID current{};
    m_info->GetDataFormTypeID(&current);
    SendMessageW(GetDlgItem(IDC_DATAFORM), CB_RESETCONTENT, 0, 0);
    m_lists[DataForms].clear();
    // "Нет" is selected just for a zero ID, which is why ResetList is not used here. If no listed
    // form type has the current ID, the box shows no selection and the record keeps its ID.
    AddEntry(DataForms, kNoDataForm, kNoneText, current == kNoDataForm);
    TaskGuids ids;
    if (FAILED(m_types->GetFormTypeIDs(&ids)))
        return;
    for (ULONG i = 0; i < ids.cElems; ++i) {
        kv::ComPtr<IFormTypeInfo> form;
        if (FAILED(m_types->GetFormTypeInfo(ids.pElems[i], &form)) || !form)
            continue;
        GUID typeID{};
        kv::Bstr name;
        form->GetTypeID(&typeID);
        form->GetTypeName(&name);
        // The second test keeps "Нет" selected if a form type itself reports the zero GUID.
        AddEntry(DataForms, typeID, name.View(), typeID == current && current != kNoDataForm);
    }
}

void CFormCalViewTypeInfoPage::UpdateToolbarButton() noexcept
{
    if (!m_toolbar || !m_info)
        return;
    GUID current{};
    m_info->GetDataFormTypeID(&current);
    SendMessageW(m_toolbar, TB_ENABLEBUTTON, ID_GOTO_DATAFORMTYPE, MAKELONG(current != kNoDataForm, 0));
}

// ResetList selects "Нет", and a property matching the record's ID then takes the selection over.
// An ID the data form does not have is therefore shown as "Нет" while the record still holds it.
// When the form cannot be had, "Нет" is the sole entry.
void CFormCalViewTypeInfoPage::FillProperties(ListKind list) noexcept
{
    if (!m_types || !m_info)
        return;
    ResetList(list);
    const GUID current = PropertyID(list);
    const GUID dataForm = PropertyID(DataForms);
    kv::ComPtr<IFormTypeInfo> form;
    if (FAILED(m_types->GetFormTypeInfo(dataForm, &form)) || !form)
        return;
    TaskGuids ids;
    if (FAILED(form->GetPropertyIDs(&ids)))
        return;
    for (ULONG i = 0; i < ids.cElems; ++i) {
        kv::ComPtr<IPropertyInfo> property;
        if (FAILED(form->GetPropertyInfo(ids.pElems[i], &property)) || !property)
            continue;
        kv::Bstr name;
        property->GetName(&name);
        AddEntry(list, ids.pElems[i], name.View(), ids.pElems[i] == current);
    }
}

bool CFormCalViewTypeInfoPage::ChosenID(ListKind list, GUID& id) noexcept
{
    HWND combo = GetDlgItem(kListControls[list]);
    // The answer is CB_ERR, a negative number, when nothing is selected; id is then left
    // untouched.
    const LRESULT selection = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (selection < 0)
        return false;
    const LRESULT index = SendMessageW(combo, CB_GETITEMDATA, WPARAM(selection), 0);
    if (index < 0 || size_t(index) >= m_lists[list].size())
        return false;
    id = m_lists[list][size_t(index)];
    return true;
}

void CFormCalViewTypeInfoPage::ElementChanged() noexcept
{
    if (m_site)
        m_site->ElementChanged(m_cookie);
}

void CFormCalViewTypeInfoPage::OnNameChanged() noexcept
{
    if (!m_info)
        return;
    // Building the strings can throw, and an exception leaving a noexcept method would end the
    // process; on failure the record keeps its old name.
    try {
        kv::Bstr current;
        m_info->GetTypeName(&current);
        const std::u16string typed = common::AnsiWindowText(GetDlgItem(IDC_NAME));
        // Compared as the edit box holds them: a name the code page cannot
        // show fully reads back changed without being typed over.
        if (common::ToAnsi(current.View()) == common::ToAnsi(typed))
            return;
        m_info->SetTypeName(kv::Bstr(typed));
        ElementChanged();
    } catch (...) {
    }
}

void CFormCalViewTypeInfoPage::OnDataFormChosen() noexcept
{
    GUID chosen{};
    // ChosenID needs no info object, but PropertyID does, so the m_info test must come first.
    // Picking the current entry again neither rebuilds the lists nor tells the site.
    if (!m_info || !ChosenID(DataForms, chosen) || chosen == PropertyID(DataForms))
        return;
    SetPropertyID(DataForms, chosen);
    UpdateToolbarButton();
    // Must follow SetPropertyID, since the lists are built from the data form in the record. The
    // three stored property IDs are not cleared here.
    FillProperties(CalProps);
    FillProperties(StartProps);
    FillProperties(FinishProps);
    ElementChanged();
}

void CFormCalViewTypeInfoPage::OnPropertyChosen(ListKind list) noexcept
{
    GUID chosen{};
    if (!m_info || !ChosenID(list, chosen) || chosen == PropertyID(list))
        return;
    SetPropertyID(list, chosen);
    ElementChanged();
}

void CFormCalViewTypeInfoPage::OnShowDataForm() noexcept
{
    if (!m_info || !m_site)
        return;
    GUID dataForm{};
    m_info->GetDataFormTypeID(&dataForm);
    m_site->ShowElement(m_cookie, dataForm);
}

bool CFormCalViewTypeInfoPage::OnCommand(WORD id, WORD code, HWND from) noexcept
{
    // A control's WM_COMMAND carries its window, which tells the tool bar's commands from those of
    // the other controls. Each of them counts as handled, whether or not it is the go-to command.
    if (from && from == m_toolbar && GetDlgCtrlID(from) == IDC_TOOLBAR) {
        if (id == ID_GOTO_DATAFORMTYPE)
            OnShowDataForm();
        return true;
    }
    if (id == IDC_NAME && code == EN_CHANGE) {
        OnNameChanged();
        return true;
    }
    // CBN_SELENDOK comes when the user accepts an entry, not while moving through the open list or
    // on cancelling. Selections made by the fill methods with CB_SETCURSEL send no notification,
    // so they do not come back here.
    if (code != CBN_SELENDOK)
        return false;
    switch (id) {
    case IDC_DATAFORM: OnDataFormChosen(); return true;
    case IDC_CALPROP: OnPropertyChosen(CalProps); return true;
    case IDC_STARTPROP: OnPropertyChosen(StartProps); return true;
    case IDC_FINISHPROP: OnPropertyChosen(FinishProps); return true;
    default: return false;
    }
}

bool CFormCalViewTypeInfoPage::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam,
                                                    LRESULT& result) noexcept
{
    switch (msg) {
    case WM_INITDIALOG:
        if (m_objects.empty() || !m_objects.front())
            return false;  // the default answer, and nothing else
        OnInitDialog();
        result = FALSE;  // the focus is set
        return true;
    case WM_STYLECHANGING:
        return kv::win::KeepControlParentStyle(wParam, lParam, result);
    case WM_COMMAND:
        if (OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam))) {
            result = 0;
            return true;
        }
        return false;
    default:
        return false;
    }
}

}  // namespace orvane
