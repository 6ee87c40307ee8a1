// ScrollWindowImpl: a window object (kvwin/winobj.h) whose client area shows
// a part of a larger content. It keeps the content size and the offset of the
// shown part, clamps the offset to 0 .. content - client in each direction,
// keeps the window's scroll bars in step (range: the content, page: the
// client area), scrolls by lines, pages, the thumb and the mouse wheel, and
// moves child windows with the content. Header-only like winobj.h.
//
//   class CView : public kv::win::ScrollWindowImpl<CView> {
//   public:
//       bool ProcessWindowMessage(HWND h, UINT msg, WPARAM w, LPARAM l, LRESULT& result)
//       {
//           if (msg == WM_PAINT) { ...; return true; }    // draw at -ScrollOffset()
//           return ProcessScrollMessage(h, msg, w, l, result);
//       }
//   };
//
// Steps: a line step or page step of 0 (the default) means one hundredth,
// resp. one tenth, of the content size in that direction, at least 1.
// The wheel scrolls by the system's wheel settings (SPI_GETWHEELSCROLLLINES,
// SPI_GETWHEELSCROLLCHARS, re-read on WM_SETTINGCHANGE) times the line step;
// the vertical wheel scrolls horizontally when the content is not taller than
// the client area. WM_PRINTCLIENT draws nothing.
#pragma once

#include <kvwin/winobj.h>

#include <algorithm>

namespace kv::win {

template <class T>
class ScrollWindowImpl : public WindowImpl<T> {
public:
    // The content size; clamps the offset and updates the scroll bars.
    void SetScrollSize(int cx, int cy, bool redraw = true) noexcept
    {
        m_content = SIZE{std::max(cx, 0), std::max(cy, 0)};
        Reclamp(redraw);
    }
    SIZE ScrollSize() const noexcept { return m_content; }

    // The shown part's top-left corner in content coordinates, clamped.
    void SetScrollOffset(int x, int y, bool redraw = true) noexcept
    {
        POINT target = Clamp(POINT{x, y});
        int dx = m_offset.x - target.x, dy = m_offset.y - target.y;
        m_offset = target;
        if (!this->m_hWnd)
            return;
        if ((dx || dy) && redraw)
            ScrollWindowEx(this->m_hWnd, dx, dy, nullptr, nullptr, nullptr, nullptr,
                           SW_INVALIDATE | SW_ERASE | SW_SCROLLCHILDREN);
        else if (dx || dy)
            ScrollWindowEx(this->m_hWnd, dx, dy, nullptr, nullptr, nullptr, nullptr, SW_SCROLLCHILDREN);
        UpdateBars();
    }
    POINT ScrollOffset() const noexcept { return m_offset; }

    // 0: the default step of that direction (see the top of this file).
    void SetScrollLine(int cx, int cy) noexcept { m_lineSet = SIZE{std::max(cx, 0), std::max(cy, 0)}; }
    void SetScrollPage(int cx, int cy) noexcept { m_pageSet = SIZE{std::max(cx, 0), std::max(cy, 0)}; }
    SIZE ScrollLine() const noexcept
    {
        return SIZE{Step(m_lineSet.cx, m_content.cx, 100), Step(m_lineSet.cy, m_content.cy, 100)};
    }
    SIZE ScrollPage() const noexcept
    {
        return SIZE{Step(m_pageSet.cx, m_content.cx, 10), Step(m_pageSet.cy, m_content.cy, 10)};
    }
    // The client size the object last saw.
    SIZE ClientSize() const noexcept { return m_client; }

    // Scrolling messages; false for every other message.
    bool ProcessScrollMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept
    {
        switch (msg) {
        case WM_CREATE:
            ReadWheelSettings();
            return false;
        case WM_SIZE:
            m_client = SIZE{LOWORD(lParam), HIWORD(lParam)};
            if (!m_inBars)
                Reclamp(true);
            result = 0;
            return false;
        case WM_HSCROLL:
            OnScroll(SB_HORZ, LOWORD(wParam));
            result = 0;
            return true;
        case WM_VSCROLL:
            OnScroll(SB_VERT, LOWORD(wParam));
            result = 0;
            return true;
        case WM_MOUSEWHEEL:
        case WM_MOUSEHWHEEL:
            OnWheel(msg == WM_MOUSEHWHEEL, GET_WHEEL_DELTA_WPARAM(wParam));
            result = 0;
            return true;
        case WM_SETTINGCHANGE:
            ReadWheelSettings();
            result = 0;
            return false;
        case WM_PRINTCLIENT:
            result = 0;
            return true;
        default:
            return false;
        }
    }

    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept
    {
        return ProcessScrollMessage(hWnd, msg, wParam, lParam, result);
    }

protected:
    ~ScrollWindowImpl() = default;

private:
    static int Step(int set, int content, int parts) noexcept
    {
        return set > 0 ? set : std::max(content / parts, 1);
    }

