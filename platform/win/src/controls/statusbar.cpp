// The status bar ("msctls_statusbar32", one simple pane) and the painting of
// the progress bar.
#include "common.h"

#include <algorithm>

namespace kvw {

namespace {

// The bar keeps this one height whatever size it is given: PlaceAlongParent sets it again on each
// WM_SIZE.
constexpr int kStatusHeight = KV_NULL_CHAR_HEIGHT + 6;
constexpr int kGripWidth = 16;
constexpr int kPaneTop = 2;
constexpr int kTextInset = 2;

struct StatusState : Control {
    std::u16string text;
    // True while PlaceAlongParent is inside SetWindowPos. That call can send WM_SIZE back to this
    // window, and the flag makes the nested call return at once instead of recursing.
    bool placing = false;
};

RECT ClientRect(HWND h)
{
    RECT r{};
    GetClientRect(h, &r);
    return r;
}

// The pane starts at the left edge and stops short of the size grip: a client width of 200 gives a
// right edge of 184 with SBARS_SIZEGRIP. A width of 10 gives 0, not -6.
RECT PaneRect(HWND h)
{
    RECT c = ClientRect(h);
    LONG right = (GetWindowLongPtrW(h, GWL_STYLE) & SBARS_SIZEGRIP) ? c.right - kGripWidth : c.right;
    return RECT{0, kPaneTop, std::max(LONG(0), right), c.bottom};
}

// Along the parent's bottom edge, as wide as the parent's client area.
void PlaceAlongParent(HWND h, StatusState& st)
{
    HWND parent = GetParent(h);
    if (!parent || st.placing)
        return;
    RECT pc = ClientRect(parent);
    st.placing = true;
    SetWindowPos(h, nullptr, 0, pc.bottom - kStatusHeight, pc.right, kStatusHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    st.placing = false;
}

void PaintStatus(HWND h, StatusState& st)
{
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(h, &ps);
    if (dc) {
        FillColour(dc, ClientRect(h), GetSysColor(COLOR_BTNFACE));
        RECT pane = PaneRect(h);
        SunkenFrame(dc, pane);
        const KvPaintDriver* d = PaintDriver();
        RECT textArea{pane.left + kTextInset, pane.top, pane.right, pane.bottom};
        if (d && d->drawText && !st.text.empty())
            d->drawText(dc, st.text.data(), int(st.text.size()), &textArea, GetSysColor(COLOR_BTNTEXT));
    }
    EndPaint(h, &ps);
}

// Just the low byte names the part, so a drawing style in the next byte is ignored: 0x0100 still
// means part 0. Other parts return FALSE and leave the text as it was.
LRESULT SetText(HWND h, StatusState& st, WPARAM wParam, std::u16string text)
{
    // One pane: part 0, or the simple part (255).
    UINT part = LOBYTE(LOWORD(wParam));
    if (part != 0 && part != 255)
        return FALSE;
    st.text = std::move(text);
    InvalidateRect(h, nullptr, TRUE);
    return TRUE;
}

}  // namespace

LRESULT StatusBarProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* st = EnsureCtl<StatusState>(h);
    if (!st)
        return 0;
    switch (msg) {
    case WM_CREATE:
        PlaceAlongParent(h, *st);
        return 0;
    case WM_SIZE:
        PlaceAlongParent(h, *st);
        return 0;
    case SB_SETTEXTW:
        return SetText(h, *st, wParam, lParam ? std::u16string(reinterpret_cast<LPCWSTR>(lParam)) : std::u16string());
    case SB_SETTEXTA:
        return SetText(h, *st, wParam, lParam ? FromAnsi(reinterpret_cast<const char*>(lParam)) : std::u16string());
    // Lengths leave out the closing null. The ANSI query converts first, since the byte count can
    // differ from the UTF-16 count.
    case SB_GETTEXTLENGTHW:
        return LOWORD(wParam) == 0 ? LRESULT(st->text.size()) : 0;
    case SB_GETTEXTLENGTHA:
        return LOWORD(wParam) == 0 ? LRESULT(ToAnsi(st->text).size()) : 0;
    case SB_GETTEXTW: {
        if (LOWORD(wParam) != 0)
            return 0;
        // The message carries no buffer size, so the caller must have room for the text and its
        // null. A null lParam just gets the length.
        if (auto* out = reinterpret_cast<LPWSTR>(lParam)) {
            std::copy(st->text.begin(), st->text.end(), out);
            out[st->text.size()] = 0;
        }
        return LRESULT(st->text.size());
    }
    case SB_GETTEXTA: {
        if (LOWORD(wParam) != 0)
            return 0;
        std::string ansi = ToAnsi(st->text);
        if (auto* out = reinterpret_cast<char*>(lParam)) {
            std::copy(ansi.begin(), ansi.end(), out);
            out[ansi.size()] = 0;
        }
        return LRESULT(ansi.size());
    }
    case SB_GETRECT:
        if (LOWORD(wParam) != 0 || !lParam)
            return FALSE;
        *reinterpret_cast<RECT*>(lParam) = PaneRect(h);
        return TRUE;
    // PaintStatus fills the whole client area itself, so a separate erase would only add flicker.
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        PaintStatus(h, *st);
        return 0;
    }
    return DefWindowProcW(h, msg, wParam, lParam);
}

void PaintProgress(HWND h, int lo, int hi, int pos)
{
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(h, &ps);
    if (dc) {
        RECT c = ClientRect(h);
        FillColour(dc, c, GetSysColor(COLOR_BTNFACE));
        SunkenFrame(dc, c);
        // An empty range shows an empty bar.
        long long span = (long long)hi - lo, done = std::clamp<long long>((long long)pos - lo, 0, std::max(0LL, span));
        // The subtractions are done in 64 bits, so a range from INT_MIN to INT_MAX does not
        // overflow. A reversed range has a negative span and also draws no fill.
        if (span > 0) {
            RECT inner{c.left + 1, c.top + 1, c.right - 1, c.bottom - 1};
            // Multiplying before dividing keeps the precision: an inner width of 198 at 25 of 100
            // gives 49 pixels.
            LONG width = LONG((inner.right - inner.left) * done / span);
            FillColour(dc, RECT{inner.left, inner.top, inner.left + width, inner.bottom}, GetSysColor(COLOR_HIGHLIGHT));
        }
    }
    EndPaint(h, &ps);
}

}  // namespace kvw
