// CColorDlg: the network view's dialog "Цвет" (213): the colours of the
// text, the background, the boxes and the normal and critical links, each
// picked with the platform's colour dialog and shown at once on CColorPreview,
// the sample (control 219) that paints a text and the two link samples as
// the diagram would. The caller reads the colours back after IDOK.
#pragma once

#include "kit/ColorDialogBase.h"

#include <kvgdi/wingdi.h>
#include <kvwin/winobj.h>

namespace nodrel {

// The sample: the background, "Образец текста" in the font and text colour,
// and the normal and critical link at a sixth and two sixths of the height.
class CColorPreview : public tavrin::kit::ColorSampleBase<CColorPreview> {
public:
    CColorPreview() noexcept;

    void Paint(HDC dc, const RECT& client) noexcept;
    void Repaint() noexcept;
    // The colour a button of dialogs 213 and 242 picks (controls 220, 221,
    // 222, 224 and 230), or null for another control.
    COLORREF* ColorOfButton(int controlId) noexcept;

    COLORREF boxColor = RGB(255, 255, 255);  // kept, not drawn
    COLORREF background = RGB(255, 255, 255);
    COLORREF text = RGB(0, 0, 0);
    COLORREF link = RGB(0, 0, 0);
    COLORREF criticalLink = RGB(224, 64, 0);
    LOGFONTA font;
};

// The controls dialogs 213 and 242 share.
enum : int {
    IDC_NET_PREVIEW = 219,
    IDC_NET_TEXT_COLOR = 220,
    IDC_NET_BACK_COLOR = 221,
    IDC_NET_CRITICAL_LINK = 222,
    IDC_NET_NORMAL_LINK = 224,
    IDC_NET_BOX_COLOR = 230,
};

class CColorDlg : public tavrin::kit::ColorDialogBase<CColorDlg, CColorPreview> {
public:
    enum : int {
        IDD = 213,
        IDC_PREVIEW = IDC_NET_PREVIEW,
        IDC_TEXT_COLOR = IDC_NET_TEXT_COLOR,
        IDC_BACK_COLOR = IDC_NET_BACK_COLOR,
        IDC_CRITICAL_LINK = IDC_NET_CRITICAL_LINK,
        IDC_NORMAL_LINK = IDC_NET_NORMAL_LINK,
        IDC_BOX_COLOR = IDC_NET_BOX_COLOR,
    };

    static const KvDialogTemplate& DialogTemplate() noexcept;

    // What the shared dialog asks of this one.
    COLORREF* ColorOf(int controlId) noexcept { return m_preview.ColorOfButton(controlId); }
    static COLORREF* CustomColors() noexcept;
    void OnSampleShown() noexcept { m_preview.Repaint(); }
    void OnColorChanged() noexcept { m_preview.Repaint(); }
};

// The platform's colour dialog on `color`, owned by the active window, with
// the sixteen custom colours every colour dialog of the library shares in
// this process; true with the new colour on OK.
bool PickNetColor(COLORREF& color) noexcept;

}  // namespace nodrel
