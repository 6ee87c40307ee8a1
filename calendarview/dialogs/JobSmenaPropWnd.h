// CJobSmenaPropWnd: the modal dialog "График работы смены" that edits one
// interval of a day's shift schedule: its shift number (from a range the
// caller offers), start and finish hours and minutes.
#pragma once

#include <kvwin/winobj.h>

namespace orvane {

class CJobSmenaPropWnd : public kv::win::DialogImpl<CJobSmenaPropWnd> {
public:
    enum : int {
        IDD = 217,
        IDC_SHIFT = 329,
        IDC_START_HOUR = 330,
        IDC_FINISH_HOUR = 332,
        IDC_FINISH_MINUTE = 333,
        IDC_START_MINUTE = 335,
    };

    int shift = 1, lowestShift = 1, highestShift = 1;
    int startHour = 0, startMinute = 0, finishHour = 0, finishMinute = 0;

    static const KvDialogTemplate& DialogTemplate() noexcept;

    // IDOK with the edited values in the fields, or IDCANCEL.
    INT_PTR Run(HWND owner) noexcept { return DoModal(owner); }

    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

private:
    void OnInitDialog() noexcept;
    void OnOk() noexcept;
};

}  // namespace orvane
