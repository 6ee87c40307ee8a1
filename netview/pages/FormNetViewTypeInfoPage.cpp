// The form view type page.
#include "FormNetViewTypeInfoPage.h"

#include "Resources.h"
#include "types/NetViewTypes.h"

#include "tableview/kit/ViewUtilities.h"

#include <kvcom/text.h>
#include <kvwin/commctrl.h>

#include <cmath>
#include <cstdio>

namespace nodrel {

namespace {

// The paper list is the one drop-down list without CBS_SORT: ShowPaper takes its last entry to be
// "другой", so it has to keep the order of the table. The sorted lists may reorder freely because
// their item data lead back to the values.
constexpr DWORD kFormList = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
constexpr DWORD kFormSortedList = kFormList | CBS_SORT;
constexpr DWORD kFormEdit = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kFormLabel = WS_CHILD | WS_VISIBLE | SS_LEFT;
constexpr DWORD kFormGroup = WS_CHILD | WS_VISIBLE | BS_GROUPBOX;
constexpr DWORD kFormPlace = WS_CHILD | SS_LEFT;  // hidden: where a tool bar goes

using FormPage = CFormNetViewTypeInfoPage;

// Positions are in dialog units, and the order of the items is also the tab order. Each label
// stands directly before its field, because a label's mnemonic moves the focus to the next control
// that can take it. Items with 0xFFFF are never looked up. WS_GROUP on the first radio button ties
// the two together, so checking one clears the other.
const KvDialogItem kFormItems[] = {
    {u"STATIC", u"&Имя:", 0xFFFF, kFormLabel, 0, 7, 9, 60, 8},
    {u"EDIT", u"", FormPage::IDC_NAME, kFormEdit, 0, 70, 7, 229, 12},
    {u"STATIC", u"&Форма данных:", 0xFFFF, kFormLabel, 0, 7, 27, 60, 8},
    {u"COMBOBOX", u"", FormPage::IDC_DATA_FORM, kFormSortedList, 0, 70, 25, 200, 100},
    {u"STATIC", u"CtrlBar Site", FormPage::IDC_DATA_FORM_BAR_SITE, kFormPlace, 0, 276, 24, 23, 14},
    {u"STATIC", u"&Мастер:", 0xFFFF, kFormLabel, 0, 7, 45, 60, 8},
    {u"COMBOBOX", u"", FormPage::IDC_MASTER, kFormSortedList, 0, 70, 43, 200, 100},
    {u"STATIC", u"CtrlBar Site", FormPage::IDC_MASTER_BAR_SITE, kFormPlace, 0, 276, 42, 23, 14},
    {u"BUTTON", u"&Объект", 0xFFFF, kFormGroup, 0, 7, 62, 292, 30},
    {u"STATIC", u"Тип &Объекта:", 0xFFFF, kFormLabel, 0, 14, 75, 60, 8},
    {u"COMBOBOX", u"", FormPage::IDC_OBJECT_TYPE, kFormSortedList, 0, 80, 73, 212, 100},
    {u"BUTTON", u"&Связь", 0xFFFF, kFormGroup, 0, 7, 98, 292, 30},
    {u"STATIC", u"Тип &Связи:", 0xFFFF, kFormLabel, 0, 14, 111, 60, 8},
    {u"COMBOBOX", u"", FormPage::IDC_LINK_TYPE, kFormSortedList, 0, 80, 109, 212, 100},
    {u"BUTTON", u"Параметры страницы:", 0xFFFF, kFormGroup, 0, 7, 134, 292, 78},
    {u"STATIC", u"&Размер бумаги:", 0xFFFF, kFormLabel, 0, 14, 149, 62, 8},
    {u"COMBOBOX", u"", FormPage::IDC_PAPER, kFormList, 0, 80, 147, 100, 100},
    {u"STATIC", u"&Ширина:", 0xFFFF, kFormLabel, 0, 14, 169, 60, 8},
    {u"EDIT", u"", FormPage::IDC_PAPER_WIDTH, kFormEdit, 0, 80, 167, 50, 12},
    {u"STATIC", u"см", 0xFFFF, kFormLabel, 0, 134, 169, 20, 8},
    {u"STATIC", u"&Высота:", 0xFFFF, kFormLabel, 0, 14, 189, 60, 8},
    {u"EDIT", u"", FormPage::IDC_PAPER_LENGTH, kFormEdit, 0, 80, 187, 50, 12},
    {u"STATIC", u"см", 0xFFFF, kFormLabel, 0, 134, 189, 20, 8},
    {u"BUTTON", u"", 0xFFFF, kFormGroup, 0, 184, 160, 108, 43},
    {u"BUTTON", u"&Книжная", FormPage::IDC_PORTRAIT, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON,
     0, 192, 169, 90, 10},
    {u"BUTTON", u"&Альбомная", FormPage::IDC_LANDSCAPE, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, 0, 192, 187, 90, 10},
};

const KvDialogTemplate kFormDialog{WS_CHILD | DS_CONTROL | DS_SETFONT, 0, 0, 0, 306, 287, nullptr, nullptr, 8,
                               u"MS Sans Serif", kFormItems, int(std::size(kFormItems))};

// One table for the process; the "другой" row changes at run time.
PaperSize& PaperRow(size_t i) noexcept
{
    // Each row is code, caption, width and length, the sizes in hundredths of a centimetre: 2100
    // by 2970 is 21 by 29.7 cm. The codes become item data in the paper list and must differ from
    // each other, as PaperOfCode returns the first match.
    static PaperSize rows[] = {{9, u"А4", 2100, 2970}, {11, u"А5", 1480, 2100}, {0, u"другой", 1000, 1000}};
    return rows[i];
}
constexpr size_t kPaperRows = 3;
// Has to stay the last row, since ShowPaper selects the last list entry when no row matches.
constexpr size_t kOtherPaper = 2;

const PaperSize* PaperOfCode(int code) noexcept
{
    for (size_t i = 0; i < kPaperRows; ++i)
        if (PaperRow(i).code == code)
            return &PaperRow(i);
    return nullptr;
}

// Shows text in an edit, keeping its selection, with the caret in view.
void SetKeepingSelection(HWND edit, const std::u16string& text)
{
    // WM_SETTEXT resets the selection, and this runs while the user types in the same field;
    // without saving and restoring it the caret would jump to the start after a keystroke.
    DWORD start = 0, end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    SetWindowTextW(edit, text.c_str());
    SendMessageW(edit, EM_SETSEL, start, end);
    SendMessageW(edit, EM_SCROLLCARET, 0, 0);
}

// Fills a list with "none" and the types of one manager. ids selects which enumeration is called,
// and getInfo, whose type is the parameter Manager, fetches the name for one ID. Reset comes
// first, so a missing manager or a failed enumeration still leaves a usable list with "none"
// selected.
template <class Manager>
void ListNetTypes(HWND combo, ChoiceList<GUID>& choices, const GUID& current, INetFormViewTypeManager* net,
                  HRESULT (INetFormViewTypeManager::*ids)(CAUUID*), Manager getInfo)
{
    choices.Reset(combo, kNoChoice, GUID{}, true);
    CAUUID list{};
    if (!net || FAILED((net->*ids)(&list)))
        return;
    for (ULONG i = 0; i < list.cElems; ++i) {
        BSTR name = nullptr;
        getInfo(net, list.pElems[i], &name);
        // A zero current ID never selects a type's entry, so the "none" selected by Reset stays. A
        // current ID that is not in the enumeration ends the same way.
        choices.Add(combo, TakeText(name), list.pElems[i], list.pElems[i] == current && current != GUID{});
    }
    CoTaskMemFree(list.pElems);
}

}  // namespace

// Hands out the shared table itself and not a copy: its last row changes whenever ShowPaper meets
// a size that no row has.
PaperSize* PaperSizes(size_t& count) noexcept
{
    count = kPaperRows;
    return &PaperRow(0);
}

// The argument is in tenths of a millimetre, so dividing by 100 gives centimetres. %g drops
// trailing zeros: 2100 gives "21" and 2970 gives "29.7", which becomes "29,7" where the user's
// decimal separator is a comma.
std::u16string PaperText(int tenths)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", tenths / 100.0);
    std::u16string shown = kv::FromUtf8(text);
    const char16_t separator = kv::UserNumberLocale().decimalSeparator;
    for (char16_t& c : shown)
        if (c == u'.')
            c = separator;
    return shown;
}

