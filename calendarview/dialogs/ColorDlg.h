// CColorDlg: the calendar view's modal dialog "Цвет" with its six colours
// (text, background, lines, holiday, day off, non-standard working day),
// each chosen with the system colour dialog, and CColorPreview, the sample
// month (March 2004) that shows them as the view would. The caller copies
// the colours back only after IDOK.
#pragma once

#include <kvwin/winobj.h>

namespace orvane {

class CColorPreview : public kv::win::WindowImpl<CColorPreview> {
public:
    COLORREF text = 0, background = 0, lines = 0, holiday = 0, dayOff = 0, nonStandard = 0;

    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;
    // Paints the sample into a device context of the given client size.
    void Paint(HDC hdc, const RECT& client) noexcept;
};

class CColorDlg : public kv::win::DialogImpl<CColorDlg> {
public:
    enum : int {
        IDD = 213,
        IDC_PREVIEW = 219,
        IDC_TEXT = 220,
        IDC_BACKGROUND = 221,
        IDC_LINES = 230,
        IDC_DAYOFF = 231,
        IDC_HOLIDAY = 232,
        IDC_NONSTANDARD = 233,
    };

    static const KvDialogTemplate& DialogTemplate() noexcept;

    // IDOK with the chosen colours in Colors(), or IDCANCEL.
    INT_PTR Run(HWND owner) noexcept { return DoModal(owner); }
    CColorPreview& Colors() noexcept { return m_preview; }

    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

private:
    // The system colour dialog for one colour: changed only on its OK.
    void Choose(COLORREF& colour) noexcept;

    CColorPreview m_preview;
};

// The sixteen custom colours that the calendar's colour dialogs share in this process.
COLORREF* SharedCustomColors() noexcept;

}  // namespace orvane
