// Invalidation, WM_PAINT, device contexts through the paint driver, scroll
// bars of windows, rectangles and system metrics.
#include "state.h"

#include <kvwin/paint.h>

#include <algorithm>

namespace {

// Tracks what each window still has to paint, hands out device contexts, and keeps scroll bar
// state, system metrics and rectangle arithmetic. Invalidation runs through InvalidateTree and
// AddUpdate into a window's list of parts and their bounding box; UpdateWindow then sends
// WM_PAINT, and BeginPaint takes the box and clears the flags. Drawing contexts and text sizes
// come from the installed driver, with a placeholder context and fixed character cells when there
// is none. The region code relies on how the rectangle functions at the end treat empty and
// aliased arguments. BeginPaint must be paired with EndPaint, which releases the context and shows
// the caret again.
const KvPaintDriver* g_driver = nullptr;

// The device context of the null driver: a token that records nothing.
struct KvNullDc {
    int unused;
};
KvNullDc g_nullDc;

// A null clip asks for no clipping. client is TRUE for the client area and FALSE for the whole
// window, as GetDC and GetWindowDC pass it.
HDC Acquire(HWND h, const RECT* clip, BOOL client)
{
    if (g_driver && g_driver->acquire)
        return g_driver->acquire(h, clip, client);
    return reinterpret_cast<HDC>(&g_nullDc);
}

void Release(HWND h, HDC dc)
{
    // The placeholder must not reach a driver: one may have been installed after the context was
    // handed out, or may implement release without acquire.
    if (g_driver && g_driver->release && dc != reinterpret_cast<HDC>(&g_nullDc))
        g_driver->release(h, dc);
}

// The update region is kept as disjoint rectangles; past this many it is
// coarsened to its bounding box, which only ever paints more.
constexpr size_t kMaxUpdateParts = 64;

// a minus b, as up to four rectangles appended to out.
void Subtract(const RECT& a, const RECT& b, std::vector<RECT>& out)
{
    RECT x;
    // Without an overlap a is kept whole. When b covers a entirely, none of the four tests below
    // holds and nothing is appended.
    if (!IntersectRect(&x, &a, &b)) {
        out.push_back(a);
        return;
    }
    if (a.top < x.top)
        out.push_back(RECT{a.left, a.top, a.right, x.top});
    if (x.bottom < a.bottom)
        out.push_back(RECT{a.left, x.bottom, a.right, a.bottom});
    if (a.left < x.left)
        out.push_back(RECT{a.left, x.top, x.left, x.bottom});
    if (x.right < a.right)
        out.push_back(RECT{x.right, x.top, a.right, x.bottom});
}

// Sole writer of updateParts and update, so the box stays the union of the parts. Elsewhere only
// hasUpdate is cleared, which leaves old parts behind; they mean nothing until the flag is set
// again, so test the flag before reading them.
void SetParts(HWND h, std::vector<RECT> parts)
{
    if (parts.empty()) {
        h->updateParts.clear();
        h->hasUpdate = false;
        return;
    }
    RECT box = parts.front();
    for (const RECT& p : parts)
        UnionRect(&box, &box, &p);
    // The box has to be computed before this, as the list collapses to it: 65 parts become one, 64
    // are kept.
    if (parts.size() > kMaxUpdateParts)
        parts.assign(1, box);
    h->updateParts = std::move(parts);
    h->update = box;
    h->hasUpdate = true;
}

// Takes r in client coordinates and clips it to the client area. If nothing is left, the window is
// untouched and even the erase request is dropped.
void AddUpdate(HWND h, const RECT& r, bool erase)
{
    RECT cr = kvw::ClientRectOf(h);
    RECT x;
    if (!IntersectRect(&x, &r, &cr))
        return;
    std::vector<RECT> parts;
    if (h->hasUpdate) {
        // Only what is not in the region yet is added, so the parts stay disjoint.
        std::vector<RECT> fresh{x};
        // Each pass cuts one old part out of what is still new. If the old parts cover x
        // completely, fresh ends up empty and the region stays as it was, but erase can still be
        // set below.
        for (const RECT& old : h->updateParts) {
            std::vector<RECT> rest;
            for (const RECT& f : fresh)
                Subtract(f, old, rest);
            fresh.swap(rest);
        }
        parts = h->updateParts;
        parts.insert(parts.end(), fresh.begin(), fresh.end());
    } else {
        parts.push_back(x);
    }
    SetParts(h, std::move(parts));
    // The flag is only raised here, never lowered: a later call without erase must not cancel an
    // erase already asked for.
    if (erase)
        h->erase = true;
}

// Marks rect, or the whole client area when it is null, and then the visible children it touches,
// each with its own share of the rectangle.
void InvalidateTree(HWND h, const RECT* rect, bool erase, bool allChildren)
{
    RECT r = rect ? *rect : kvw::ClientRectOf(h);
    AddUpdate(h, r, erase);
    if (!allChildren)
        return;
    for (HWND c : h->children) {
        // A hidden child is skipped along with everything below it, since the recursion does not
        // enter it.
        if (!(c->style & WS_VISIBLE))
            continue;
        RECT cr = c->rect;
        RECT x;
        if (!IntersectRect(&x, &r, &cr))
            continue;
        // From the parent's client coordinates to the child's: client is an offset within the
        // child's window. With rect.left 10 and client.left 2, an x of 15 becomes 3.
        OffsetRect(&x, -c->rect.left - c->client.left, -c->rect.top - c->client.top);
        InvalidateTree(c, &x, erase, !(c->style & WS_CLIPCHILDREN) || true);
    }
}

}  // namespace

