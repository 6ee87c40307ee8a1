// The user expense dialog.
#include "UsersCostDlg.h"

#include "common/NumberText.h"
#include "common/ui/AnsiText.h"

#include <kvwin/commctrl.h>

namespace osgard::pages {

namespace {

using D = CUsersCost;
// Runs a modal dialog that edits its own copy of an expense record. OnInitDialog puts the copy
// into the controls, and OnAdd checks the input, stores it in the copy and closes with IDOK.
// Cancelling closes with IDCANCEL and leaves the copy unchanged by that step, so the caller should
// read Record() only after IDOK. The stored charging mode is the item data that FillCostCharging
// attaches to the combo box entries.
constexpr DWORD kShown = WS_CHILD | WS_VISIBLE;
constexpr DWORD kTab = kShown | WS_TABSTOP;
constexpr WORD kNoId = WORD(-1);

const KvDialogItem kUsersCostDlgItems[] = {
    {u"BUTTON", u"Дополнительные затраты", kNoId, kShown | BS_GROUPBOX, 0, 7, 7, 206, 76},
    {u"STATIC", u"Наименование:", kNoId, kShown, 0, 13, 20, 68, 8},
    {u"EDIT", u"", D::IDC_NAME, kTab | WS_BORDER | ES_AUTOHSCROLL, 0, 83, 18, 124, 12},
    {u"STATIC", u"Стоимость:", kNoId, kShown, 0, 13, 36, 68, 8},
    {u"EDIT", u"", D::IDC_AMOUNT, kTab | WS_BORDER | ES_AUTOHSCROLL, 0, 83, 34, 70, 12},
    {u"STATIC", u"Начисление затрат:", kNoId, kShown, 0, 13, 52, 68, 8},
    {u"COMBOBOX", u"", D::IDC_CHARGING, kTab | CBS_DROPDOWNLIST | WS_VSCROLL, 0, 83, 50, 90, 60},
    {u"BUTTON", u"Связать с объемом", D::IDC_LINK_VOLUME, kTab | BS_AUTOCHECKBOX, 0, 13, 67, 120, 10},
    {u"BUTTON", u"Добавить", D::IDC_ADD, kTab | BS_DEFPUSHBUTTON, 0, 103, 90, 52, 14},
    {u"BUTTON", u"Отмена", IDCANCEL, kTab, 0, 161, 90, 52, 14},
};

const KvDialogTemplate kDialog{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                               0,
                               0,
                               0,
                               220,
                               112,
                               u"Добавление ресурсов",
                               nullptr,
                               8,
                               u"MS Shell Dlg",
                               kUsersCostDlgItems,
                               int(std::size(kUsersCostDlgItems))};

}  // namespace

// The item data is set at the index CB_ADDSTRING returned, which keeps number and text together.
// CB_SETCURSEL, however, takes a position: selected = 2 picks the third entry only because the
// combo box is unsorted and positions equal the item data 0 to 2.
void FillCostCharging(HWND combo, int selected) noexcept
{
    const char16_t* const items[] = {u"Пропорционально", u"В начале", u"В конце"};
    for (int i = 0; i < 3; ++i) {
        const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items[i]));
        SendMessageW(combo, CB_SETITEMDATA, WPARAM(at), LPARAM(i));
    }
    SendMessageW(combo, CB_SETCURSEL, WPARAM(selected), 0);
}

const KvDialogTemplate& CUsersCost::DialogTemplate() noexcept { return kDialog; }

void CUsersCost::OnInitDialog()
{
    common::SetAnsiWindowText(GetDlgItem(IDC_NAME), m_record.name.View());
    SetWindowTextW(GetDlgItem(IDC_AMOUNT), common::DoubleToText(m_record.price, 6).c_str());
    // In this record price holds the sum of money, while amount serves as a flag: a non-zero value
    // means the expense is linked to the job's volume. OnAdd stores it as 1 or 0.
    CheckDlgButton(m_hWnd, IDC_LINK_VOLUME, m_record.amount != 0 ? BST_CHECKED : BST_UNCHECKED);
    CenterWindow(m_parent);
    FillCostCharging(GetDlgItem(IDC_CHARGING), m_record.costCharging);
}

void CUsersCost::OnAdd()
{
    const std::u16string name = common::AnsiWindowText(GetDlgItem(IDC_NAME));
    // Both texts are checked before the record is touched, so a refused input leaves it as it was
    // and the dialog stays open for correction.
    if (name.empty()) {
        MessageBoxW(m_hWnd, u"Не указано название затраты", u"Ошибка", MB_ICONERROR);
        return;
    }
    const std::u16string amount = common::AnsiWindowText(GetDlgItem(IDC_AMOUNT));
    if (amount.empty()) {
        MessageBoxW(m_hWnd, u"Не указана величина затраты", u"Ошибка", MB_ICONERROR);
        return;
    }
    m_record.name = kv::Bstr(name);
    m_record.price = common::LocaleTextToDouble(amount, 0.0);
    m_record.amount = IsDlgButtonChecked(m_hWnd, IDC_LINK_VOLUME) == BST_CHECKED ? 1 : 0;
    HWND combo = GetDlgItem(IDC_CHARGING);
    const LRESULT selected = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (selected == CB_ERR)
        return;
    m_record.costCharging = int(SendMessageW(combo, CB_GETITEMDATA, WPARAM(selected), 0));
    EndDialog(IDOK);
}

bool CUsersCost::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT& result) noexcept
{
    result = 0;
    try {
        if (msg == WM_INITDIALOG) {
            OnInitDialog();
            result = TRUE;
            return true;
        }
        if (msg == WM_COMMAND && LOWORD(wParam) == IDC_ADD) {
            OnAdd();
            return true;
        }
        // Windows also sends IDCANCEL for the Esc key and the caption's close button, so this
        // branch serves all three ways out.
        if (msg == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
            EndDialog(IDCANCEL);
            return true;
        }
    } catch (...) {
        // The method is noexcept, so an exception from the string work would end the program if it
        // got past here. The message counts as handled instead.
        return true;
    }
    return false;
}

}  // namespace osgard::pages
