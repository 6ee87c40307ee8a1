// The rate code dialog.
#include "DbCodeDlg.h"

#include <kvwin/commctrl.h>

namespace osgard {

namespace {

using CodeDlg = CDbCodeDlg;
constexpr DWORD kCodeShown = WS_CHILD | WS_VISIBLE;
constexpr DWORD kCodeTab = kCodeShown | WS_TABSTOP;

// Only the edit field and the two buttons are tab stops. The handler finds the field by IDC_CODE
// and the buttons by IDOK and IDCANCEL, so these ids must stay in step with it.
const KvDialogItem kCodeDlgItems[] = {
    {u"STATIC", u"Укажите шифр работы:", CodeDlg::IDC_PROMPT, kCodeShown, 0, 7, 7, 150, 8},
    {u"EDIT", u"", CodeDlg::IDC_CODE, kCodeTab | WS_BORDER | ES_AUTOHSCROLL, 0, 7, 18, 150, 12},
    {u"BUTTON", u"OK", IDOK, kCodeTab | BS_DEFPUSHBUTTON, 0, 51, 38, 50, 14},
    {u"BUTTON", u"Отмена", IDCANCEL, kCodeTab, 0, 107, 38, 50, 14},
};

const KvDialogTemplate kCodeDialog{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                                   0,
                                   0,
                                   0,
                                   164,
                                   59,
                                   u"Шифр работы",
                                   nullptr,
                                   8,
                                   u"MS Shell Dlg",
                                   kCodeDlgItems,
                                   int(std::size(kCodeDlgItems))};

}  // namespace

const KvDialogTemplate& CDbCodeDlg::DialogTemplate() noexcept { return kCodeDialog; }

// Returns true for a message it has dealt with and false to leave it to the default handling. An
// exception must not leave this noexcept function, so it counts as handled and the dialog stays
// open.
bool CDbCodeDlg::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT& result) noexcept
{
    result = 0;
    try {
        if (msg == WM_INITDIALOG) {
            CenterWindow();
            result = TRUE;
            return true;
        }
        if (msg == WM_COMMAND && LOWORD(wParam) == IDOK) {
            HWND edit = GetDlgItem(IDC_CODE);
            // One extra character makes room for the terminating null, and the resize then cuts
            // the text to the count really copied. A code of 4 characters takes a buffer of 5 and
            // ends with size 4; an empty field gives an empty string.
            m_code.assign(size_t(GetWindowTextLengthW(edit)) + 1, u'\0');
            m_code.resize(size_t(GetWindowTextW(edit, m_code.data(), int(m_code.size()))));
            EndDialog(IDOK);
            return true;
        }
        // Leaves m_code as it was, since only OK writes it.
        if (msg == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
            EndDialog(IDCANCEL);
            return true;
        }
    } catch (...) {
        return true;
    }
    return false;
}

}  // namespace osgard