namespace kvw {
const KvPaintDriver* PaintDriver() noexcept { return g_driver; }
}  // namespace kvw

using namespace kvw;

extern "C" {

// Only the pointer is kept, so the driver structure must outlive its use here. Null goes back to
// the placeholder context and fixed text cells.
void KvSetPaintDriver(const KvPaintDriver* driver) noexcept { g_driver = driver; }

SIZE KvTextExtent(HDC hdc, HFONT hFont, const char16_t* text, int length) noexcept
{
    // A negative length means the text is zero-terminated and is counted here; a null text then
    // counts as 0 characters.
    if (length < 0)
        length = text ? (int)std::char_traits<char16_t>::length(text) : 0;
    if (g_driver && g_driver->textExtent)
        return g_driver->textExtent(hdc, hFont, text, length);
    // Every UTF-16 unit gets the same cell, so layout without a driver is repeatable but does not
    // depend on the font.
    return SIZE{KV_NULL_CHAR_WIDTH * length, KV_NULL_CHAR_HEIGHT};
}

BOOL InvalidateRect(HWND hWnd, const RECT* rect, BOOL erase) noexcept
{
    KvWindow* w = W(hWnd);
    if (!w) {
        return FALSE;
    }
    // Children are included unless the window has WS_CLIPCHILDREN, the same default RedrawWindow
    // uses when neither child flag is given.
    InvalidateTree(w, rect, erase != FALSE, !(w->style & WS_CLIPCHILDREN));
    return TRUE;
}

BOOL ValidateRect(HWND hWnd, const RECT* rect) noexcept
{
    KvWindow* w = W(hWnd);
    if (!w)
        return FALSE;
    // A null rectangle validates everything and drops the pending erase too. With a rectangle, the
    // erase flag is dropped only once no part is left.
    if (!rect) {
        w->hasUpdate = false;
        w->erase = false;
        return TRUE;
    }
    if (!w->hasUpdate)
        return TRUE;
    std::vector<RECT> rest;
    // Cutting the same rectangle out of disjoint parts leaves disjoint pieces, so the result can
    // go straight to SetParts.
    for (const RECT& p : w->updateParts)
        Subtract(p, *rect, rest);
    SetParts(w, std::move(rest));
    if (!w->hasUpdate)
        w->erase = false;
    return TRUE;
}

BOOL GetUpdateRect(HWND hWnd, LPRECT rect, BOOL erase) noexcept
{
    KvWindow* w = W(hWnd);
    if (!w)
        return FALSE;
    // The caller gets the bounding box, which may include areas that are already valid, or zeros
    // when nothing is pending.
    if (rect)
        *rect = w->hasUpdate ? w->update : RECT{0, 0, 0, 0};
    if (erase && w->hasUpdate && w->erase) {
        HDC dc = GetDC(w);
        // A nonzero answer means the window erased its background. On zero the flag stays, so that
        // a later BeginPaint asks again.
        if (SendMessageW(w, WM_ERASEBKGND, (WPARAM)dc, 0))
            w->erase = false;
        ReleaseDC(w, dc);
    }
    return w->hasUpdate ? TRUE : FALSE;
}

// Paints synchronously: WM_PAINT is sent, not posted, first to the window and then down through
// its children.
BOOL UpdateWindow(HWND hWnd) noexcept
{
    KvWindow* w = W(hWnd);
    if (!w)
        return FALSE;
    if (IsWindowVisible(w) && (w->hasUpdate || w->internalPaint)) {
        SendMessageW(w, WM_PAINT, 0, 0);
        // The handler may have destroyed the window. If it survives, the flags are cleared here
        // too, because a handler that never calls BeginPaint would leave them set.
        if (Alive(w)) {
            w->hasUpdate = false;
            w->internalPaint = false;
        }
    }
    if (!Alive(w))
        return TRUE;
    // Iterates over a copy, since paint handlers may create, destroy or reorder children. Each one
    // is checked again because painting a sibling can have destroyed it.
    auto kids = w->children;
    for (HWND c : kids)
        if (Alive(c))
            UpdateWindow(c);
    return TRUE;
}

// The flags are handled in a fixed order: invalidate, validate, then update. If both
// RDW_INVALIDATE and RDW_VALIDATE are given, validation has the last word on this window. A null
// window means the desktop; the region argument is ignored.
BOOL RedrawWindow(HWND hWnd, const RECT* rect, HRGN, UINT flags) noexcept
{
    KvWindow* w = hWnd ? W(hWnd) : S().desktop;
    if (!w)
        return FALSE;
    // RDW_ALLCHILDREN wins over RDW_NOCHILDREN; with neither, WS_CLIPCHILDREN decides.
    bool all = (flags & RDW_ALLCHILDREN) || (!(flags & RDW_NOCHILDREN) && !(w->style & WS_CLIPCHILDREN));
    if (flags & RDW_INVALIDATE)
        InvalidateTree(w, rect, (flags & RDW_ERASE) != 0, all);
    if (flags & RDW_INTERNALPAINT)
        w->internalPaint = true;
    if (flags & RDW_VALIDATE)
        ValidateRect(w, rect);
    if (flags & RDW_NOINTERNALPAINT)
        w->internalPaint = false;
    // RDW_ERASENOW counts only without RDW_UPDATENOW, as BeginPaint sends the erase message itself
    // during an update.
    if (flags & RDW_UPDATENOW)
        UpdateWindow(w);
    else if ((flags & RDW_ERASENOW) && w->erase) {
        HDC dc = GetDC(w);
        if (SendMessageW(w, WM_ERASEBKGND, (WPARAM)dc, 0) && Alive(w))
            w->erase = false;
        ReleaseDC(w, dc);
    }
    return TRUE;
}

HDC BeginPaint(HWND hWnd, PAINTSTRUCT* ps) noexcept
{
    KvWindow* w = W(hWnd);
    if (!w || !ps)
        return nullptr;
    *ps = PAINTSTRUCT{};
    // The box must be read before the flags are cleared. Clearing them before any message goes out
    // lets an invalidation made while erasing start a new region instead of being lost.
    ps->rcPaint = w->hasUpdate ? w->update : RECT{0, 0, 0, 0};
    bool erase = w->erase;
    w->hasUpdate = false;
    w->erase = false;
    w->internalPaint = false;
    // Hidden before the context is acquired, so the caret is not on screen while the window draws;
    // EndPaint shows it again.
    HideCaret(w);
    ps->hdc = Acquire(w, &ps->rcPaint, TRUE);
    ps->fErase = TRUE;
    if (erase && Alive(w))
        ps->fErase = SendMessageW(w, WM_ERASEBKGND, (WPARAM)ps->hdc, 0) ? FALSE : TRUE;
    return ps->hdc;
}

BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* ps) noexcept
{
    if (!ps)
        return FALSE;
    // Needs the same PAINTSTRUCT that BeginPaint filled, as the context to release is taken from
    // it.
    Release(hWnd, ps->hdc);
    ShowCaret(hWnd);
    return TRUE;
}

