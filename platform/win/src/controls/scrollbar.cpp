// The scroll-bar control ("SCROLLBAR") and the scroll bars of windows: their
// picture (arrow buttons at both ends, the track, the thumb when the range is
// longer than a page), and the control's
// mouse: an arrow scrolls a line, the track a page, and the thumb is dragged
// (SB_THUMBTRACK with the tracking position that SIF_TRACKPOS reads, then
// SB_THUMBPOSITION); each action ends with SB_ENDSCROLL.
#include "common.h"

#include <algorithm>

namespace kvw {

namespace {

// The parts of a bar along its length, in pixels from its start.
struct BarParts {
    POINT at;  // the bar's top-left corner in the device context
    bool vertical;
    int length;      // of the whole bar
    int thickness;
    int button;      // each arrow button's length
    int trackStart;  // the track lies between the buttons
    int trackEnd;
    int thumbStart;  // no thumb when thumbLength is 0
    int thumbLength;
    int lastPos;     // the largest position the thumb can take
};

// The parts of a bar over rc with the range and position of s.
BarParts PartsOf(const ScrollState& s, bool vertical, const RECT& rc)
{
    BarParts p{};
    p.at = POINT{rc.left, rc.top};
    p.vertical = vertical;
    p.length = p.vertical ? rc.bottom - rc.top : rc.right - rc.left;
    p.thickness = p.vertical ? rc.right - rc.left : rc.bottom - rc.top;
    p.button = std::max(0, std::min(p.thickness, p.length / 2));
    p.trackStart = p.button;
    p.trackEnd = p.length - p.button;
    p.lastPos = s.max - std::max(s.page - 1, 0);
    const int range = s.max - s.min + 1;
    const int track = p.trackEnd - p.trackStart;
    if (range <= 1 || (s.page > 0 && s.page >= range) || p.lastPos <= s.min || track < 8)
        return p;
    p.thumbLength = s.page > 0 ? std::max(8, int(int64_t(track) * s.page / range)) : std::min(p.thickness, track);
    p.thumbLength = std::min(p.thumbLength, track);
    const int pos = s.dragging ? s.track : s.pos;
    p.thumbStart = p.trackStart + int(int64_t(track - p.thumbLength) * (std::clamp(pos, s.min, p.lastPos) - s.min) /
                                      (p.lastPos - s.min));
    return p;
}

// A scroll-bar control's bar fills its client area and keeps its range in vs.
BarParts PartsOf(HWND h) { return PartsOf(h->vs, (h->style & SBS_VERT) != 0, ClientRectOf(h)); }

RECT Along(const BarParts& p, int from, int to)
{
    RECT r = p.vertical ? RECT{0, from, p.thickness, to} : RECT{from, 0, to, p.thickness};
    OffsetRect(&r, p.at.x, p.at.y);
    return r;
}

void RaisedBox(HDC dc, const RECT& r)
{
    FillColour(dc, r, GetSysColor(COLOR_BTNFACE));
    FillColour(dc, RECT{r.left, r.top, r.right, r.top + 1}, GetSysColor(COLOR_BTNHIGHLIGHT));
    FillColour(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, GetSysColor(COLOR_BTNHIGHLIGHT));
    FillColour(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, GetSysColor(COLOR_BTNSHADOW));
    FillColour(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, GetSysColor(COLOR_BTNSHADOW));
}

// A filled triangle in the button, pointing to the bar's start or end.
void Arrow(HDC dc, const BarParts& p, const RECT& button, bool towardsEnd)
{
    const int size = std::max(2, p.thickness / 4);
    const int cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2;
    const COLORREF ink = GetSysColor(COLOR_BTNTEXT);
    for (int i = 0; i < size; ++i) {
        const int at = towardsEnd ? i - size / 2 : size / 2 - i;  // tip last
        const int half = size - 1 - i;
        if (p.vertical)
            FillColour(dc, RECT{cx - half, cy + at, cx + half + 1, cy + at + 1}, ink);
        else
            FillColour(dc, RECT{cx + at, cy - half, cx + at + 1, cy + half + 1}, ink);
    }
}

void DrawBar(HDC dc, const BarParts& p)
{
    FillColour(dc, Along(p, p.trackStart, p.trackEnd), GetSysColor(COLOR_SCROLLBAR));
    const RECT first = Along(p, 0, p.button), last = Along(p, p.trackEnd, p.length);
    RaisedBox(dc, first);
    RaisedBox(dc, last);
    Arrow(dc, p, first, false);
    Arrow(dc, p, last, true);
    if (p.thumbLength > 0)
        RaisedBox(dc, Along(p, p.thumbStart, p.thumbStart + p.thumbLength));
}

void SendScroll(HWND h, UINT code, int pos = 0)
{
    if (!Alive(h->parent))
        return;
    SendMessageW(h->parent, (h->style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos), (LPARAM)h);
}

}  // namespace

void PaintScrollBar(HWND h)
{
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(h, &ps);
    if (dc)
        DrawBar(dc, PartsOf(h));
    EndPaint(h, &ps);
}

void PaintWindowScrollBars(HWND h)
{
    const bool vertical = (h->style & WS_VSCROLL) != 0, horizontal = (h->style & WS_HSCROLL) != 0;
    if (!vertical && !horizontal)
        return;
    HDC dc = GetWindowDC(h);
    if (!dc)
        return;
    // The bars lie along the client area's right and bottom edges, inside
    // the border and the client edge; the square where both meet is face.
    const RECT window = WindowRectScreen(h);
    const POINT origin = ClientOrigin(h);
    RECT client = ClientRectOf(h);
    OffsetRect(&client, origin.x - window.left, origin.y - window.top);
    const int size = GetSystemMetrics(SM_CXVSCROLL);
    if (vertical)
        DrawBar(dc, PartsOf(h->vs, true, RECT{client.right, client.top, client.right + size, client.bottom}));
    if (horizontal)
        DrawBar(dc, PartsOf(h->hs, false, RECT{client.left, client.bottom, client.right, client.bottom + size}));
    if (vertical && horizontal)
        FillColour(dc, RECT{client.right, client.bottom, client.right + size, client.bottom + size},
                   GetSysColor(COLOR_BTNFACE));
    ReleaseDC(h, dc);
}

LRESULT ScrollBarMouse(HWND h, UINT msg, LPARAM lParam)
{
    ScrollState& s = h->vs;
    const BarParts p = PartsOf(h);
    const int at = p.vertical ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam);
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (at < p.trackStart) {
            SendScroll(h, SB_LINEUP);
        } else if (at >= p.trackEnd) {
            SendScroll(h, SB_LINEDOWN);
        } else if (p.thumbLength > 0 && at >= p.thumbStart && at < p.thumbStart + p.thumbLength) {
            s.dragging = true;
            s.track = s.pos;
            s.grab = at - p.thumbStart;
            SetCapture(h);
            return 0;
        } else if (p.thumbLength > 0) {
            SendScroll(h, at < p.thumbStart ? SB_PAGEUP : SB_PAGEDOWN);
        } else {
            return 0;
        }
        SendScroll(h, SB_ENDSCROLL);
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_MOUSEMOVE: {
        if (!s.dragging)
            return 0;
        const int room = std::max(1, p.trackEnd - p.trackStart - p.thumbLength);
        const int start = std::clamp(at - s.grab, p.trackStart, p.trackStart + room);
        const int track = s.min + int((int64_t(start - p.trackStart) * (p.lastPos - s.min) + room / 2) / room);
        if (track != s.track) {
            s.track = track;
            InvalidateRect(h, nullptr, TRUE);
            SendScroll(h, SB_THUMBTRACK, track);
        }
        return 0;
    }
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        if (!s.dragging)
            return 0;
        s.dragging = false;
        if (msg == WM_LBUTTONUP)
            ReleaseCapture();
        SendScroll(h, SB_THUMBPOSITION, s.track);
        SendScroll(h, SB_ENDSCROLL);
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    }
    return 0;
}

}  // namespace kvw
