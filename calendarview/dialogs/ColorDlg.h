// CColorDlg: the calendar view's modal dialog "Цвет" with its six colours
// (text, background, lines, holiday, day off, non-standard working day),
// each chosen with the system colour dialog, and CColorPreview, the sample
// month (March 2004) that shows them as the view would. The caller copies
// the colours back only after IDOK.
#pragma once

#include "kit/ColorDialogBase.h"

#include <kvwin/winobj.h>

namespace orvane {

class CColorPreview : public tavrin::kit::ColorSampleBase<CColorPreview> {
public:
    COLORREF text = 0, background = 0, lines = 0, holiday = 0, dayOff = 0, nonStandard = 0;

    // Paints the sample into a device context of the given client size.
    void Paint(HDC hdc, const RECT& client) noexcept;
};

class CColorDlg : public tavrin::kit::ColorDialogBase<CColorDlg, CColorPreview> {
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

    // The colour a button picks, or null for another control.
    COLORREF* ColorOf(int controlId) noexcept;
    static COLORREF* CustomColors() noexcept;
};

// The sixteen custom colours that the calendar's colour dialogs share in this process.
COLORREF* SharedCustomColors() noexcept;

}  // namespace orvane