HDC GetDC(HWND hWnd) noexcept
{
    if (hWnd && !Alive(hWnd))
        return nullptr;
    // A null window stands for the desktop, while a dead one has already been refused with null
    // above.
    return Acquire(hWnd ? hWnd : S().desktop, nullptr, TRUE);
}

HDC GetWindowDC(HWND hWnd) noexcept
{
    if (hWnd && !Alive(hWnd))
        return nullptr;
    return Acquire(hWnd ? hWnd : S().desktop, nullptr, FALSE);
}

int ReleaseDC(HWND hWnd, HDC hdc) noexcept
{
    if (!hdc)
        return 0;
    Release(hWnd, hdc);
    return 1;
}

BOOL LockWindowUpdate(HWND) noexcept { return TRUE; }

// Scroll bars of windows --------------------------------------------------------
static kvw::ScrollState* Bar(HWND w, int bar)
{
    if (bar == SB_HORZ)
        return &w->hs;
    if (bar == SB_VERT)
        return &w->vs;
    return nullptr;
}

// The last page has to stay in view: with max 100 and page 10 the highest position is 91. The test
// against min comes second, so min wins when the page is larger than the range.
static int ClampPos(const kvw::ScrollState& s, int pos)
{
    int maxPos = s.max - std::max(s.page - 1, 0);
    if (pos > maxPos)
        pos = maxPos;
    if (pos < s.min)
        pos = s.min;
    return pos;
}

