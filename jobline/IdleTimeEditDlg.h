// CIdleTimeEditDlg: the modal dialog "Простой" that edits one idle period,
// its start and finish either as dates or (start year 0) as durations.
#pragma once

#include <kvwin/winobj.h>

namespace brask {

class CIdleTimeEditDlg : public kv::win::DialogImpl<CIdleTimeEditDlg> {
public:
    enum : int { IDD = 203, IDC_START = 209, IDC_FINISH = 210 };

    CIdleTimeEditDlg(const SYSTEMTIME& start, const SYSTEMTIME& finish) noexcept : m_start(start), m_finish(finish)
    {
    }

    static const KvDialogTemplate& DialogTemplate() noexcept;

    // IDOK with the edited values in Start() and Finish(), or IDCANCEL.
    INT_PTR Run(HWND owner) noexcept { return DoModal(owner); }
    const SYSTEMTIME& Start() const noexcept { return m_start; }
    const SYSTEMTIME& Finish() const noexcept { return m_finish; }

    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

private:
    void OnInitDialog() noexcept;
    void OnOk() noexcept;

    SYSTEMTIME m_start;
    SYSTEMTIME m_finish;
};

// Minutes of a period bound as the dialog compares them: a date as a plan
// date to the minute, a duration as days, hours and minutes.
int64_t IdleBoundMinutes(const SYSTEMTIME& value, bool asDate) noexcept;

}  // namespace brask
