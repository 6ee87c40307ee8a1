// The add resource dialog.
#include "AddResourceDlg.h"

#include "UsersCostDlg.h"

#include "common/NumberText.h"
#include "common/PlanDate.h"
#include "common/ui/AnsiText.h"
#include "idl/QMVessaObjectsLibrary.h"

#include <kvcom/variant.h>
#include <kvwin/commctrl.h>

#include <memory>

namespace osgard::pages {

namespace {

using D = CAddOwneMaterialDlg;
// Labels start invisible, and OnInitDialog shows those whose bit is in m_showMask.
constexpr DWORD kHidden = WS_CHILD;
// Fields start both invisible and disabled, so a field that no row of kMaskedFields names can be
// neither seen nor used.
constexpr DWORD kField = WS_CHILD | WS_TABSTOP | WS_DISABLED;
constexpr DWORD kEdit = kField | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kList = kField | CBS_DROPDOWNLIST | WS_VSCROLL;
// In dialog units: a label is 92 wide, so it ends at 13 + 92 = 105, one unit before the field
// column.
constexpr short kLabelX = 13, kFieldX = 106;

// Labels need IDs of their own because OnInitDialog finds them with GetDlgItem. None may be 0,
// which means "no label" in kMaskedFields.
enum : int {
    IDC_NAME_LABEL = 496,
    IDC_CODE_LABEL = 492,
    IDC_UNIT_LABEL = 493,
    IDC_RATE_LABEL = 494,
    IDC_COST_LABEL = 410,
    IDC_QUANTITY_LABEL = 490,
    IDC_CHARGING_LABEL = 539,
    IDC_PROFILE_LABEL = 524,
    IDC_START_LABEL = 540,
    IDC_FINISH_LABEL = 498,
};

// The order of the items is the tab order, so a new field belongs at its place on the screen. The
// height of a combo box includes its dropped list, hence 80 and 100 against 12 for an edit field.
const KvDialogItem kAddResourceDlgItems[] = {
    {u"BUTTON", u"", D::IDC_GROUP, WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, 7, 7, 246, 190},
    {u"STATIC", u"Наименование:", IDC_NAME_LABEL, kHidden, 0, kLabelX, 20, 92, 8},
    {u"EDIT", u"", D::IDC_NAME, kEdit | ES_MULTILINE | ES_AUTOVSCROLL, 0, kFieldX, 18, 140, 20},
    {u"STATIC", u"Шифр:", IDC_CODE_LABEL, kHidden, 0, kLabelX, 44, 92, 8},
    {u"EDIT", u"", D::IDC_CODE, kEdit, 0, kFieldX, 42, 70, 12},
    {u"BUTTON", u"Заменить...", D::IDC_REPLACE, kField, 0, 180, 41, 66, 14},
    {u"STATIC", u"Ед. изм.:", IDC_UNIT_LABEL, kHidden, 0, kLabelX, 60, 92, 8},
    {u"EDIT", u"", D::IDC_UNIT, kEdit, 0, kFieldX, 58, 70, 12},
    {u"STATIC", u"Норма расхода:", IDC_RATE_LABEL, kHidden, 0, kLabelX, 76, 92, 8},
    {u"EDIT", u"", D::IDC_RATE, kEdit, 0, kFieldX, 74, 70, 12},
    {u"STATIC", u"Стоимость:", IDC_COST_LABEL, kHidden, 0, kLabelX, 92, 92, 8},
    {u"EDIT", u"", D::IDC_COST, kEdit, 0, kFieldX, 90, 70, 12},
    {u"STATIC", u"Количество:", IDC_QUANTITY_LABEL, kHidden, 0, kLabelX, 108, 92, 8},
    {u"EDIT", u"", D::IDC_QUANTITY, kEdit, 0, kFieldX, 106, 70, 12},
    {u"STATIC", u"Начисление затрат:", IDC_CHARGING_LABEL, kHidden, 0, kLabelX, 124, 92, 8},
    {u"COMBOBOX", u"", D::IDC_CHARGING, kList, 0, kFieldX, 122, 100, 80},
    {u"STATIC", u"Профиль использования:", IDC_PROFILE_LABEL, kHidden, 0, kLabelX, 140, 92, 8},
    {u"COMBOBOX", u"", D::IDC_PROFILE, kList, 0, kFieldX, 138, 100, 100},
    {u"STATIC", u"Начало:", IDC_START_LABEL, kHidden, 0, kLabelX, 158, 92, 8},
    {u"SysDateTimePick32", u"", D::IDC_START, kField, 0, kFieldX, 156, 70, 12},
    {u"STATIC", u"Окончание:", IDC_FINISH_LABEL, kHidden, 0, kLabelX, 176, 92, 8},
    {u"SysDateTimePick32", u"", D::IDC_FINISH, kField, 0, kFieldX, 174, 70, 12},
    {u"BUTTON", u"OK", D::IDC_OK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 143, 203, 52, 14},
    {u"BUTTON", u"Отмена", IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 201, 203, 52, 14},
};

// The right edge of the Cancel button, 201 + 52 = 253, lines up with that of the group box, 7 +
// 246. Moving one means moving the other, within the width of 260.
const KvDialogTemplate kDialog{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                               0,
                               0,
                               0,
                               260,
                               224,
                               u"Добавление ресурсов",
                               nullptr,
                               8,
                               u"MS Shell Dlg",
                               kAddResourceDlgItems,
                               int(std::size(kAddResourceDlgItems))};

// Each mask bit with its field and label (0: none).
struct MaskedField {
    // The same bit is tested in two masks: m_showMask decides whether the field is visible,
    // m_enableMask whether it accepts input.
    unsigned bit;
    int field;
    int label;
};
// The group box, OK and Cancel have no row, since the template creates them visible and enabled.
// The replace button has no label, hence its 0.
const MaskedField kMaskedFields[] = {
    {ARF_NAME, D::IDC_NAME, IDC_NAME_LABEL},
    {ARF_CODE, D::IDC_CODE, IDC_CODE_LABEL},
    {ARF_UNIT, D::IDC_UNIT, IDC_UNIT_LABEL},
    {ARF_RATE, D::IDC_RATE, IDC_RATE_LABEL},
    {ARF_COST, D::IDC_COST, IDC_COST_LABEL},
    {ARF_QUANTITY, D::IDC_QUANTITY, IDC_QUANTITY_LABEL},
    {ARF_REPLACE, D::IDC_REPLACE, 0},
    {ARF_CHARGING, D::IDC_CHARGING, IDC_CHARGING_LABEL},
    {ARF_PROFILE, D::IDC_PROFILE, IDC_PROFILE_LABEL},
    {ARF_START, D::IDC_START, IDC_START_LABEL},
    {ARF_FINISH, D::IDC_FINISH, IDC_FINISH_LABEL},
};

// The position in this list is the value kept in usesProfile, for example 6 for "Колокол".
// Reordering the names would change the meaning of stored records; new ones go at the end.
const char16_t* const kProfiles[] = {u"Плоский",     u"Загрузка в конце", u"Загрузка в начале", u"Двойной пик",
                                     u"Ранний пик", u"Поздний пик",      u"Колокол",           u"Черепаха"};

// A bound that is not set gets no flag, so the picker does not take an empty date for a limit.
// With only a minimum set, the range stays open upwards.
void SetPickerRange(HWND picker, const SYSTEMTIME& minimum, const SYSTEMTIME& maximum) noexcept
{
    const SYSTEMTIME range[2] = {minimum, maximum};
    DWORD flags = 0;
    if (common::SystemTimeIsSet(&minimum))
        flags |= GDTR_MIN;
    if (common::SystemTimeIsSet(&maximum))
        flags |= GDTR_MAX;
    SendMessageW(picker, DTM_SETRANGE, flags, reinterpret_cast<LPARAM>(range));
}

// On failure the date is left as it was. Callers rely on this and ignore the result: a picker
// without a valid date keeps the record's former value.
bool PickerDate(HWND picker, SYSTEMTIME& date) noexcept
{
    SYSTEMTIME value{};
    if (SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&value)) != GDT_VALID)
        return false;
    date = value;
    return true;
}

}  // namespace

