// The tab pane control: painting, strip by strip through one off-screen
// drawing context per painting.
#include "ControlPainting.h"
#include "CoolTabPane.h"

#include "common/ui/DynBmpMemDC.h"
#include "common/ui/AnsiText.h"

#include <algorithm>

namespace hestrum {

namespace {

// Paints the tab strip from the layout that Relayout stored, without changing it. OnPaint goes
// from left to right: margin, tabs, the space after them, scroll buttons, collapse and restore
// buttons, and what is left at the right edge. Each piece is drawn in its own coordinates,
// starting at 0, in one shared memory context and then copied to its place in the window. The
// background is not erased beforehand, so these pieces together have to cover the whole width.
COLORREF LightFace()
{
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // Brightens by a fifth and stops at 255, since a larger value would not fit a colour byte: 200
    // gives 240, while 220 would give 264 and becomes 255.
    auto up = [](int v) { return std::min(v * 6 / 5, 255); };
    return RGB(up(GetRValue(face)), up(GetGValue(face)), up(GetBValue(face)));
}

// Light above and left, shadow below and right make the button look raised. The right and bottom
// of the rectangle are exclusive, hence the - 1. Shadow is drawn last and so takes the corner it
// shares with the light line.
void ButtonFrame(HDC dc, const FramePens& pens, const RECT& b)
{
    PenLine(dc, pens.light, b.left, b.top, b.right, b.top);
    PenLine(dc, pens.light, b.left, b.top, b.left, b.bottom);
    PenLine(dc, pens.shadow, b.right - 1, b.top, b.right - 1, b.bottom);
    PenLine(dc, pens.shadow, b.left + 1, b.bottom - 1, b.right, b.bottom - 1);
}

// Draws an outline only, closed by repeating the first corner. For a button from 1 to 15 across
// and 5 to 19 down, the right arrow has its tip at (11, 12) and its back at x = 8, from y = 9 to
// 15.
void Triangle(HDC dc, const FramePens& pens, const RECT& b, bool right)
{
    const int w = b.right - b.left, mid = (b.top + b.bottom) / 2;
    const int tip = right ? b.right - w / 3 : b.left + w / 3;
    const int back = right ? tip - w / 4 : tip + w / 4;
    const POINT corners[] = {{tip, mid}, {back, mid - w / 4}, {back, mid + w / 4}, {tip, mid}};
    HGDIOBJ old = SelectObject(dc, pens.shadow);
    MoveToEx(dc, corners[0].x, corners[0].y, nullptr);
    for (int i = 1; i < 4; ++i)
        LineTo(dc, corners[i].x, corners[i].y);
    SelectObject(dc, old);
}

// Turns client coordinates into those of a strip starting at dx: a left button at 239 in a scroll
// area at 238 starts at 1.
RECT Shifted(const RECT& rc, int dx) { return RECT{rc.left - dx, rc.top, rc.right - dx, rc.bottom}; }

}  // namespace

void CCoolTabPane::OnPaint()
{
    PAINTSTRUCT ps{};
    HDC window = BeginPaint(m_hWnd, &ps);
    if (!window)
        return;
    RECT client{};
    GetClientRect(m_hWnd, &client);
    const int W = client.right, H = client.bottom;
    common::CDynBmpMemDC memory;
    // Fetched once and used for all strips, so the handle has to stay the same across the
    // EnsureSize calls below.
    HDC dc = memory.GetDC();
    HFONT font = NewFont();
    HGDIOBJ oldFont = SelectObject(dc, font);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF light = LightFace(), face = GetSysColor(COLOR_BTNFACE);
    const bool top = m_style & CTPS_TOPTABS;
    FramePens pens;

    // Each strip: the band under it, what `draw` puts on it, then the copy.
    auto strip = [&](int x, int width, auto&& draw) {
        if (width <= 0 || H <= 0)
            return;
        memory.EnsureSize(width, H);
        // With H = 24, tabs on top get light rows 0 to 20, a highlight row 21 and face rows 22 and
        // 23. Otherwise rows 0 and 1 are face, row 2 is black and the rest light.
        if (top) {
            FillSolid(dc, RECT{0, 0, width, H - 3}, light);
            FillSolid(dc, RECT{0, H - 3, width, H - 2}, GetSysColor(COLOR_BTNHIGHLIGHT));
            FillSolid(dc, RECT{0, H - 2, width, H}, face);
        } else {
            FillSolid(dc, RECT{0, 0, width, 2}, face);
            FillSolid(dc, RECT{0, 2, width, 3}, RGB(0, 0, 0));
            FillSolid(dc, RECT{0, 3, width, H}, light);
        }
        draw(width);
        BitBlt(window, x, 0, width, H, dc, 0, 0, SRCCOPY);
    };
    auto nothing = [](int) {};

    const int A = m_scroll.left;
    // Keeps a tab that is only partly visible from being copied over the buttons. The clip must be
    // lifted before the buttons are drawn, as they lie outside it.
    IntersectClipRect(window, 0, 0, std::max(A, 0), H);
    if (kTabMargin - m_offset > 0)
        strip(-m_offset, kTabMargin, nothing);
    int x = kTabMargin - m_offset;
    for (int i = 0; i < int(m_tabs.size()); ++i) {
        const Tab& tab = m_tabs[size_t(i)];
        if (x + tab.width > 0 && x < A) {
            strip(x, tab.width, [&](int w) {
                const int L = 0, T = 2, R = w, B = H - 2;
                // A tab leaves out its right separator when the next one is current, because the
                // current tab draws its own left edge there.
                const bool current = i == m_current, nextCurrent = i + 1 == m_current;
                COLORREF ink = GetSysColor(COLOR_BTNSHADOW);
                if (top && current) {
                    PenLine(dc, pens.light, L, T, R, T);
                    PenLine(dc, pens.light, L, T, L, B);
                    PenLine(dc, pens.black, R - 1, T + 1, R - 1, B);
                    // The fill reaches over the highlight row of the band, so the current tab runs
                    // into the face colour below it without a line between.
                    FillSolid(dc, RECT{L + 1, T + 1, R - 1, B}, face);
                    ink = RGB(0, 0, 0);
                } else if (top) {
                    PenLine(dc, pens.light, L, B - 1, R, B - 1);
                    if (!nextCurrent)
                        PenLine(dc, pens.shadow, R - 1, T + 1, R - 1, B - 1);
                } else if (current) {
                    PenLine(dc, pens.black, L + 1, B - 1, R, B - 1);
                    PenLine(dc, pens.black, R - 1, T, R - 1, B);
                    PenLine(dc, pens.light, L, T, L, B);
                    // Starting at T, this covers the black row of the band, so the current tab is
                    // open towards the face colour above.
                    FillSolid(dc, RECT{L + 1, T, R - 1, B - 1}, face);
                    ink = RGB(0, 0, 0);
                } else {
                    PenLine(dc, pens.black, L, T, R, T);
                    if (!nextCurrent)
                        PenLine(dc, pens.shadow, R - 1, T + 1, R - 1, B - 1);
                }
                SetTextColor(dc, ink);
                const std::string text = common::ToAnsi(tab.text);
                RECT inside{L + 5, T + 3, R - 5, B - 3};
                DrawTextA(dc, text.c_str(), int(text.size()), &inside,
                          DT_END_ELLIPSIS | DT_SINGLELINE | DT_VCENTER | DT_CENTER);
            });
        }
        // Advances for skipped tabs too, so x ends behind the last tab and the rest up to A can be
        // filled.
        x += tab.width;
    }
    if (x < A)
        strip(x, A - x, nothing);
    SelectClipRgn(window, nullptr);

    if (m_scroll.right > m_scroll.left)
        strip(m_scroll.left, m_scroll.right - m_scroll.left, [&](int) {
            const RECT left = Shifted(m_left, m_scroll.left), right = Shifted(m_right, m_scroll.left);
            Triangle(dc, pens, left, false);
            Triangle(dc, pens, right, true);
            ButtonFrame(dc, pens, left);
            ButtonFrame(dc, pens, right);
        });
    if (m_strip.right > m_strip.left)
        strip(m_strip.left, m_strip.right - m_strip.left, [&](int) {
            if (m_style & CTPS_COLLAPSEBUTTON) {
                const RECT b = Shifted(m_collapse, m_strip.left);
                PenLine(dc, pens.shadow, b.left + 2, b.bottom - 3, b.right - 2, b.bottom - 3);
                ButtonFrame(dc, pens, b);
            }
            if (m_style & CTPS_RESTOREBUTTON) {
                const RECT b = Shifted(m_restore, m_strip.left);
                const int s = (b.right - b.left) / 2;
                HGDIOBJ oldPen = SelectObject(dc, pens.shadow);
                // With no fill, the second rectangle does not cover the first where they overlap.
                // For a button 14 wide, s is 7, giving two outlines of 7 by 7.
                HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
                Rectangle(dc, b.right - 2 - s, b.top + 2, b.right - 2, b.top + 2 + s);
                Rectangle(dc, b.left + 2, b.bottom - 2 - s, b.left + 2 + s, b.bottom - 2);
                SelectObject(dc, oldBrush);
                SelectObject(dc, oldPen);
                ButtonFrame(dc, pens, b);
            }
        });
    // With buttons, the strip ends 2 pixels before the window's edge, and these still need the
    // band; without them end equals W.
    const int end = std::max(m_strip.right, m_scroll.right);
    if (end < W)
        strip(end, W - end, nothing);

    SetBkMode(dc, oldMode);
    // The font must be out of the context before it is deleted.
    SelectObject(dc, oldFont);
    DeleteObject(font);
    EndPaint(m_hWnd, &ps);
}

}  // namespace hestrum