// Returns the position after clamping, unlike SetScrollPos, which returns the previous one. For
// SB_CTL the window is itself the control and gets a message instead.
int SetScrollInfo(HWND hWnd, int bar, LPCSCROLLINFO si, BOOL) noexcept
{
    KvWindow* w = W(hWnd);
    if (!w || !si)
        return 0;
    if (bar == SB_CTL)
        return (int)SendMessageW(w, SBM_SETSCROLLINFO, TRUE, (LPARAM)si);
    kvw::ScrollState* s = Bar(w, bar);
    if (!s)
        return 0;
    if (si->fMask & SIF_RANGE) {
        s->min = si->nMin;
        s->max = si->nMax;
    }
    // Must follow the range update, as the page is limited to the new range: for 0 to 99 at most
    // 100. An inverted range limits it to 0.
    if (si->fMask & SIF_PAGE)
        s->page = (int)std::min<UINT>(si->nPage, (UINT)std::max(0, s->max - s->min + 1));
    if (si->fMask & SIF_POS)
        s->pos = si->nPos;
    // Done even without SIF_POS, because a new range or page can push the old position out of
    // bounds.
    s->pos = ClampPos(*s, s->pos);
    // A bar shows when its range exceeds a page, as Windows does for windows.
    bool need = s->max - s->min + 1 > std::max(s->page, 0) && s->max > s->min;
    DWORD flag = bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL;
    // Only a range or page change may show or hide the bar, and only when the style differs, so
    // plain position updates cause no frame change.
    if ((si->fMask & (SIF_RANGE | SIF_PAGE)) && !(si->fMask & SIF_DISABLENOSCROLL) && need != ((w->style & flag) != 0))
        ShowScrollBar(w, bar, need);
    return s->pos;
}

BOOL GetScrollInfo(HWND hWnd, int bar, LPSCROLLINFO si) noexcept
{
    KvWindow* w = W(hWnd);
    if (!w || !si)
        return FALSE;
    if (bar == SB_CTL)
        return (BOOL)SendMessageW(w, SBM_GETSCROLLINFO, 0, (LPARAM)si);
    kvw::ScrollState* s = Bar(w, bar);
    if (!s)
        return FALSE;
    // Only the fields named in fMask are written; the rest of the caller's structure keeps its
    // values.
    if (si->fMask & SIF_RANGE) {
        si->nMin = s->min;
        si->nMax = s->max;
    }
    if (si->fMask & SIF_PAGE)
        si->nPage = (UINT)s->page;
    if (si->fMask & SIF_POS)
        si->nPos = s->pos;
    if (si->fMask & SIF_TRACKPOS)
        si->nTrackPos = s->track;
    return TRUE;
}

