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
    // Zero leaves every other message to the chooser's own handling.
    if (msg != WM_INITDIALOG)
        return 0;
    HWND owner = GetWindow(chooser, GW_OWNER);
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (owner)
        GetWindowRect(owner, &area);
    RECT me{};
    GetWindowRect(chooser, &me);
    // The margin on each side is half the difference in size: an owner spanning 100 to 900 and a
    // chooser 400 wide give left = 100 + (800 - 400) / 2 = 300. SWP_NOSIZE makes the two zero
    // sizes ignored.
    SetWindowPos(chooser, nullptr, area.left + (area.right - area.left - (me.right - me.left)) / 2,
                 area.top + (area.bottom - area.top - (me.bottom - me.top)) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (int id : {1091, 1139})
        if (HWND control = GetDlgItem(chooser, id))
            ShowWindow(control, SW_HIDE);
    return TRUE;
}

// Every field of a font but its face name, between the narrow and the wide
// form.
template <class To, class From>
void CopyFontMetrics(To& to, const From& from) noexcept
{
    to.lfHeight = from.lfHeight;
    to.lfWidth = from.lfWidth;
    to.lfEscapement = from.lfEscapement;
    to.lfOrientation = from.lfOrientation;
    to.lfWeight = from.lfWeight;
    to.lfItalic = from.lfItalic;
    to.lfUnderline = from.lfUnderline;
    to.lfStrikeOut = from.lfStrikeOut;
    to.lfCharSet = from.lfCharSet;
    to.lfOutPrecision = from.lfOutPrecision;
    to.lfClipPrecision = from.lfClipPrecision;
    to.lfQuality = from.lfQuality;
    to.lfPitchAndFamily = from.lfPitchAndFamily;
}

}  // namespace

CFontDlg::CFontDlg(const LOGFONTA* start, HWND owner) noexcept
{
    m_chooser.lStructSize = sizeof m_chooser;
    m_chooser.hwndOwner = owner;
    // The chooser reads its starting font from m_font and writes the choice back there, so this
    // pointer fits only while the object stays where it was built.
    m_chooser.lpLogFont = &m_font;
    // CF_EFFECTS brings strikeout and underline, but the colour list too, which the hook hides;
    // without CF_ENABLEHOOK the hook is never called.
    m_chooser.Flags = CF_SCREENFONTS | CF_EFFECTS | CF_ENABLEHOOK;
    m_chooser.lpfnHook = &FontChooserHook;
    if (!start)
        return;
    // Without this flag the chooser would ignore what m_font holds when it opens.
    m_chooser.Flags |= CF_INITTOLOGFONTSTRUCT;
    CopyFontMetrics(m_font, *start);
    const char* face = start->lfFaceName;
    // Bounded, since a face name may fill the whole array without a terminator.
    const size_t length = strnlen(face, LF_FACESIZE);
    std::u16string wide;
    // The constructor is noexcept, so a failed conversion leaves the face name empty and keeps the
    // metrics.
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
    // An owner given to the constructor wins; one passed here stays for later calls.
    if (!m_chooser.hwndOwner)
        m_chooser.hwndOwner = owner;
    return ChooseFontW(&m_chooser) ? IDOK : IDCANCEL;
}

void CFontDlg::GetCurrentFont(LOGFONTA* font) const noexcept
{
    if (!font)
        return;
    *font = LOGFONTA{};
    CopyFontMetrics(*font, m_font);
    std::string face;
    try {
        face = kv::ToAnsi(std::u16string(m_font.lfFaceName));
    } catch (...) {
    }
    // The structure was zeroed above, so copying one byte less than the array leaves the name
    // terminated.
    const size_t n = std::min<size_t>(face.size(), LF_FACESIZE - 1);
    std::memcpy(font->lfFaceName, face.data(), n);
}

}  // namespace tavrin::kit