const KvDialogTemplate& CAddOwneMaterialDlg::DialogTemplate() noexcept { return kDialog; }

// Fills the controls from m_record first and applies the masks last. Hidden fields are filled as
// well, because OnOk reads every field back whether it is shown or not.
void CAddOwneMaterialDlg::OnInitDialog()
{
    common::SetAnsiWindowText(GetDlgItem(IDC_NAME), m_record.name.View());
    common::SetAnsiWindowText(GetDlgItem(IDC_CODE), m_record.code.View());
    common::SetAnsiWindowText(GetDlgItem(IDC_UNIT), m_record.unit.View());
    SetWindowTextW(GetDlgItem(IDC_RATE), common::DoubleToText(m_record.rate, 6).c_str());
    SetWindowTextW(GetDlgItem(IDC_COST), common::DoubleToText(m_record.price, 6).c_str());
    SetWindowTextW(GetDlgItem(IDC_QUANTITY), common::DoubleToText(m_record.amount, 0).c_str());
    HWND start = GetDlgItem(IDC_START), finish = GetDlgItem(IDC_FINISH);
    SetPickerRange(start, m_minimum, m_maximum);
    SetPickerRange(finish, m_minimum, m_maximum);
    SendMessageW(start, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&m_record.start));
    SendMessageW(finish, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&m_record.finish));
    FillCostCharging(GetDlgItem(IDC_CHARGING), m_record.costCharging);
    HWND profile = GetDlgItem(IDC_PROFILE);
    for (int i = 0; i < int(std::size(kProfiles)); ++i) {
        // The list's answer says where the text went, and the profile's number is attached there,
        // so OnOk can read the number and not the position.
        const LRESULT at = SendMessageW(profile, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kProfiles[i]));
        SendMessageW(profile, CB_SETITEMDATA, WPARAM(at), LPARAM(i));
    }
    // Selects by position, which equals the profile's number only because the list is created
    // without CBS_SORT.
    SendMessageW(profile, CB_SETCURSEL, WPARAM(m_record.usesProfile), 0);
    CenterWindow(m_parent);
    const char16_t* captions[] = {u"Материал", u"Машины", u"Трудозатраты"};
    // The kind is used directly as an index, which needs RLK_MATERIAL to RLK_LABOUR to run from 0
    // to 2 in the order of the captions. For another kind the group box keeps its empty caption.
    if (m_kind >= RLK_MATERIAL && m_kind <= RLK_LABOUR)
        SetWindowTextW(GetDlgItem(IDC_GROUP), captions[m_kind]);
    // Visibility and input are set independently: a bit in m_showMask alone gives a field that
    // shows its value but cannot be edited.
    for (const MaskedField& f : kMaskedFields) {
        const bool shown = (m_showMask & f.bit) != 0;
        ShowWindow(GetDlgItem(f.field), shown ? SW_SHOW : SW_HIDE);
        if (f.label)
            ShowWindow(GetDlgItem(f.label), shown ? SW_SHOW : SW_HIDE);
        EnableWindow(GetDlgItem(f.field), (m_enableMask & f.bit) != 0);
    }
}

