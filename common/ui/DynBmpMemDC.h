// CDynBmpMemDC: an off-screen drawing context whose bitmap only grows. Views
// draw into it and copy the finished area to the screen in one blit; the
// common controls reuse it. Header only, over the window and drawing layers
// as the rest of common/ui is.
#pragma once

#include <kvgdi/wingdi.h>
#include <kvwin/windows.h>

#include <algorithm>

namespace common {

class CDynBmpMemDC {
public:
    // A memory context compatible with the screen holding a 1 x 1 bitmap.
    CDynBmpMemDC() noexcept
    {
        m_hDC = CreateCompatibleDC(nullptr);
        if (!m_hDC)
            return;
        HDC screen = ::GetDC(nullptr);
        HBITMAP first = CreateCompatibleBitmap(screen, 1, 1);
        if (screen)
            ReleaseDC(nullptr, screen);
        if (first) {
            m_initialBitmap = static_cast<HBITMAP>(SelectObject(m_hDC, first));
            m_bitmap = first;
        }
    }
    virtual ~CDynBmpMemDC()
    {
        if (!m_hDC)
            return;
        if (m_initialBitmap)
            SelectObject(m_hDC, m_initialBitmap);
        if (m_bitmap)
            DeleteObject(m_bitmap);
        DeleteDC(m_hDC);
    }
    CDynBmpMemDC(const CDynBmpMemDC&) = delete;
    CDynBmpMemDC& operator=(const CDynBmpMemDC&) = delete;

    HDC GetDC() const noexcept { return m_hDC; }
    operator HDC() const noexcept { return m_hDC; }
    int Width() const noexcept { return m_width; }
    int Height() const noexcept { return m_height; }

    // Grows the bitmap to at least cx x cy: TRUE when a new bitmap was put
    // in; FALSE when it was large enough already, or when the new one could
    // not be made (the old one then stays, so a caller that needs the size
    // checks the answer).
    BOOL EnsureSize(int cx, int cy) noexcept
    {
        if (!m_hDC || (m_width >= cx && m_height >= cy))
            return FALSE;
        const int width = std::max(m_width, cx);
        const int height = std::max(m_height, cy);
        HDC screen = ::GetDC(nullptr);
        HBITMAP bigger = CreateCompatibleBitmap(screen, width, height);
        if (screen)
            ReleaseDC(nullptr, screen);
        if (!bigger)
            return FALSE;
        SelectObject(m_hDC, bigger);
        if (m_bitmap)
            DeleteObject(m_bitmap);
        m_bitmap = bigger;
        m_width = width;
        m_height = height;
        return TRUE;
    }

    // Fills (0, 0, cx, cy), the whole bitmap or a rectangle with white; the
    // background colour is restored afterwards.
    void Clear(int cx, int cy) noexcept
    {
        const RECT area{0, 0, cx, cy};
        Clear(area);
    }
    void Clear() noexcept { Clear(m_width, m_height); }
    void Clear(const RECT& area) noexcept
    {
        if (!m_hDC)
            return;
        const COLORREF previous = SetBkColor(m_hDC, RGB(255, 255, 255));
        if (previous == CLR_INVALID)
            return;
        ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, &area, nullptr, 0, nullptr);
        SetBkColor(m_hDC, previous);
    }

    // Copies (0, 0, cx, cy) of the bitmap to (0, 0) of the target.
    BOOL CopyTo(HDC target, int cx, int cy) const noexcept
    {
        return m_hDC && BitBlt(target, 0, 0, cx, cy, m_hDC, 0, 0, SRCCOPY);
    }

private:
    HDC m_hDC = nullptr;
    int m_width = 1;
    int m_height = 1;
    HBITMAP m_initialBitmap = nullptr;
    HBITMAP m_bitmap = nullptr;
};

}  // namespace common
