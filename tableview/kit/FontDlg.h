// CFontDlg: the system font chooser without its colour choice, for the font
// of a cell view (a 60-byte ANSI LOGFONT). Screen fonts, effects shown, the
// hook enabled; a starting font initialises the chooser.
#pragma once

#include <kvgdi/wingdi.h>
#include <kvwin/commdlg.h>
#include <kvwin/windows.h>

namespace tavrin::kit {

class CFontDlg {
public:
    // `start`: the starting font, or null; `owner`: the chooser's owner, or
    // null for the window passed to DoModal.
    explicit CFontDlg(const LOGFONTA* start = nullptr, HWND owner = nullptr) noexcept;

    // IDOK or IDCANCEL.
    INT_PTR DoModal(HWND owner = nullptr) noexcept;

    // The chosen font, and its size in tenths of a point.
    void GetCurrentFont(LOGFONTA* font) const noexcept;
    int GetSize() const noexcept { return m_chooser.iPointSize; }

    CHOOSEFONTW m_chooser{};

private:
    LOGFONTW m_font{};
};

}  // namespace tavrin::kit