// The inverse of PaperText; tenths is left untouched when the text is refused. The limit of 1e6 cm
// keeps the product at 1e8 or less, well within an int, and isfinite rejects values that lround
// could not convert.
bool ParsePaperText(const std::u16string& text, int& tenths) noexcept
{
    double centimetres = 0;
    if (kv::ParseDouble(text, kv::UserNumberLocale().decimalSeparator, centimetres) == 0 ||
        !std::isfinite(centimetres) || std::fabs(centimetres) > 1e6)
        return false;
    // Rounded because decimal fractions are rarely exact in binary: 0.29 * 100 comes out just
    // below 29, and truncation would store 28.
    tenths = int(std::lround(centimetres * 100));
    return true;
}

const KvDialogTemplate& CFormNetViewTypeInfoPage::DialogTemplate() noexcept { return kFormDialog; }

// The function is noexcept, so an exception from any handler is stopped here and the message
// counts as handled with result 0.
bool CFormNetViewTypeInfoPage::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam,
                                                    LRESULT& result) noexcept
{
    try {
        switch (msg) {
        case WM_INITDIALOG:
            // FALSE: the focus is where OnInitDialog put it.
            result = OnInitDialog() ? FALSE : TRUE;
            return true;
        case WM_STYLECHANGING:
            return kv::win::KeepControlParentStyle(wParam, lParam, result);
        case WM_COMMAND:
            OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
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

// The order matters: the type is taken first, then the tool bars and the paper entries are
// created, and RefreshPage follows because it enables a tool bar button and selects among those
// entries. False means there is no type and the page stays unfilled.
bool CFormNetViewTypeInfoPage::OnInitDialog()
{
    if (!TakeType())
        return false;
    ResourceModule();
    static const int jump[] = {ID_TOOL_JUMP, -1};
    for (const auto [site, bar] : {std::pair{IDC_DATA_FORM_BAR_SITE, IDC_DATA_FORM_BAR},
                                   std::pair{IDC_MASTER_BAR_SITE, IDC_MASTER_BAR}}) {
        // The hidden static marks where the tool bar goes. GetWindowRect answers in screen
        // coordinates, while a child window is placed in the page's own, hence the conversion.
        RECT placed{};
        GetWindowRect(GetDlgItem(site), &placed);
        POINT at{placed.left, placed.top};
        ScreenToClient(m_hWnd, &at);
        tavrin::kit::CreateToolbar(&at, m_hWnd, bar, IDR_PAGE_TOOLBAR, jump);
    }
    HWND paper = GetDlgItem(IDC_PAPER);
    for (size_t i = 0; i < kPaperRows; ++i) {
        const LRESULT at = SendMessageW(paper, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(PaperRow(i).text));
        // The code is what ShowPaper searches for and what OnPaperChosen turns back into a table
        // row.
        SendMessageW(paper, CB_SETITEMDATA, WPARAM(at), PaperRow(i).code);
    }
    RefreshPage();
    SetFocus(GetDlgItem(IDC_NAME));
    return true;
}

// Loads every control from the type. The IDs start as zero, so a getter that fails without writing
// one shows as "none". Without a type manager the lists are skipped, but name and paper are still
// shown.
void CFormNetViewTypeInfoPage::RefreshPage()
{
    if (!m_type)
        return;
    ShowName(IDC_NAME);
    GUID dataForm{}, master{}, objectType{}, linkType{};
    m_type->GetDataFormTypeID(&dataForm);
    m_type->GetDataMasterTypeID(&master);
    m_type->GetObjectTypeID(&objectType);
    m_type->GetLinkTypeID(&linkType);
    if (m_types)
        FillGuids(IDC_DATA_FORM, m_dataForms, dataForm, false, ListDataFormTypes);
    // The jump button has a target only when a data form is set.
    SendMessageW(GetDlgItem(IDC_DATA_FORM_BAR), TB_ENABLEBUTTON, ID_TOOL_JUMP, MAKELONG(dataForm != GUID{}, 0));
    if (m_types) {
        kv::ComPtr<IUnknown> viewTypes;
        kv::ComPtr<INetFormViewTypeManager> net;
        // The masters come from the manager named by m_viewTypesID, the object and link types
        // below from the one FindNetTypes returns; the two need not be the same object.
        if (SUCCEEDED(m_types->GetFormViewTypeManager(m_viewTypesID, &viewTypes)) && viewTypes &&
            SUCCEEDED(viewTypes->QueryInterface(INetFormViewTypeManager::iid, net.PutVoid())))
            FillGuids(IDC_MASTER, m_masters, master, true, ListMasterTypes);
        kv::ComPtr<INetFormViewTypeManager> first = FindNetTypes(m_types.Get());
        ListNetTypes(GetDlgItem(IDC_OBJECT_TYPE), m_objectTypes, objectType, first.Get(),
                     &INetFormViewTypeManager::GetObjectViewTypeIDs,
                     [](INetFormViewTypeManager* n, const GUID& id, BSTR* name) {
                         kv::ComPtr<IObjectNetViewTypeInfo> info;
                         if (SUCCEEDED(n->GetObjectViewTypeInfo(id, &info)))
                             info->GetTypeName(name);
                     });
        ListNetTypes(GetDlgItem(IDC_LINK_TYPE), m_linkTypes, linkType, first.Get(),
                     &INetFormViewTypeManager::GetLinkViewTypeIDs,
                     [](INetFormViewTypeManager* n, const GUID& id, BSTR* name) {
                         kv::ComPtr<ILinkNetViewTypeInfo> info;
                         if (SUCCEEDED(n->GetLinkViewTypeInfo(id, &info)))
                             info->GetTypeName(name);
                     });
    }
    ShowPaper();
}

// Shows the stored size and orientation and picks the matching paper entry. It runs at loading and
// again after each change of size, so list and fields always follow the stored values. All six
// controls must exist, otherwise nothing is touched.
void CFormNetViewTypeInfoPage::ShowPaper()
{
    HWND paper = GetDlgItem(IDC_PAPER), width = GetDlgItem(IDC_PAPER_WIDTH), length = GetDlgItem(IDC_PAPER_LENGTH);
    HWND portrait = GetDlgItem(IDC_PORTRAIT), landscape = GetDlgItem(IDC_LANDSCAPE);
    if (!m_type || !paper || !width || !length || !portrait || !landscape)
        return;
    int w = 0, l = 0, orientation = 0;
    m_type->GetPaperWidth(&w);
    m_type->GetPaperLength(&l);
    m_type->GetPaperOrientation(&orientation);
    int code = -1;
    // Width and length must both match exactly. The "другой" row takes part too, so a size it
    // already holds is found under its own code.
    for (size_t i = 0; i < kPaperRows && code < 0; ++i)
        if (PaperRow(i).width == w && PaperRow(i).length == l)
            code = PaperRow(i).code;
    if (code < 0) {
        // An unknown size is written into the "другой" row, so that this row stands for the size
        // on display: 2000 by 2970 matches neither А4 nor А5 and is kept there.
        PaperRow(kOtherPaper).width = w;
        PaperRow(kOtherPaper).length = l;
    }
    const LRESULT count = SendMessageW(paper, CB_GETCOUNT, 0, 0);
    // The last entry is the fallback, used when no code was found or no entry carries it.
    LRESULT chosen = count - 1;
    for (LRESULT i = 0; code >= 0 && i < count; ++i)
        if (SendMessageW(paper, CB_GETITEMDATA, WPARAM(i), 0) == code) {
            chosen = i;
            break;
        }
    SendMessageW(paper, CB_SETCURSEL, WPARAM(chosen), 0);
    // Setting the text sends EN_CHANGE and so enters OnPaperEdited again. That ends at once,
    // because the text just written reads back as the stored value. For this reason a new size has
    // to be stored before it is shown.
    SetKeepingSelection(width, PaperText(w));
    SetKeepingSelection(length, PaperText(l));
    // Any other stored value leaves both buttons as they are.
    if (orientation == int(PaperOrientation::Portrait) || orientation == int(PaperOrientation::Landscape)) {
        const bool upright = orientation == int(PaperOrientation::Portrait);
        SendMessageW(portrait, BM_SETCHECK, upright ? BST_CHECKED : BST_UNCHECKED, 0);
        SendMessageW(landscape, BM_SETCHECK, upright ? BST_UNCHECKED : BST_CHECKED, 0);
    }
}

void CFormNetViewTypeInfoPage::OnCommand(int id, int code, HWND from)
{
    // Without a type there is nothing to read or store; the handlers called below rely on this
    // check and use m_type directly.
    if (!m_type)
        return;
    // Both tool bars send the same command ID, so the sending window decides which target is
    // meant. A command without a sender falls through to the switch, where no case takes it.
    if (id == ID_TOOL_JUMP && from) {
        GUID target{};
        if (from == GetDlgItem(IDC_DATA_FORM_BAR))
            m_type->GetDataFormTypeID(&target);
        else if (from == GetDlgItem(IDC_MASTER_BAR))
            m_type->GetDataMasterTypeID(&target);
        else
            return;
        if (m_site)
            m_site->ShowElement(m_cookie, target);
        return;
    }
    switch (id) {
    case IDC_NAME:
        if (code == EN_CHANGE)
            OnNameChanged(IDC_NAME);
        break;
    case IDC_DATA_FORM:
        // CBN_SELENDOK comes only from a selection the user confirms, not from CB_SETCURSEL, so
        // filling the lists stores nothing.
        if (code == CBN_SELENDOK)
            OnGuidChosen(id, m_dataForms, &IFormNetViewTypeInfo::GetDataFormTypeID,
                         &IFormNetViewTypeInfo::SetDataFormTypeID, true);
        break;
    case IDC_MASTER:
        if (code == CBN_SELENDOK)
            OnGuidChosen(id, m_masters, &IFormNetViewTypeInfo::GetDataMasterTypeID,
                         &IFormNetViewTypeInfo::SetDataMasterTypeID, true);
        break;
    case IDC_OBJECT_TYPE:
        if (code == CBN_SELENDOK)
            OnGuidChosen(id, m_objectTypes, &IFormNetViewTypeInfo::GetObjectTypeID,
                         &IFormNetViewTypeInfo::SetObjectTypeID, false);
        break;
    case IDC_LINK_TYPE:
        if (code == CBN_SELENDOK)
            OnGuidChosen(id, m_linkTypes, &IFormNetViewTypeInfo::GetLinkTypeID, &IFormNetViewTypeInfo::SetLinkTypeID,
                         false);
        break;
    case IDC_PAPER:
        if (code == CBN_SELENDOK)
            OnPaperChosen();
        break;
    case IDC_PAPER_WIDTH:
        if (code == EN_CHANGE)
            OnPaperEdited(id, &IFormNetViewTypeInfo::GetPaperWidth, &IFormNetViewTypeInfo::SetPaperWidth);
        break;
    case IDC_PAPER_LENGTH:
        if (code == EN_CHANGE)
            OnPaperEdited(id, &IFormNetViewTypeInfo::GetPaperLength, &IFormNetViewTypeInfo::SetPaperLength);
        break;
    case IDC_PORTRAIT:
    case IDC_LANDSCAPE:
        // Only the button that ends up checked stores its orientation. BM_SETCHECK sends no
        // BN_CLICKED, so ShowPaper does not get here.
        if (code == BN_CLICKED && SendMessageW(GetDlgItem(id), BM_GETCHECK, 0, 0) == BST_CHECKED)
            m_type->SetPaperOrientation(
                int(id == IDC_PORTRAIT ? PaperOrientation::Portrait : PaperOrientation::Landscape));
        break;
    default:
        break;
    }
}

// Serves the four type lists: get and set name the property behind the list. With onlyChanged,
// choosing the stored value again has no effect; the data form and the master use this, while
// object and link types are written and reported on each choice. Choosing "none" in the object or
// link list stores a zero ID.
void CFormNetViewTypeInfoPage::OnGuidChosen(int comboID, const ChoiceList<GUID>& choices,
                                            HRESULT (IFormNetViewTypeInfo::*get)(GUID*),
                                            HRESULT (IFormNetViewTypeInfo::*set)(GUID), bool onlyChanged)
{
    GUID chosen{}, stored{};
    if (!choices.Chosen(GetDlgItem(comboID), chosen))
        return;
    ((*m_type).*get)(&stored);
    if (onlyChanged && chosen == stored)
        return;
    ((*m_type).*set)(chosen);
    ElementChanged();
}

// Stores the size of the chosen paper. A choice whose size is already stored ends early, which
// includes "другой" when its row holds the size on display.
void CFormNetViewTypeInfoPage::OnPaperChosen()
{
    HWND paper = GetDlgItem(IDC_PAPER);
    const LRESULT at = SendMessageW(paper, CB_GETCURSEL, 0, 0);
    if (at < 0)
        return;
    const PaperSize* row = PaperOfCode(int(SendMessageW(paper, CB_GETITEMDATA, WPARAM(at), 0)));
    if (!row)
        return;
    int w = 0, l = 0;
    m_type->GetPaperWidth(&w);
    m_type->GetPaperLength(&l);
    if (row->width == w && row->length == l)
        return;
    // row points into the shared table, whose last row ShowPaper may rewrite. The copies keep the
    // two numbers together even if a setter should lead to a refresh.
    const int width = row->width, length = row->length;
    m_type->SetPaperWidth(width);
    m_type->SetPaperLength(length);
    // Called once both values are stored. After А5 replaces А4 the fields show 14.8 and 21; with
    // only the width stored, 1480 by 2970 would match no paper and overwrite the "другой" row.
    ShowPaper();
}

// Runs on each change of a size field. Text that is no number, as may happen halfway through
// typing, changes neither the stored value nor the field.
void CFormNetViewTypeInfoPage::OnPaperEdited(int editID, HRESULT (IFormNetViewTypeInfo::*get)(int*),
                                             HRESULT (IFormNetViewTypeInfo::*set)(int))
{
    int tenths = 0, stored = 0;
    if (!ParsePaperText(WindowText(GetDlgItem(editID)), tenths))
        return;
    ((*m_type).*get)(&stored);
    // Stops the round trip started by ShowPaper writing the fields, and leaves the text as typed
    // when an edit does not alter the value.
    if (tenths == stored)
        return;
    ((*m_type).*set)(tenths);
    // The new size may match another paper or none, so the list selection is worked out again; the
    // field is rewritten in normal form with its selection kept.
    ShowPaper();
}

}  // namespace nodrel