int SetScrollPos(HWND hWnd, int bar, int pos, BOOL redraw) noexcept
{
    KvWindow* w = W(hWnd);
    if (!w)
        return 0;
    if (bar == SB_CTL)
        return (int)SendMessageW(w, SBM_SETPOS, (WPARAM)pos, redraw);
    kvw::ScrollState* s = Bar(w, bar);
    if (!s)
        return 0;
    int old = s->pos;
    s->pos = ClampPos(*s, pos);
    return old;
}

int GetScrollPos(HWND hWnd, int bar) noexcept
{
    KvWindow* w = W(hWnd);
    if (!w)
        return 0;
    if (bar == SB_CTL)
        return (int)SendMessageW(w, SBM_GETPOS, 0, 0);
    kvw::ScrollState* s = Bar(w, bar);
    return s ? s->pos : 0;
}

BOOL SetScrollRange(HWND hWnd, int bar, int minPos, int maxPos, BOOL redraw) noexcept
{
    SCROLLINFO si{sizeof si, SIF_RANGE, minPos, maxPos, 0, 0, 0};
    // Going through SetScrollInfo also clamps the position again and may show or hide the bar. Its
    // result is a position, where 0 is valid, so success is judged by the window being alive.
    SetScrollInfo(hWnd, bar, &si, redraw);
    return Alive(hWnd);
}

BOOL GetScrollRange(HWND hWnd, int bar, int* minPos, int* maxPos) noexcept
{
    SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
    if (!GetScrollInfo(hWnd, bar, &si))
        return FALSE;
    if (minPos)
        *minPos = si.nMin;
    if (maxPos)
        *maxPos = si.nMax;
    return TRUE;
}

BOOL ShowScrollBar(HWND hWnd, int bar, BOOL show) noexcept
{
    KvWindow* w = W(hWnd);
    if (!w)
        return FALSE;
    if (bar == SB_CTL)
        return ShowWindow(w, show ? SW_SHOW : SW_HIDE), TRUE;
    // Any value other than SB_HORZ and SB_VERT selects both bars here.
    DWORD flags = bar == SB_HORZ ? WS_HSCROLL : bar == SB_VERT ? WS_VSCROLL : (WS_HSCROLL | WS_VSCROLL);
    DWORD old = w->style;
    if (show)
        w->style |= flags;
    else
        w->style &= ~flags;
    // The style is changed first, so the frame recalculation sees the new bits. An unchanged style
    // skips it.
    if (old != w->style)
        SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return TRUE;
}

BOOL EnableScrollBar(HWND hWnd, UINT sbFlags, UINT arrows) noexcept
{
    KvWindow* w = W(hWnd);
    if (!w)
        return FALSE;
    // Only stores the arrow state for the chosen bar; SB_BOTH passes both tests.
    if (sbFlags == SB_HORZ || sbFlags == SB_BOTH)
        w->hs.arrows = arrows;
    if (sbFlags == SB_VERT || sbFlags == SB_BOTH)
        w->vs.arrows = arrows;
    return TRUE;
}

