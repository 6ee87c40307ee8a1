// The dialog of one idle period.
#include "IdleTimeEditDlg.h"

#include "DateTimePickerEx.h"
#include "IdlePeriods.h"

#include "common/PlanDate.h"

#include <kvwin/commctrl.h>

namespace brask {

namespace {

constexpr DWORD kPickerStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | DTS_UPDOWN;

// Both pickers use the extended class, which must be registered before the dialog is created; the
// constructor of CIdleTimePropPage does that.
const KvDialogItem kPeriodItems[] = {
    {u"STATIC", u"Дата &начала:", 206, WS_CHILD | WS_VISIBLE, 0, 7, 9, 62, 8},
    {kDateTimePickerExClass, u"", CIdleTimeEditDlg::IDC_START, kPickerStyle, 0, 72, 7, 107, 14},
    {u"STATIC", u"Дата &окончания:", 207, WS_CHILD | WS_VISIBLE, 0, 7, 27, 62, 8},
    {kDateTimePickerExClass, u"", CIdleTimeEditDlg::IDC_FINISH, kPickerStyle, 0, 72, 25, 107, 14},
    {u"BUTTON", u"OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 75, 46, 50, 14},
    {u"BUTTON", u"Отмена", IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 129, 46, 50, 14},
};

const KvDialogTemplate kPeriodDialog{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                                 0,
                                 0,
                                 0,
                                 186,
                                 66,
                                 u"Простой",
                                 nullptr,
                                 8,
                                 u"MS Shell Dlg",
                                 kPeriodItems,
                                 int(std::size(kPeriodItems))};

}  // namespace

const KvDialogTemplate& CIdleTimeEditDlg::DialogTemplate() noexcept { return kPeriodDialog; }

// Seconds of a date do not take part, so two moments within the same minute give equal bounds.
int64_t IdleBoundMinutes(const SYSTEMTIME& value, bool asDate) noexcept
{
    if (!asDate)
        return MinutesOfDuration(value);
    return common::DateToMinutes(common::DateMake(value.wYear, value.wMonth, value.wDay, value.wHour, value.wMinute));
}

// Shows the two values given to the constructor. They stay in m_start and m_finish until OnOk
// accepts new ones.
void CIdleTimeEditDlg::OnInitDialog() noexcept
{
    CenterWindow(GetWindow(m_hWnd, GW_OWNER));
    HWND start = GetDlgItem(IDC_START), finish = GetDlgItem(IDC_FINISH);
    SetFocus(start);
    SendMessageW(start, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&m_start));
    SendMessageW(finish, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&m_finish));
    // The start alone chooses the format of both pickers, so the caller must pass two dates or two
    // durations, not a mixture.
    if (m_start.wYear == 0) {
        SendMessageW(start, DTM_SETFORMATA, 0, reinterpret_cast<LPARAM>(kDurationFormatAnsi));
        SendMessageW(finish, DTM_SETFORMATA, 0, reinterpret_cast<LPARAM>(kDurationFormatAnsi));
    }
}

// Takes the values over only when the start is strictly before the finish. Equal bounds are
// refused, so a new period whose pickers both still show the job's start cannot be confirmed
// unedited.
void CIdleTimeEditDlg::OnOk() noexcept
{
    SYSTEMTIME start{}, finish{};
    SendMessageW(GetDlgItem(IDC_START), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&start));
    SendMessageW(GetDlgItem(IDC_FINISH), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&finish));
    // The mode is read back from the start picker and applied to both values, so the comparison
    // uses one unit for the two.
    const bool asDates = start.wYear != 0;
    if (IdleBoundMinutes(start, asDates) < IdleBoundMinutes(finish, asDates)) {
        m_start = start;
        m_finish = finish;
        EndDialog(IDOK);
        return;
    }
    // The dialog stays open with the typed values, and m_start and m_finish are untouched.
    MessageBoxW(m_hWnd, u"Значение даты начала должно быть меньше значения даты окончания", u"Внимание",
                MB_OK | MB_ICONWARNING);
}

bool CIdleTimeEditDlg::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept
{
    switch (msg) {
    case WM_INITDIALOG:
        OnInitDialog();
        // Returning TRUE would let the dialog manager set the focus itself.
        result = FALSE;  // the focus is on the start picker already
        return true;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            OnOk();
            result = 0;
            return true;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(IDCANCEL);
            result = 0;
            return true;
        }
        // Commands other than OK and Cancel go back to the controls that sent them.
        return kv::win::ReflectNotifications(msg, wParam, lParam, result);
    default:
        // The pickers fill the callback fields of the duration format while handling their own
        // notifications, which reach them only through this reflection. Without it the days, hours
        // and minutes would not be shown.
        return kv::win::ReflectNotifications(msg, wParam, lParam, result);
    }
}

}  // namespace brask
