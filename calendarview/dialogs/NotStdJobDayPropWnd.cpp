// The host dialog of a non-standard working day's shift schedule.
#include "NotStdJobDayPropWnd.h"

#include "OkCancel.h"

#include <iterator>

namespace orvane {

namespace {

// Frames the schedule child window in a modal dialog and ties the OK button to the number of
// intervals in it. SetShifts stores the intervals before the window exists, OnInitDialog creates
// the child and loads them into it, and each change notice from the child sets the button again.
// The schedule object is a member of the dialog object, so its intervals can still be collected
// after Run returns.
constexpr DWORD kNotStdButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

// The placeholder lacks WS_VISIBLE: it only supplies the rectangle for the child window.
const KvDialogItem kNotStdItems[] = {
    {u"STATIC", u"", CNotStdJobDayPropWnd::IDC_PLACEHOLDER, WS_CHILD, 0, 7, 7, 260, 156},
    {u"BUTTON", u"OK", IDOK, kNotStdButton | BS_DEFPUSHBUTTON, 0, 160, 168, 50, 14},
    {u"BUTTON", u"Отмена", IDCANCEL, kNotStdButton, 0, 217, 168, 50, 14},
};

const KvDialogTemplate kNotStdDialog{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                                     0,
                                     0,
                                     0,
                                     274,
                                     189,
                                     u"График смен для нестандартного рабочего дня",
                                     nullptr,
                                     8,
                                     u"MS Shell Dlg",
                                     kNotStdItems,
                                     int(std::size(kNotStdItems))};

}  // namespace

const KvDialogTemplate& CNotStdJobDayPropWnd::DialogTemplate() noexcept { return kNotStdDialog; }

// A null pointer or a count of zero or less gives an empty schedule. The records are copied, so
// the caller's array need not outlive the call.
void CNotStdJobDayPropWnd::SetShifts(const SCalShift* shifts, int count)
{
    m_shifts.assign(shifts, shifts + (shifts && count > 0 ? count : 0));
    m_schedule.Load(m_shifts.data(), int(m_shifts.size()));
}

void CNotStdJobDayPropWnd::OnInitDialog() noexcept
{
    RECT place{};
    GetWindowRect(GetDlgItem(IDC_PLACEHOLDER), &place);
    // GetWindowRect answers screen coordinates, while MoveWindow places a child in its parent's
    // client coordinates; the 2 converts both corners of the rectangle.
    MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&place), 2);
    if (HWND child = m_schedule.Create(m_hWnd)) {
        MoveWindow(child, place.left, place.top, place.right - place.left, place.bottom - place.top, TRUE);
        m_schedule.Load(m_shifts.data(), int(m_shifts.size()));
        const std::u16string text = u"Расписание рабочих смен на " + m_caption + u":";
        SetWindowTextW(child, text.c_str());
    }
    EnableWindow(GetDlgItem(IDOK), Count() > 0);
    CenterWindow();
}

bool CNotStdJobDayPropWnd::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept
{
    switch (msg) {
    case WM_INITDIALOG:
        OnInitDialog();
        result = TRUE;
        return true;
    case WM_NOTIFY:
        // Deleting the last interval disables OK and adding one enables it again. Other notices
        // are left unhandled.
        if (const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            header && header->code == CJobDayPropWnd::kShiftsChanged) {
            EnableWindow(GetDlgItem(IDOK), Count() > 0);
            result = 0;
            return true;
        }
        return false;
    case WM_COMMAND:
        return HandleOkCancel(*this, wParam, result, [this] { EndDialog(IDOK); });
    default:
        return false;
    }
}

}  // namespace orvane