int ScrollWindowEx(HWND hWnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN, LPRECT updateRect,
                   UINT flags) noexcept
{
    KvWindow* w = W(hWnd);
    if (!w)
        return 0;
    RECT area = scroll ? *scroll : ClientRectOf(w);
    if (clip)
        IntersectRect(&area, &area, clip);
    // The uncovered strips are what needs painting.
    RECT strips[2] = {{0, 0, 0, 0}, {0, 0, 0, 0}};
    // Content moving right uncovers the left edge, and moving left the right one. In an area 100
    // wide, dx 10 uncovers 0 to 10 and dx -10 uncovers 90 to 100. The min and max keep the strip
    // inside the area when the shift exceeds its size.
    if (dx > 0)
        strips[0] = RECT{area.left, area.top, std::min(area.right, area.left + dx), area.bottom};
    else if (dx < 0)
        strips[0] = RECT{std::max(area.left, area.right + dx), area.top, area.right, area.bottom};
    if (dy > 0)
        strips[1] = RECT{area.left, area.top, area.right, std::min(area.bottom, area.top + dy)};
    else if (dy < 0)
        strips[1] = RECT{area.left, std::max(area.top, area.bottom + dy), area.right, area.bottom};
    RECT upd{0, 0, 0, 0};
    // This is a bounding box: for dx 10 and dy 5 in a 100 x 80 area it is the whole area, though
    // only two strips are invalidated below.
    UnionRect(&upd, &strips[0], &strips[1]);
    // Pending parts travel with the content they belong to. This has to happen before the strips
    // are invalidated, or the new strips would be shifted as well.
    if (w->hasUpdate) {
        std::vector<RECT> moved = w->updateParts;
        for (RECT& p : moved)
            OffsetRect(&p, dx, dy);
        SetParts(w, std::move(moved));
    }
    if (flags & SW_SCROLLCHILDREN) {
        for (HWND c : w->children) {
            RECT r = c->rect;
            // The test works on a copy, so the child moves at its full size even when only part of
            // it lies in the area. Without a scroll rectangle every child moves.
            if (!scroll || IntersectRect(&r, &r, &area))
                OffsetRect(&c->rect, dx, dy);
        }
    }
    if (updateRect)
        *updateRect = upd;
    if (flags & SW_INVALIDATE)
        for (const RECT& strip : strips)
            if (!IsRectEmpty(&strip))
                InvalidateRect(w, &strip, (flags & SW_ERASE) ? TRUE : FALSE);
    return IsRectEmpty(&upd) ? 1 /*NULLREGION*/ : 2 /*SIMPLEREGION*/;
}

BOOL ScrollWindow(HWND hWnd, int dx, int dy, const RECT* scroll, const RECT* clip) noexcept
{
    // Children move only when the whole client area scrolls. ScrollWindowEx returns 1 or 2 for a
    // live window, so the result is FALSE only for a bad handle.
    return ScrollWindowEx(hWnd, dx, dy, scroll, clip, nullptr, nullptr,
                          SW_INVALIDATE | SW_ERASE | (scroll ? 0 : SW_SCROLLCHILDREN)) != 0;
}

// System colours and metrics (a classic scheme at 96 dpi, 1024 x 768) -------------
DWORD GetSysColor(int index) noexcept
{
    // The position in the table is the colour index, 0 to 30, so entries must not be inserted or
    // reordered. The red component is in the low byte, as in a COLORREF.
    static const DWORD colors[] = {
        0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000, 0x000000, 0x000000,
        0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xFF9933, 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000,
        0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000, 0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xFF9933,
        0xF0F0F0};
    if (index < 0 || index >= (int)(sizeof colors / sizeof colors[0]))
        return 0;
    return colors[index];
}

HBRUSH GetSysColorBrush(int index) noexcept
{
    // Stable tokens, one per colour; the drawing layer maps them to its brushes.
    static char tokens[32];
    if (index < 0 || index >= 32)
        return nullptr;
    // Only the address matters: the same index gives the same handle for the life of the process,
    // and the bytes are never read here.
    return reinterpret_cast<HBRUSH>(&tokens[index]);
}

int GetSystemMetrics(int index) noexcept
{
    switch (index) {
    // The right edge serves as the width, and below the bottom edge as the height, which holds as
    // long as the primary monitor starts at 0,0.
    case SM_CXSCREEN: case SM_CXVIRTUALSCREEN: return kvw::PrimaryMonitorRect().right;
    case SM_CYSCREEN: case SM_CYVIRTUALSCREEN: return kvw::PrimaryMonitorRect().bottom;
    case SM_CXFULLSCREEN: return kvw::FullScreenSize().cx;
    case SM_CYFULLSCREEN: return kvw::FullScreenSize().cy;
    case SM_CXVSCROLL: case SM_CYHSCROLL: case SM_CYVSCROLL: case SM_CXHSCROLL: return 17;
    case SM_CYVTHUMB: case SM_CXHTHUMB: return 17;
    case SM_CYCAPTION: return 19;
    case SM_CYMENU: return 19;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME: case SM_CYFRAME: return 4;
    case SM_CXEDGE: case SM_CYEDGE: return 2;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CXSMICON: case SM_CYSMICON: return 16;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return 4;
    case SM_CXDRAG: case SM_CYDRAG: return 4;
    case SM_CXMENUCHECK: case SM_CYMENUCHECK: return 13;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    }
    // An unlisted metric reads as 0, which a caller cannot tell from a real zero.
    return 0;
}

