// The interval dialog of the shift schedule.
#include "JobSmenaPropWnd.h"

#include "OkCancel.h"

#include <kvwin/commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace orvane {

namespace {

// Edits one interval of a shift schedule through a combo box of shift numbers and four numeric
// fields. The caller fills the public members and then calls Run; OnInitDialog copies them into
// the controls. OnOk reads the controls back and writes the members only when all four times are
// in range, so after a cancel they still hold what the caller put there.
constexpr DWORD kSmenaField = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_NUMBER;
constexpr DWORD kSmenaButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

// Each captioned label stands directly before its control, because a label's mnemonic moves the
// focus to the next control that can take it. Item order is also the tab order.
const KvDialogItem kSmenaItems[] = {
    {u"STATIC", u"&Смена:", WORD(-1), WS_CHILD | WS_VISIBLE, 0, 7, 9, 50, 8},
    {u"COMBOBOX", u"", CJobSmenaPropWnd::IDC_SHIFT, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
     0, 60, 7, 40, 80},
    {u"STATIC", u"&Начало:", WORD(-1), WS_CHILD | WS_VISIBLE, 0, 7, 29, 50, 8},
    {u"EDIT", u"", CJobSmenaPropWnd::IDC_START_HOUR, kSmenaField, 0, 60, 27, 18, 12},
    {u"STATIC", u":", WORD(-1), WS_CHILD | WS_VISIBLE, 0, 80, 29, 4, 8},
    {u"EDIT", u"", CJobSmenaPropWnd::IDC_START_MINUTE, kSmenaField, 0, 86, 27, 18, 12},
    {u"STATIC", u"&Окончание:", WORD(-1), WS_CHILD | WS_VISIBLE, 0, 7, 47, 50, 8},
    {u"EDIT", u"", CJobSmenaPropWnd::IDC_FINISH_HOUR, kSmenaField, 0, 60, 45, 18, 12},
    {u"STATIC", u":", WORD(-1), WS_CHILD | WS_VISIBLE, 0, 80, 47, 4, 8},
    {u"EDIT", u"", CJobSmenaPropWnd::IDC_FINISH_MINUTE, kSmenaField, 0, 86, 45, 18, 12},
    {u"BUTTON", u"OK", IDOK, kSmenaButton | BS_DEFPUSHBUTTON, 0, 120, 7, 50, 14},
    {u"BUTTON", u"Отмена", IDCANCEL, kSmenaButton, 0, 120, 25, 50, 14},
};

const KvDialogTemplate kSmenaDialog{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 0, 0, 177,
                                    66, u"График работы смены", nullptr, 8, u"MS Shell Dlg", kSmenaItems,
                                    int(std::size(kSmenaItems))};

void SetNumber(HWND field, int value) noexcept
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    SetWindowTextA(field, text);
}

// An empty field reads as 0, since atoi finds no digits, so a blank minute field means a full
// hour.
int ReadNumber(HWND field) noexcept
{
    char text[8] = {};
    GetWindowTextA(field, text, int(sizeof text));
    return std::atoi(text);
}

}  // namespace

const KvDialogTemplate& CJobSmenaPropWnd::DialogTemplate() noexcept { return kSmenaDialog; }

void CJobSmenaPropWnd::OnInitDialog() noexcept
{
    HWND shifts = GetDlgItem(IDC_SHIFT);
    // The combo box has no CBS_SORT, so an item's index is n - lowestShift, and OnOk turns it back
    // the same way: with lowestShift 2, index 2 is shift 4. A shift outside the range leaves
    // nothing selected.
    for (int n = lowestShift; n <= highestShift; ++n) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", n);
        char16_t wide[16] = {};
        for (int i = 0; text[i]; ++i)
            wide[i] = char16_t(text[i]);
        const LRESULT at = SendMessageW(shifts, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide));
        if (n == shift)
            SendMessageW(shifts, CB_SETCURSEL, WPARAM(at), 0);
    }
    const struct {
        int id;
        int value;
    } fields[] = {{IDC_START_HOUR, startHour}, {IDC_START_MINUTE, startMinute}, {IDC_FINISH_HOUR, finishHour},
                  {IDC_FINISH_MINUTE, finishMinute}};
    for (const auto& f : fields) {
        // Limits typing to two characters, so ReadNumber's small buffer holds whatever the user
        // enters.
        SendMessageW(GetDlgItem(f.id), EM_LIMITTEXT, 2, 0);
        SetNumber(GetDlgItem(f.id), f.value);
    }
}

void CJobSmenaPropWnd::OnOk() noexcept
{
    const LRESULT selected = SendMessageW(GetDlgItem(IDC_SHIFT), CB_GETCURSEL, 0, 0);
    const int values[4] = {ReadNumber(GetDlgItem(IDC_START_HOUR)), ReadNumber(GetDlgItem(IDC_START_MINUTE)),
                           ReadNumber(GetDlgItem(IDC_FINISH_HOUR)), ReadNumber(GetDlgItem(IDC_FINISH_MINUTE))};
    const int ids[4] = {IDC_START_HOUR, IDC_START_MINUTE, IDC_FINISH_HOUR, IDC_FINISH_MINUTE};
    // The highest hour is 23, so midnight is entered as 0:00 and not 24:00. The order of start and
    // finish is not compared here.
    const int limits[4] = {23, 59, 23, 59};
    int wrong = 0;
    // The last wrong field wins: with start hour 25 and finish minute 70, the focus goes to the
    // finish minute. Zero can mean "none wrong" because no field has that id.
    for (int i = 0; i < 4; ++i)
        if (values[i] > limits[i] || values[i] < 0)
            wrong = ids[i];
    if (wrong) {
        MessageBoxW(m_hWnd, u"Параметры окна содержат ошибку.", u"Ошибка", MB_OK | MB_ICONERROR);
        SetFocus(GetDlgItem(wrong));
        return;
    }
    // CB_GETCURSEL answers a negative value when nothing is selected; the shift then stays as the
    // caller set it.
    if (selected >= 0)
        shift = lowestShift + int(selected);
    startHour = values[0];
    startMinute = values[1];
    finishHour = values[2];
    finishMinute = values[3];
    EndDialog(IDOK);
}

bool CJobSmenaPropWnd::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT& result) noexcept
{
    switch (msg) {
    case WM_INITDIALOG:
        OnInitDialog();
        result = TRUE;
        return true;
    case WM_COMMAND:
        // OnOk may return without ending the dialog; the command still counts as handled and the
        // window stays open for correction.
        return HandleOkCancel(*this, wParam, result, [this] { OnOk(); });
    default: return false;
    }
}

}  // namespace orvane
