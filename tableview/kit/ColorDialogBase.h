// ColorDialogBase: the modal colour dialog the views share: a sample window
// subclassed over the dialog's preview control, a colour button that opens
// the platform's colour dialog on one of the sample's colours, OK and Cancel.
// ColorSampleBase: the sample's painting on WM_PAINT. Each view keeps its
// template, its sample's drawing and its button-to-colour table.
#pragma once

#include <kvwin/commdlg.h>
#include <kvwin/winobj.h>

namespace tavrin::kit {

// The platform's colour dialog on `color`, owned by the active window and
// offering the custom colours of `customColors` (sixteen); true with the new
// colour on OK, `color` unchanged otherwise.
inline bool PickColorWithCustom(COLORREF& color, COLORREF* customColors) noexcept
{
    CHOOSECOLORW chooser{};
    chooser.lStructSize = sizeof chooser;
    chooser.hwndOwner = GetActiveWindow();
    chooser.rgbResult = color;
    chooser.lpCustColors = customColors;
    chooser.Flags = CC_RGBINIT;
    if (!ChooseColorW(&chooser))
        return false;
    color = chooser.rgbResult;
    return true;
}

// A sample window that paints itself with TSample::Paint(HDC, const RECT&)
// over its client rectangle.
template <class TSample>
class ColorSampleBase : public kv::win::WindowImpl<TSample> {
public:
    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM, LPARAM, LRESULT& result) noexcept
    {
        if (msg != WM_PAINT)
            return false;
        PAINTSTRUCT ps{};
        HDC dc = BeginPaint(hWnd, &ps);
        RECT client{};
        GetClientRect(hWnd, &client);
        static_cast<TSample*>(this)->Paint(dc, client);
        EndPaint(hWnd, &ps);
        result = 0;
        return true;
    }
};

// TDialog gives `IDC_PREVIEW`, `DialogTemplate()`, `COLORREF* ColorOf(int
// controlId)` (null for a control that is no colour button) and
// `COLORREF* CustomColors()`; it may hide OnSampleShown() (after the sample
// is subclassed) and OnColorChanged() (after a colour was picked).
template <class TDialog, class TSample>
class ColorDialogBase : public kv::win::DialogImpl<TDialog> {
public:
    // IDOK with the chosen colours in Colors(), or IDCANCEL.
    INT_PTR Run(HWND owner) noexcept { return this->DoModal(owner); }
    TSample& Colors() noexcept { return m_preview; }

    bool ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT& result) noexcept
    {
        TDialog& self = *static_cast<TDialog*>(this);
        switch (msg) {
        case WM_INITDIALOG:
            this->CenterWindow();
            m_preview.SubclassWindow(this->GetDlgItem(TDialog::IDC_PREVIEW));
            self.OnSampleShown();
            result = TRUE;
            return true;
        case WM_DESTROY:
            m_preview.UnsubclassWindow();
            return false;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                this->EndDialog(LOWORD(wParam));
            } else if (COLORREF* target = self.ColorOf(LOWORD(wParam))) {
                if (PickColorWithCustom(*target, self.CustomColors()))
                    self.OnColorChanged();
            } else {
                return false;
            }
            result = 0;
            return true;
        default: return false;
        }
    }

protected:
    void OnSampleShown() noexcept {}
    void OnColorChanged() noexcept
    {
        if (m_preview.m_hWnd)
            InvalidateRect(m_preview.m_hWnd, nullptr, TRUE);
    }

    TSample m_preview;
};

}  // namespace tavrin::kit