BOOL SystemParametersInfoW(UINT action, UINT, LPVOID pv, UINT) noexcept
{
    // The action decides what pv must point to: a RECT here, a UINT for the wheel settings. Other
    // actions, and a null pv, fail without writing anything.
    if (action == SPI_GETWORKAREA && pv) {
        *static_cast<RECT*>(pv) = kvw::PrimaryWorkArea();
        return TRUE;
    }
    if ((action == SPI_GETWHEELSCROLLLINES || action == SPI_GETWHEELSCROLLCHARS) && pv) {
        *static_cast<UINT*>(pv) = 3;
        return TRUE;
    }
    return FALSE;
}

// Rectangles ---------------------------------------------------------------
BOOL SetRect(LPRECT rc, int left, int top, int right, int bottom) noexcept
{
    if (!rc)
        return FALSE;
    *rc = RECT{left, top, right, bottom};
    return TRUE;
}
BOOL SetRectEmpty(LPRECT rc) noexcept { return SetRect(rc, 0, 0, 0, 0); }
BOOL CopyRect(LPRECT dst, const RECT* src) noexcept
{
    if (!dst || !src)
        return FALSE;
    *dst = *src;
    return TRUE;
}
// Null, zero-sized and inverted rectangles all count as empty, so callers need no separate check
// for them.
BOOL IsRectEmpty(const RECT* rc) noexcept { return !rc || rc->right <= rc->left || rc->bottom <= rc->top; }
BOOL PtInRect(const RECT* rc, POINT pt) noexcept
{
    // The right and bottom edges are outside: a rectangle from 0 to 10 contains 9 but not 10, so
    // adjacent rectangles never share a point.
    return rc && pt.x >= rc->left && pt.x < rc->right && pt.y >= rc->top && pt.y < rc->bottom;
}
BOOL OffsetRect(LPRECT rc, int dx, int dy) noexcept
{
    if (!rc)
        return FALSE;
    rc->left += dx;
    rc->right += dx;
    rc->top += dy;
    rc->bottom += dy;
    return TRUE;
}
// Negative amounts shrink the rectangle and can turn its edges around; IsRectEmpty then reports it
// as empty.
BOOL InflateRect(LPRECT rc, int dx, int dy) noexcept
{
    if (!rc)
        return FALSE;
    rc->left -= dx;
    rc->right += dx;
    rc->top -= dy;
    rc->bottom += dy;
    return TRUE;
}
BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b) noexcept
{
    if (!dst || !a || !b)
        return FALSE;
    // Built in a local first, so dst may be the same rectangle as a or b, as ScrollWindowEx uses
    // it. Rectangles that only touch give an empty result and zeros in dst.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        *dst = RECT{0, 0, 0, 0};
        return FALSE;
    }
    *dst = r;
    return TRUE;
}
BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b) noexcept
{
    if (!dst || !a || !b)
        return FALSE;
    // An empty rectangle adds nothing, so its coordinates do not stretch the result.
    // ScrollWindowEx depends on this for the strip of a direction that does not move.
    if (IsRectEmpty(a)) {
        *dst = *b;
    } else if (IsRectEmpty(b)) {
        *dst = *a;
    } else {
        *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                    std::max(a->bottom, b->bottom)};
    }
    return !IsRectEmpty(dst);
}
BOOL EqualRect(const RECT* a, const RECT* b) noexcept
{
    // Compares coordinates, so two empty rectangles at different places are not equal.
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

}  // extern "C"
