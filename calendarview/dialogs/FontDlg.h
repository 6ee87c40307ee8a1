// CFontDlg: the system font dialog as the calendar view's font command opens
// it: from the view's font, TrueType fonts only, 8 to 20 points, its colour
// choice (controls 1091 and 1139) hidden and the dialog centred.
#pragma once

#include <kvgdi/wingdi.h>
#include <kvwin/windows.h>

namespace orvane {

class CFontDlg {
public:
    static constexpr int kMinPoints = 8;
    static constexpr int kMaxPoints = 20;

    // The view's font: lfHeight holds the size in points.
    explicit CFontDlg(const LOGFONTA& font) noexcept : m_font(font) {}

    // IDOK with the chosen face and size in Font(), or IDCANCEL.
    INT_PTR Run(HWND owner) noexcept;
    const LOGFONTA& Font() const noexcept { return m_font; }

private:
    LOGFONTA m_font;
};

}  // namespace orvane
