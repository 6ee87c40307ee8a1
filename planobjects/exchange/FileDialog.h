// The module's common file dialogs: `CFileDlg` holds the dialog's settings
// and buffers and answers the dialog's notifications through its hook;
// `RunFileDialog` shows it modally for an owner window.
#pragma once

#include <kvwin/commdlg.h>

#include <string>
#include <vector>

namespace osgard {

class CFileDlg {
public:
    // filter: pairs of description and pattern. flags: OFN_ flags; explorer
    // style, the hook and resizing are always added.
    CFileDlg(bool open, const std::vector<std::pair<std::u16string, std::u16string>>& filter, const char16_t* defExt,
             DWORD flags);
    virtual ~CFileDlg() = default;
    CFileDlg(const CFileDlg&) = delete;
    CFileDlg& operator=(const CFileDlg&) = delete;

    bool IsOpenDialog() const { return m_bOpenFileDialog; }
    OPENFILENAMEW& Settings() { return m_ofn; }
    // The chosen file after the user confirmed.
    std::u16string Path() const { return m_file.data(); }

protected:
    // CDN_INITDONE: the dialog is shown. Centres it on its owner.
    virtual void OnInitDone(HWND dialog);
    // CDN_INITDONE, after OnInitDone: the hook's own dialog (the page of a
    // template, when there is one) is there.
    virtual void OnPageInit(HWND /*page*/) {}
    // A command from a control of the page.
    virtual void OnPageCommand(HWND /*page*/, int /*id*/, int /*code*/) {}
    // CDN_FILEOK: true accepts the chosen file, false keeps the dialog open.
    virtual bool OnFileOk(HWND /*dialog*/) { return true; }

private:
    static UINT_PTR HookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    UINT_PTR OnNotify(HWND dialog, const OFNOTIFYW& notify);

    bool m_bOpenFileDialog;
    std::u16string m_filter;
    std::u16string m_defExt;
    std::vector<char16_t> m_file;
    std::vector<char16_t> m_fileTitle;
    OPENFILENAMEW m_ofn{};
};

// IDOK (1) when the user chose a file, IDCANCEL (2) when the dialog was
// cancelled or failed. A dialog without an owner gets `owner`.
int RunFileDialog(HWND owner, CFileDlg& dialog);

}  // namespace osgard
