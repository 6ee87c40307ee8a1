// What the pages of the template editor share: the page procedure that binds
// a page object to its window, the arrow pictures of the definition page, the
// font record as a LOGFONT and the font chooser of the templates.
#pragma once

#include "model/ReportTemplate.h"

#include <kvgdi/gdi.h>
#include <kvwin/commdlg.h>
#include <kvwin/prsht.h>
#include <kvwin/windows.h>

#include <string>

namespace reports {

// A page object T (with ProcessWindowMessage and m_hWnd) behind a property
// sheet page: PROPSHEETPAGEW::lParam holds the object.
template <class T>
INT_PTR EditorPageProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept
{
    T* self = reinterpret_cast<T*>(GetWindowLongPtrW(hWnd, DWLP_USER));
    if (msg == WM_INITDIALOG) {
        const auto* page = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
        self = page ? reinterpret_cast<T*>(page->lParam) : nullptr;
        if (!self)
            return FALSE;
        SetWindowLongPtrW(hWnd, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
        self->m_hWnd = hWnd;
    }
    if (!self)
        return FALSE;
    if (msg == WM_NCDESTROY) {
        self->m_hWnd = nullptr;
        return FALSE;
    }
    LRESULT result = 0;
    if (!self->ProcessWindowMessage(hWnd, msg, wParam, lParam, result))
        return FALSE;
    if (msg == WM_INITDIALOG)
        return INT_PTR(result);
    SetWindowLongPtrW(hWnd, DWLP_MSGRESULT, result);
    return TRUE;
}

// The resource table of the editor's arrow pictures, registered on first use.
HINSTANCE EditorResources() noexcept;

// Bitmap resources of the arrow buttons: normal, pushed, disabled.
inline constexpr int kArrowRightBitmaps[3] = {294, 303, 304};
inline constexpr int kArrowLeftBitmaps[3] = {293, 300, 299};
inline constexpr int kArrowDownBitmaps[3] = {296, 297, 298};
inline constexpr int kArrowUpBitmaps[3] = {295, 301, 302};

LOGFONTW ToLogFont(const SFontRecord& font);
SFontRecord FromLogFont(const LOGFONTW& font);

// The common font dialog on `font`: screen TrueType fonts with effects,
// sizes from 8 to 20 points, black at first. OK replaces the font (the
// colour is not kept); Cancel leaves it.
void ChooseTemplateFont(SFontRecord& font, HWND owner) noexcept;

// A window's whole text.
std::u16string EditorText(HWND hWnd);

}  // namespace reports
