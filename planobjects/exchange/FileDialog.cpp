/*
 * Builds the settings for a Windows open or save dialog, shows it modally and answers its hook
 * messages. The constructor points OPENFILENAMEW at buffers the object owns, and RunFileDialog
 * hands that structure to the system, which calls HookProc while the dialog is up. HookProc finds
 * its object again through lCustData and passes commands and notifications on to virtual methods.
 */
#include "exchange/FileDialog.h"

#include <kvwin/user.h>

namespace osgard {

namespace {

constexpr size_t kFileChars = 260;
constexpr size_t kTitleChars = 256;

// Without a readable owner rectangle the work area stands in. A window 400 wide over an area from
// 100 to 1100 gets x = 100 + (1000 - 400) / 2 = 400.
void CentreOn(HWND window, HWND over)
{
    RECT box{}, area{};
    GetWindowRect(window, &box);
    if (!over || !GetWindowRect(over, &area))
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    const int width = box.right - box.left, height = box.bottom - box.top;
    const int x = area.left + ((area.right - area.left) - width) / 2;
    const int y = area.top + ((area.bottom - area.top) - height) / 2;
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

CFileDlg::CFileDlg(bool open, const std::vector<std::pair<std::u16string, std::u16string>>& filter,
                   const char16_t* defExt, DWORD flags)
    : m_bOpenFileDialog(open), m_defExt(defExt ? defExt : u""), m_file(kFileChars, 0), m_fileTitle(kTitleChars, 0)
{
    // lpstrFilter wants a null after each string and one more to close the list, so a single pair
    // becomes description, null, pattern, null, null.
    for (const auto& [description, pattern] : filter) {
        m_filter += description;
        m_filter.push_back(0);
        m_filter += pattern;
        m_filter.push_back(0);
    }
    m_filter.push_back(0);
    m_ofn.lStructSize = sizeof(OPENFILENAMEW);
    // The structure keeps raw pointers into the members, so these strings and vectors must not be
    // resized or reassigned while it is in use.
    m_ofn.lpstrFilter = m_filter.c_str();
    m_ofn.lpstrFile = m_file.data();
    m_ofn.nMaxFile = DWORD(m_file.size());
    m_ofn.lpstrFileTitle = m_fileTitle.data();
    m_ofn.nMaxFileTitle = DWORD(m_fileTitle.size());
    m_ofn.lpstrDefExt = m_defExt.empty() ? nullptr : m_defExt.c_str();
    m_ofn.Flags = flags | OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLESIZING;
    m_ofn.lpfnHook = &CFileDlg::HookProc;
    m_ofn.lCustData = reinterpret_cast<LPARAM>(this);
}

void CFileDlg::OnInitDone(HWND dialog)
{
    CentreOn(dialog, GetParent(dialog));
}

UINT_PTR CFileDlg::HookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        const auto* ofn = reinterpret_cast<const OPENFILENAMEW*>(lParam);
        // Until this is stored, self below is null and messages get the default answer 0.
        SetWindowLongPtrW(dialog, DWLP_USER, ofn ? ofn->lCustData : 0);
        return 0;
    }
    auto* self = reinterpret_cast<CFileDlg*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (message == WM_COMMAND && self) {
        self->OnPageCommand(dialog, LOWORD(wParam), HIWORD(wParam));
        return 0;
    }
    if (message != WM_NOTIFY || !lParam)
        return 0;
    return self ? self->OnNotify(dialog, *reinterpret_cast<const OFNOTIFYW*>(lParam)) : 0;
}

UINT_PTR CFileDlg::OnNotify(HWND dialog, const OFNOTIFYW& notify)
{
    switch (notify.hdr.code) {
    case CDN_INCLUDEITEM:
        return 1;
    case CDN_INITDONE:
        // An explorer-style hook receives a child window of the file dialog, so the window to
        // centre is its parent.
        OnInitDone(GetParent(dialog) ? GetParent(dialog) : dialog);
        OnPageInit(dialog);
        return 0;
    case CDN_FILEOK: {
        // A dialog procedure answers a notification through DWLP_MSGRESULT; nonzero there tells
        // the file dialog to stay open.
        const LONG_PTR keepOpen = OnFileOk(dialog) ? 0 : 1;
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, keepOpen);
        return UINT_PTR(keepOpen);
    }
    default:  // selection, folder and type changes, share violations, help
        return 0;
    }
}

int RunFileDialog(HWND owner, CFileDlg& dialog)
{
    OPENFILENAMEW& ofn = dialog.Settings();
    // An owner already put into Settings() wins over the argument.
    if (!ofn.hwndOwner)
        ofn.hwndOwner = owner;
    const BOOL chosen = dialog.IsOpenDialog() ? GetOpenFileNameW(&ofn) : GetSaveFileNameW(&ofn);
    return chosen ? IDOK : IDCANCEL;
}

}  // namespace osgard
