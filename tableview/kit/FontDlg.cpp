// The font chooser without colours.
#include "kit/FontDlg.h"

#include <kvcom/text.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace tavrin::kit {

namespace {

// Centres the chooser over its owner and hides its colour label (1091) and
// colour list (1139): the colour is chosen elsewhere.
UINT_PTR FontChooserHook(HWND chooser, UINT msg, WPARAM, LPARAM)
{
    if (msg != WM_INITDIALOG)
        return 0;
    HWND owner = GetWindow(chooser, GW_OWNER);
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (owner)
        GetWindowRect(owner, &area);
    RECT me{};
    GetWindowRect(chooser, &me);
    SetWindowPos(chooser, nullptr, area.left + (area.right - area.left - (me.right - me.left)) / 2,
                 area.top + (area.bottom - area.top - (me.bottom - me.top)) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (int id : {1091, 1139})
        if (HWND control = GetDlgItem(chooser, id))
            ShowWindow(control, SW_HIDE);
    return TRUE;
}

}  // namespace

CFontDlg::CFontDlg(const LOGFONTA* start, HWND owner) noexcept
{
    m_chooser.lStructSize = sizeof m_chooser;
    m_chooser.hwndOwner = owner;
    m_chooser.lpLogFont = &m_font;
    m_chooser.Flags = CF_SCREENFONTS | CF_EFFECTS | CF_ENABLEHOOK;
    m_chooser.lpfnHook = &FontChooserHook;
    if (!start)
        return;
    m_chooser.Flags |= CF_INITTOLOGFONTSTRUCT;
    m_font.lfHeight = start->lfHeight;
    m_font.lfWidth = start->lfWidth;
    m_font.lfEscapement = start->lfEscapement;
    m_font.lfOrientation = start->lfOrientation;
    m_font.lfWeight = start->lfWeight;
    m_font.lfItalic = start->lfItalic;
    m_font.lfUnderline = start->lfUnderline;
    m_font.lfStrikeOut = start->lfStrikeOut;
    m_font.lfCharSet = start->lfCharSet;
    m_font.lfOutPrecision = start->lfOutPrecision;
    m_font.lfClipPrecision = start->lfClipPrecision;
    m_font.lfQuality = start->lfQuality;
    m_font.lfPitchAndFamily = start->lfPitchAndFamily;
    const char* face = start->lfFaceName;
    const size_t length = strnlen(face, LF_FACESIZE);
    std::u16string wide;
    try {
        wide = kv::FromAnsi(std::string(face, length));
    } catch (...) {
    }
    const size_t n = std::min<size_t>(wide.size(), LF_FACESIZE - 1);
    std::copy_n(wide.begin(), n, m_font.lfFaceName);
    m_font.lfFaceName[n] = 0;
}

INT_PTR CFontDlg::DoModal(HWND owner) noexcept
{
    if (!m_chooser.hwndOwner)
        m_chooser.hwndOwner = owner;
    return ChooseFontW(&m_chooser) ? IDOK : IDCANCEL;
}

void CFontDlg::GetCurrentFont(LOGFONTA* font) const noexcept
{
    if (!font)
        return;
    *font = LOGFONTA{};
    font->lfHeight = m_font.lfHeight;
    font->lfWidth = m_font.lfWidth;
    font->lfEscapement = m_font.lfEscapement;
    font->lfOrientation = m_font.lfOrientation;
    font->lfWeight = m_font.lfWeight;
    font->lfItalic = m_font.lfItalic;
    font->lfUnderline = m_font.lfUnderline;
    font->lfStrikeOut = m_font.lfStrikeOut;
    font->lfCharSet = m_font.lfCharSet;
    font->lfOutPrecision = m_font.lfOutPrecision;
    font->lfClipPrecision = m_font.lfClipPrecision;
    font->lfQuality = m_font.lfQuality;
    font->lfPitchAndFamily = m_font.lfPitchAndFamily;
    std::string face;
    try {
        face = kv::ToAnsi(std::u16string(m_font.lfFaceName));
    } catch (...) {
    }
    const size_t n = std::min<size_t>(face.size(), LF_FACESIZE - 1);
    std::memcpy(font->lfFaceName, face.data(), n);
}

}  // namespace tavrin::kit