    POINT Clamp(POINT p) const noexcept
    {
        p.x = std::max(0, std::min(p.x, m_content.cx - m_client.cx));
        p.y = std::max(0, std::min(p.y, m_content.cy - m_client.cy));
        return p;
    }

    void Reclamp(bool redraw) noexcept
    {
        UpdateBars();
        SetScrollOffset(m_offset.x, m_offset.y, redraw);
    }

    // Showing or hiding a bar changes the client area (WM_SIZE comes back
    // here with m_inBars set); a few rounds settle both bars.
    void UpdateBars() noexcept
    {
        HWND h = this->m_hWnd;
        if (!h || m_inBars)
            return;
        m_inBars = true;
        for (int round = 0; round < 3; ++round) {
            RECT rc{};
            GetClientRect(h, &rc);
            m_client = SIZE{rc.right - rc.left, rc.bottom - rc.top};
            POINT shown = Clamp(m_offset);
            SetBar(SB_HORZ, m_content.cx, m_client.cx, shown.x);
            SetBar(SB_VERT, m_content.cy, m_client.cy, shown.y);
            GetClientRect(h, &rc);
            if (rc.right - rc.left == m_client.cx && rc.bottom - rc.top == m_client.cy)
                break;
        }
        m_inBars = false;
    }

    void SetBar(int bar, int content, int client, int pos) noexcept
    {
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMin = 0;
        si.nMax = std::max(content - 1, 0);
        si.nPage = UINT(std::max(client, 0));
        si.nPos = pos;
        SetScrollInfo(this->m_hWnd, bar, &si, TRUE);
    }

    void OnScroll(int bar, int code) noexcept
    {
        bool horz = bar == SB_HORZ;
        int pos = horz ? m_offset.x : m_offset.y;
        int line = horz ? ScrollLine().cx : ScrollLine().cy;
        int page = horz ? ScrollPage().cx : ScrollPage().cy;
        switch (code) {
        case SB_LINEUP: pos -= line; break;
        case SB_LINEDOWN: pos += line; break;
        case SB_PAGEUP: pos -= page; break;
        case SB_PAGEDOWN: pos += page; break;
        case SB_TOP: pos = 0; break;
        case SB_BOTTOM: pos = horz ? m_content.cx : m_content.cy; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            SCROLLINFO si{};
            si.cbSize = sizeof si;
            si.fMask = SIF_TRACKPOS;
            if (!GetScrollInfo(this->m_hWnd, bar, &si))
                return;
            pos = si.nTrackPos;
            break;
        }
        default: return;
        }
        if (horz)
            SetScrollOffset(pos, m_offset.y);
        else
            SetScrollOffset(m_offset.x, pos);
    }

    void OnWheel(bool horizontalWheel, int delta) noexcept
    {
        bool horz = horizontalWheel || m_content.cy <= m_client.cy;
        int& rest = horizontalWheel ? m_hWheelRest : m_wheelRest;
        rest += delta;
        int notches = rest / WHEEL_DELTA;
        rest %= WHEEL_DELTA;
        if (!notches)
            return;
        UINT perNotch = horizontalWheel ? m_wheelChars : m_wheelLines;
        int step;
        if (perNotch == WHEEL_PAGESCROLL)
            step = horz ? ScrollPage().cx : ScrollPage().cy;
        else
            step = int(std::min<UINT>(perNotch, 1000)) * (horz ? ScrollLine().cx : ScrollLine().cy);
        // Turning the wheel away from the user (a positive delta) scrolls
        // up, and left; the horizontal wheel's positive delta scrolls right.
        int amount = horizontalWheel ? notches * step : -notches * step;
        if (horz)
            SetScrollOffset(m_offset.x + amount, m_offset.y);
        else
            SetScrollOffset(m_offset.x, m_offset.y + amount);
    }

    void ReadWheelSettings() noexcept
    {
        UINT lines = 3, chars = 3;
        if (SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0))
            m_wheelLines = lines;
        if (SystemParametersInfoW(SPI_GETWHEELSCROLLCHARS, 0, &chars, 0))
            m_wheelChars = chars;
    }

    POINT m_offset{0, 0};
    SIZE m_content{0, 0};
    SIZE m_client{0, 0};
    SIZE m_lineSet{0, 0};
    SIZE m_pageSet{0, 0};
    UINT m_wheelLines = 3;
    UINT m_wheelChars = 3;
    int m_wheelRest = 0;
    int m_hWheelRest = 0;
    bool m_inBars = false;
};

}  // namespace kv::win
