// The text and background colour dialog.
#include "designer/ColorDlg.h"

#include "designer/DesignerResources.h"

#include <kvwin/commdlg.h>

namespace tavrin::designer {

// Lets the user pick a text and a background colour and shows both on one sample control. The two
// colour buttons hand the matching member to PickColor by reference, and a confirmed choice
// replaces that colour's brush and repaints the sample. The sample takes its colours from the
// members when it asks for them through WM_CTLCOLORSTATIC. The custom colours sit in one static
// table, so they carry over from one chooser to the next.
COLORREF* SharedCustomColors() noexcept
{
    // Process-wide: one table for every colour chooser the library opens.
    static COLORREF colors[16] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                                  0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
    return colors;
}

namespace {

// Returning 0 leaves each message to the chooser's own procedure.
UINT_PTR ColorChooserHook(HWND, UINT, WPARAM, LPARAM) { return 0; }

}  // namespace

CColorDlg::~CColorDlg()
{
    if (m_textBrush)
        DeleteObject(m_textBrush);
    if (m_backBrush)
        DeleteObject(m_backBrush);
}

// The dereference relies on DesignerDialog having a case for 232 (IDD_COLOR); it returns null for
// an ID it doesn't list.
const KvDialogTemplate& CColorDlg::DialogTemplate() noexcept { return *DesignerDialog(IDD); }

INT_PTR CColorDlg::DoModal(HWND owner) noexcept
{
    return DialogBoxParamW(Instance(), MAKEINTRESOURCEW(IDD), owner, &StartProc,
                           reinterpret_cast<LPARAM>(static_cast<DialogImpl<CColorDlg>*>(this)));
}

bool CColorDlg::PickColor(COLORREF& color) noexcept
{
    CHOOSECOLORW chooser{};
    chooser.lStructSize = sizeof chooser;
    chooser.hwndOwner = GetActiveWindow();
    chooser.rgbResult = color;
    chooser.lpCustColors = SharedCustomColors();
    // CC_RGBINIT makes the chooser start on rgbResult, the colour passed in; without it the start
    // colour is black.
    chooser.Flags = CC_RGBINIT | CC_ENABLEHOOK;
    chooser.lpfnHook = &ColorChooserHook;
    if (!ChooseColorW(&chooser))
        return false;
    color = chooser.rgbResult;
    return true;
}

void CColorDlg::RepaintSample() noexcept
{
    HWND sample = GetDlgItem(IDC_SAMPLE);
    UpdateWindow(sample);
    InvalidateRect(sample, nullptr, TRUE);
}

bool CColorDlg::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept
{
    switch (msg) {
    case WM_INITDIALOG:
        CenterWindow(GetParent(m_hWnd));
        m_textBrush = CreateSolidBrush(m_textColor);
        m_backBrush = CreateSolidBrush(m_backColor);
        result = TRUE;
        return true;
    case WM_CTLCOLORSTATIC:
        if (reinterpret_cast<HWND>(lParam) != GetDlgItem(IDC_SAMPLE))
            return false;
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        SetTextColor(reinterpret_cast<HDC>(wParam), m_textColor);
        // The system only fills with the returned brush, so the dialog keeps owning it and must
        // keep it alive while the sample can repaint.
        result = reinterpret_cast<LRESULT>(m_backBrush);
        return true;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_TEXT_COLOR:
        case IDC_BACK_COLOR: {
            const bool text = LOWORD(wParam) == IDC_TEXT_COLOR;
            COLORREF& color = text ? m_textColor : m_backColor;
            HBRUSH& brush = text ? m_textBrush : m_backBrush;
            if (PickColor(color)) {
                if (brush)
                    DeleteObject(brush);
                brush = CreateSolidBrush(color);
                RepaintSample();
            }
            result = 0;
            return true;
        }
        case IDOK:
        case IDCANCEL:
            // The button ID becomes DoModal's result. Neither button restores the colours, so
            // callers must test for IDOK.
            EndDialog(LOWORD(wParam));
            result = 0;
            return true;
        default:
            return false;
        }
    default:
        return false;
    }
}

}  // namespace tavrin::designer
