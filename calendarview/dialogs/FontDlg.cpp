// The calendar view's font dialog.
#include "FontDlg.h"

#include "common/ui/AnsiText.h"

#include <kvwin/commdlg.h>

#include <cstring>
#include <string>

namespace orvane {

namespace {

// Runs the system font dialog on a copy of the view's font and writes the result back only after
// OK. Sizes are points in m_font, pixels in the wide font passed to the dialog, and tenths of a
// point in what it returns, so Run converts on the way in and out. FontHook adjusts the dialog's
// window before it is shown.
constexpr DWORD kTrueTypeOnly = 0x00040000;  // CF_TTONLY
constexpr int kColourLabel = 1091;
constexpr int kColourList = 1139;

UINT_PTR FontHook(HWND dialog, UINT msg, WPARAM, LPARAM) noexcept
{
    // Returning 0 leaves the message to the dialog's own handling as well.
    if (msg != WM_INITDIALOG)
        return 0;
    for (int id : {kColourLabel, kColourList})
        ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
    RECT me{};
    GetWindowRect(dialog, &me);
    const int w = me.right - me.left, h = me.bottom - me.top;
    SetWindowPos(dialog, nullptr, (GetSystemMetrics(SM_CXSCREEN) - w) / 2, (GetSystemMetrics(SM_CYSCREEN) - h) / 2, 0,
                 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
}

}  // namespace

INT_PTR CFontDlg::Run(HWND owner) noexcept
{
    LOGFONTW wide{};
    try {
        const std::u16string face = common::FromAnsi(m_font.lfFaceName);
        // copy adds no terminator; the zeroed structure and the limit of LF_FACESIZE - 1 keep the
        // last character null.
        face.copy(wide.lfFaceName, LF_FACESIZE - 1);
        // A negative height means character height without internal leading. At 96 pixels per
        // inch, 12 points give -16.
        wide.lfHeight = -MulDiv(m_font.lfHeight, 96, 72);
        wide.lfWeight = m_font.lfWeight;
        wide.lfItalic = m_font.lfItalic;
        wide.lfCharSet = m_font.lfCharSet;
    } catch (...) {
        return IDCANCEL;
    }
    CHOOSEFONTW chooser{};
    chooser.lStructSize = sizeof chooser;
    chooser.hwndOwner = owner;
    chooser.lpLogFont = &wide;
    chooser.iPointSize = m_font.lfHeight * 10;
    chooser.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_LIMITSIZE | kTrueTypeOnly | CF_ENABLEHOOK;
    chooser.lpfnHook = &FontHook;
    chooser.nSizeMin = kMinPoints;
    chooser.nSizeMax = kMaxPoints;
    if (!ChooseFontW(&chooser))
        return IDCANCEL;
    try {
        // Converted before m_font is touched, so a failure here leaves the old font whole.
        const std::string face = common::ToAnsi(wide.lfFaceName);
        std::memset(m_font.lfFaceName, 0, sizeof m_font.lfFaceName);
        face.copy(m_font.lfFaceName, sizeof m_font.lfFaceName - 1);
    } catch (...) {
        return IDCANCEL;
    }
    // The view keeps the size in points, held to the dialog's limits.
    int points = chooser.iPointSize / 10;
    // The division drops fractions: 105 tenths become 10 points.
    points = points < kMinPoints ? kMinPoints : points > kMaxPoints ? kMaxPoints : points;
    m_font.lfHeight = points;
    m_font.lfWeight = wide.lfWeight;
    m_font.lfItalic = wide.lfItalic;
    return IDOK;
}

}  // namespace orvane