// The order matters: the new start is stored, then becomes the earliest finish, and only then is
// the finish read. The record thus holds the finish that the picker has under its new range. With
// a start of 10 March, the finish picker gets 10 March as its minimum, while the maximum stays
// m_maximum.
void CAddOwneMaterialDlg::OnStartChanged() noexcept
{
    HWND finish = GetDlgItem(IDC_FINISH);
    PickerDate(GetDlgItem(IDC_START), m_record.start);
    SetPickerRange(finish, m_record.start, m_maximum);
    PickerDate(finish, m_record.finish);
}

// Reads resources from the database into the name, code, unit and cost controls. The record is not
// touched here: OnOk takes the texts over later, the same way as typed ones.
void CAddOwneMaterialDlg::OnReplace()
{
    CLSID clsid{};
    kv::ComPtr<_IVsExpOrig> database;
    // The class is looked up by ProgID at run time, so the dialog also works where the database is
    // not installed: the button then does nothing and the fields stay as they are.
    if (FAILED(CLSIDFromProgID(kProgID_VsExpOrigIndep, &clsid)) ||
        FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, _IVsExpOrig::iid, database.PutVoid())) || !database)
        return;
    kv::ComPtr<_IVsResources> resources;
    // Stays a failure for kinds other than material and machine, such as labour, so the check
    // below leaves before the null pointer is used.
    HRESULT hr = E_FAIL;
    if (m_kind == RLK_MATERIAL)
        hr = database->GetMaterials(2000, 1, resources.GetAddressOf());
    else if (m_kind == RLK_MACHINE)
        hr = database->GetMachines(2000, 1, resources.GetAddressOf());
    if (FAILED(hr) || !resources)
        return;
    int32_t count = 0;
    if (FAILED(resources->get_Count(&count)))
        return;
    for (int32_t i = 0; i < count; ++i) {
        kv::Variant index;
        index.vt = VT_I4;
        index.lVal = i;
        kv::Variant item;
        // An element that cannot be read or is not an object is passed over and does not end the
        // loop.
        if (FAILED(resources->get_Item(index, &item)) || item.vt != VT_DISPATCH || !item.pdispVal)
            continue;
        kv::ComPtr<_IVsResource> resource;
        if (item.pdispVal->QueryInterface(_IVsResource::iid, resource.PutVoid()) != S_OK || !resource)
            continue;
        kv::Bstr code, name, unit;
        double price = 0;
        resource->get_Code(&code);
        resource->get_Name(&name);
        resource->get_Price(&price);
        resource->get_Unit(&unit);
        common::SetAnsiWindowText(GetDlgItem(IDC_NAME), name.View());
        common::SetAnsiWindowText(GetDlgItem(IDC_CODE), code.View());
        common::SetAnsiWindowText(GetDlgItem(IDC_UNIT), unit.View());
        SetWindowTextW(GetDlgItem(IDC_COST), common::DoubleToText(price, 6).c_str());
    }
}

