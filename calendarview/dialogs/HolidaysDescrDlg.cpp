// The holiday description dialog.
#include "HolidaysDescrDlg.h"

#include "common/ui/AnsiText.h"

#include "OkCancel.h"

#include <kvwin/commctrl.h>

#include <iterator>

namespace orvane {

namespace {

// Shows one edit field for a holiday's description and keeps the text in m_description.
// WM_INITDIALOG copies the member into the field, and OnOk copies the field back before it ends
// the dialog, so Cancel leaves the member as it was.
constexpr DWORD kHolidayButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

const KvDialogItem kHolidayItems[] = {
    {u"STATIC", u"Описание праздника:", WORD(-1), WS_CHILD | WS_VISIBLE, 0, 7, 9, 80, 8},
    {u"EDIT", u"", CHolidaysDescrDlg::IDC_DESCRIPTION, kHolidayButton | WS_BORDER | ES_AUTOHSCROLL, 0, 90, 7, 160, 12},
    {u"BUTTON", u"OK", IDOK, kHolidayButton | BS_DEFPUSHBUTTON, 0, 144, 27, 50, 14},
    {u"BUTTON", u"О&тмена", IDCANCEL, kHolidayButton, 0, 200, 27, 50, 14},
};

const KvDialogTemplate kHolidayDialog{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 0, 0, 257,
                                      48, u"Праздник", nullptr, 8, u"MS Shell Dlg", kHolidayItems,
                                      int(std::size(kHolidayItems))};

}  // namespace

const KvDialogTemplate& CHolidaysDescrDlg::DialogTemplate() noexcept { return kHolidayDialog; }

void CHolidaysDescrDlg::OnOk() noexcept
{
    // The edit's text in the ANSI code page, cut to what a 255-byte buffer holds.
    char text[kMaxDescription + 1] = {};
    // The size passed includes the terminator, so at most 254 bytes of text arrive and the rest is
    // dropped. An empty field gives an empty description.
    GetWindowTextA(GetDlgItem(IDC_DESCRIPTION), text, int(sizeof text));
    try {
        m_description = kv::Bstr(common::FromAnsi(text));
    } catch (...) {
        // If the conversion throws, the dialog stays open and the previous description is kept.
        return;
    }
    EndDialog(IDOK);
}

bool CHolidaysDescrDlg::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT& result) noexcept
{
    switch (msg) {
    case WM_INITDIALOG:
        CenterWindow();
        if (!m_description.IsEmpty())
            common::SetAnsiWindowText(GetDlgItem(IDC_DESCRIPTION), m_description.View());
        result = TRUE;
        return true;
    case WM_COMMAND:
        // OnOk goes in as a callback because it must read the field while the window still exists,
        // and it ends the dialog itself.
        return HandleOkCancel(*this, wParam, result, [this] { OnOk(); });
    default: return false;
    }
}

}  // namespace orvane
