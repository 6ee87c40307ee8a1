// The network view's colour dialog and its sample.
#include "NetColorDlg.h"

#include <kvwin/commctrl.h>

#include <cstring>
#include <iterator>

namespace nodrel {

namespace {

// Builds the colour dialog from a template in memory and paints its sample. The colours live in
// the preview: ColorOfButton turns a button's control ID into the address of one of them, and
// Repaint shows the fields as they then stand. Paint fills the background first and then draws the
// text and both links over it.
constexpr DWORD kNetColorButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

const KvDialogItem kNetColorItems[] = {
    {u"STATIC", u"Образец", CColorDlg::IDC_PREVIEW, WS_CHILD | WS_VISIBLE | SS_SUNKEN, 0, 7, 7, 150, 120},
    {u"STATIC", u"Нормальная связь", 0xFFFF, WS_CHILD | WS_VISIBLE, 0, 165, 9, 72, 8},
    {u"BUTTON", u"...", CColorDlg::IDC_NORMAL_LINK, kNetColorButton, 0, 239, 7, 16, 12},
    {u"STATIC", u"Критическая связь", 0xFFFF, WS_CHILD | WS_VISIBLE, 0, 165, 25, 72, 8},
    {u"BUTTON", u"...", CColorDlg::IDC_CRITICAL_LINK, kNetColorButton, 0, 239, 23, 16, 12},
    {u"BUTTON", u"Цвет &текста...", CColorDlg::IDC_TEXT_COLOR, kNetColorButton, 0, 165, 41, 90, 14},
    {u"BUTTON", u"Цвет &фона...", CColorDlg::IDC_BACK_COLOR, kNetColorButton, 0, 165, 59, 90, 14},
    {u"BUTTON", u"Цвет &Объекта...", CColorDlg::IDC_BOX_COLOR, kNetColorButton, 0, 165, 77, 90, 14},
    {u"BUTTON", u"OK", IDOK, kNetColorButton | BS_DEFPUSHBUTTON, 0, 165, 95, 90, 14},
    {u"BUTTON", u"Отмена", IDCANCEL, kNetColorButton, 0, 165, 113, 90, 14},
};

// The size follows from the items: the right column ends at 165 + 90 = 255 and the last button at
// 113 + 14 = 127, and a margin of 7 makes 262 by 134. Another row needs a larger height here.
const KvDialogTemplate kNetColorDialog{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 0, 0, 262,
                                       134, u"Цвет", nullptr, 8, u"MS Shell Dlg", kNetColorItems,
                                       int(std::size(kNetColorItems))};

void DrawLinkSample(HDC dc, int width, int y, COLORREF color) noexcept
{
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    HBRUSH brush = CreateSolidBrush(color);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    MoveToEx(dc, 0, y, nullptr);
    LineTo(dc, width - 1, y);
    // The tip lies on the right edge, the base 15 to its left and 6 up and down. Width 150 and y
    // 20 give (149, 20), (134, 14) and (134, 26).
    const POINT head[3] = {{width - 1, y}, {width - 16, y - 6}, {width - 16, y + 6}};
    Polygon(dc, head, 3);
    // The old objects go back first, because GDI objects must not be deleted while selected into a
    // device context.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
}

}  // namespace

COLORREF* CColorDlg::CustomColors() noexcept
{
    // One table for the process: a colour kept in one dialog is offered by the next.
    static COLORREF custom[16] = {};
    return custom;
}

bool PickNetColor(COLORREF& color) noexcept
{
    return tavrin::kit::PickColorWithCustom(color, CColorDlg::CustomColors());
}

CColorPreview::CColorPreview() noexcept
{
    std::memset(&font, 0, sizeof font);
    font.lfHeight = 12;
    font.lfCharSet = 204;
    // Seven bytes: the six letters and the closing zero.
    std::memcpy(font.lfFaceName, "Tahoma", 7);
}

void CColorPreview::Paint(HDC dc, const RECT& client) noexcept
{
    HBRUSH back = CreateSolidBrush(background);
    FillRect(dc, &client, back);
    DeleteObject(back);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldText = SetTextColor(dc, text);
    // If the font cannot be made, the text is drawn in whatever font the device context has.
    HFONT sampleFont = CreateFontIndirectA(&font);
    HGDIOBJ oldFont = sampleFont ? SelectObject(dc, sampleFont) : nullptr;
    RECT top = client;
    DrawTextW(dc, u"Образец текста", -1, &top, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    const int width = client.right - client.left, height = client.bottom - client.top;
    DrawLinkSample(dc, width, height / 6, link);
    // The multiplication comes before the division, so a height of 100 puts the links at 16 and
    // 33, not 32.
    DrawLinkSample(dc, width, 2 * height / 6, criticalLink);
    if (sampleFont) {
        SelectObject(dc, oldFont);
        DeleteObject(sampleFont);
    }
    SetTextColor(dc, oldText);
    SetBkMode(dc, oldMode);
}

void CColorPreview::Repaint() noexcept
{
    // Without a window the new colours are just kept. With one, UpdateWindow paints at once
    // instead of waiting for the message queue.
    if (m_hWnd) {
        InvalidateRect(m_hWnd, nullptr, TRUE);
        UpdateWindow(m_hWnd);
    }
}

// The pointer leads into this object, so it must not outlive the preview.
COLORREF* CColorPreview::ColorOfButton(int controlId) noexcept
{
    switch (controlId) {
    case IDC_NET_NORMAL_LINK: return &link;
    case IDC_NET_CRITICAL_LINK: return &criticalLink;
    case IDC_NET_TEXT_COLOR: return &text;
    case IDC_NET_BACK_COLOR: return &background;
    case IDC_NET_BOX_COLOR: return &boxColor;
    default: return nullptr;
    }
}

const KvDialogTemplate& CColorDlg::DialogTemplate() noexcept { return kNetColorDialog; }

}  // namespace nodrel