// Copies the controls into m_record, then checks the code. An empty text means "keep the record's
// value", not "clear it".
void CAddOwneMaterialDlg::OnOk()
{
    struct {
        int id;
        // std::addressof gives the address of the string object itself, even where its class
        // overloads the & operator.
        kv::Bstr* field;
    } const texts[] = {{IDC_NAME, std::addressof(m_record.name)},
                         {IDC_CODE, std::addressof(m_record.code)},
                         {IDC_UNIT, std::addressof(m_record.unit)}};
    for (const auto& t : texts) {
        const std::u16string text = common::AnsiWindowText(GetDlgItem(t.id));
        if (!text.empty())
            *t.field = kv::Bstr(text);
    }
    const std::u16string rate = common::AnsiWindowText(GetDlgItem(IDC_RATE));
    if (!rate.empty())
        m_record.rate = common::LocaleTextToDouble(rate, 0.0);
    const std::u16string quantity = common::AnsiWindowText(GetDlgItem(IDC_QUANTITY));
    // The conversion to int drops the fraction: a quantity read as 2.9 is stored as 2.
    if (!quantity.empty())
        m_record.amount = int(common::LocaleTextToDouble(quantity, 0.0));
    const std::u16string cost = common::AnsiWindowText(GetDlgItem(IDC_COST));
    if (!cost.empty())
        m_record.price = common::LocaleTextToDouble(cost, 0.0);
    // Both dates are read again, so that they are right even if no change notification came.
    PickerDate(GetDlgItem(IDC_START), m_record.start);
    PickerDate(GetDlgItem(IDC_FINISH), m_record.finish);
    // The cast to int gives both pairs the same type, which the braced list needs for its
    // elements.
    for (const auto& [id, field] : {std::pair{int(IDC_CHARGING), &m_record.costCharging},
                                    std::pair{int(IDC_PROFILE), &m_record.usesProfile}}) {
        HWND combo = GetDlgItem(id);
        // Without a selection there is no item to ask for its data, so CB_ERR (-1) itself is
        // stored. With "Колокол" selected, the profile becomes 6.
        const LRESULT selected = SendMessageW(combo, CB_GETCURSEL, 0, 0);
        *field = selected == CB_ERR ? int(CB_ERR) : int(SendMessageW(combo, CB_GETITEMDATA, WPARAM(selected), 0));
    }
    // These values do not come from controls: they are the same for each resource this dialog
    // adds, except for the kind, which is the dialog's own.
    m_record.duration = 1.0;
    m_record.active = true;
    m_record.inDocument = false;
    m_record.kind = m_kind;
    // The record is checked, not the edit field: the message appears when the record came without
    // a code and none was typed. The dialog then stays open, with the other values already stored
    // in the record.
    if (m_record.code.View().empty()) {
        MessageBoxW(m_hWnd, u"Не введен шифр ресурса", u"Ошибка", MB_ICONERROR);
        return;
    }
    EndDialog(IDOK);
}

// Answers true for a message dealt with here; false leaves it to the default handling.
bool CAddOwneMaterialDlg::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam,
                                               LRESULT& result) noexcept
{
    result = 0;
    try {
        switch (msg) {
        case WM_INITDIALOG:
            OnInitDialog();
            // TRUE lets the system put the focus on the first control that can take it.
            result = TRUE;
            return true;
        case WM_NOTIFY: {
            const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
            // The notification codes of the date picker are negative constants while the header's
            // field is unsigned, hence the cast.
            if (!hdr || hdr->code != UINT(DTN_DATETIMECHANGE))
                return false;
            // Only a new start affects the other picker; a new finish is just stored.
            if (hdr->idFrom == UINT_PTR(IDC_START))
                OnStartChanged();
            else if (hdr->idFrom == UINT_PTR(IDC_FINISH))
                PickerDate(GetDlgItem(IDC_FINISH), m_record.finish);
            return true;
        }
        case WM_COMMAND:
            // The low word is the control's ID. Edit fields and combo boxes send their
            // notifications through WM_COMMAND too, and those fall to the default branch.
            switch (LOWORD(wParam)) {
            case IDC_OK:
                OnOk();
                return true;
            case IDCANCEL:
                EndDialog(IDCANCEL);
                return true;
            case IDC_REPLACE:
                OnReplace();
                return true;
            default:
                return false;
            }
        default:
            return false;
        }
    } catch (...) {
        // The function is noexcept, so an exception leaving it would end the process. It stops
        // here and the message counts as handled; if OnOk threw, EndDialog was not reached and the
        // dialog stays open.
        return true;
    }
}

}  // namespace osgard::pages
