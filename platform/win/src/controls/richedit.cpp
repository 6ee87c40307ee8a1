// Rich edit boxes: the edit box with text ranges, character-range selections
// and the paragraph alignment.
#include "common.h"

#include <kvwin/richedit.h>

#include <algorithm>
#include <cstring>

namespace kvw {

// Answers the rich-edit messages for text ranges, selections and alignment, and hands the others
// to EditProc. It keeps no state of its own: selections are translated to EM_GETSEL and EM_SETSEL,
// and the alignment lives in the window's style bits. A change to how EditProc stores or orders
// the selection therefore shows here too.
LRESULT RichEditProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case EM_GETTEXTRANGE: {
        auto* range = reinterpret_cast<TEXTRANGEW*>(lParam);
        if (!range || !range->lpstrText)
            return 0;
        const LONG size = LONG(h->text.size());
        LONG from = std::clamp<LONG>(range->chrg.cpMin, 0, size);
        // A negative cpMax means the end of the text. With from as the lower bound the count can't
        // go negative: on 10 characters, 4 to 2 becomes 4 to 4 and only the terminator is written.
        LONG to = range->chrg.cpMax < 0 ? size : std::clamp<LONG>(range->chrg.cpMax, from, size);
        std::memcpy(range->lpstrText, h->text.data() + from, size_t(to - from) * sizeof(char16_t));
        range->lpstrText[to - from] = u'\0';
        return to - from;
    }
    case EM_EXGETSEL: {
        auto* range = reinterpret_cast<CHARRANGE*>(lParam);
        DWORD a = 0, b = 0;
        EditProc(h, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
        if (range)
            *range = CHARRANGE{LONG(a), LONG(b)};
        return 0;
    }
    case EM_EXSETSEL: {
        const auto* range = reinterpret_cast<const CHARRANGE*>(lParam);
        if (range)
            EditProc(h, EM_SETSEL, WPARAM(range->cpMin), LPARAM(range->cpMax));
        // EditProc may clamp or swap the ends, so the result is read back, not taken from the
        // request.
        DWORD a = 0, b = 0;
        EditProc(h, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
        return LRESULT(b);
    }
    case EM_SETPARAFORMAT: {
        const auto* format = reinterpret_cast<const PARAFORMAT*>(lParam);
        if (!format || !(format->dwMask & PFM_ALIGNMENT))
            return FALSE;
        // Both bits go first; left alignment is the absence of both.
        DWORD style = h->style & ~DWORD(ES_CENTER | ES_RIGHT);
        if (format->wAlignment == PFA_CENTER)
            style |= ES_CENTER;
        else if (format->wAlignment == PFA_RIGHT)
            style |= ES_RIGHT;
        h->style = style;
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    case EM_GETPARAFORMAT: {
        auto* format = reinterpret_cast<PARAFORMAT*>(lParam);
        if (format) {
            format->dwMask = PFM_ALIGNMENT;
            format->wAlignment = (h->style & ES_CENTER) ? PFA_CENTER : (h->style & ES_RIGHT) ? PFA_RIGHT : PFA_LEFT;
        }
        return PFM_ALIGNMENT;
    }
    default:
        return EditProc(h, msg, wParam, lParam);
    }
}

}  // namespace kvw
