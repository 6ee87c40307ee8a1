// CHolidaysDescrDlg: the modal dialog "Праздник" that edits a holiday's
// description (at most 254 characters of the ANSI code page).
#pragma once

#include <kvcom/ptr.h>
#include <kvwin/winobj.h>

namespace orvane {

class CHolidaysDescrDlg : public kv::win::DialogImpl<CHolidaysDescrDlg> {
public:
    enum : int { IDD = 214, IDC_DESCRIPTION = 380 };
    static constexpr int kMaxDescription = 254;

    explicit CHolidaysDescrDlg(kv::Bstr description = {}) noexcept : m_description(std::move(description)) {}

    static const KvDialogTemplate& DialogTemplate() noexcept;

    // IDOK with the typed description in Description(), or IDCANCEL (unchanged).
    INT_PTR Run(HWND owner) noexcept { return DoModal(owner); }
    const kv::Bstr& Description() const noexcept { return m_description; }

    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

private:
    void OnOk() noexcept;

    kv::Bstr m_description;
};

}  // namespace orvane
