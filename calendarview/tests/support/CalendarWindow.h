// A window that paints a calendar year as the view will: its client area
// filled with the background colour, then the header chain over a layout.
// A tool tip stand-in records the TTM_ACTIVATE messages it receives.
#pragma once

#include "FakeCalData.h"

#include "draw/CalViewStrategy.h"

#include <memory>

namespace caltest {

class CalendarWindow {
public:
    CalendarWindow(CFakeCalData& data, int layoutIndex, int headerKind, SIZE size);
    ~CalendarWindow();
    CalendarWindow(const CalendarWindow&) = delete;
    CalendarWindow& operator=(const CalendarWindow&) = delete;

    HWND Window() const noexcept { return m_window; }
    orvane::CCalYearViewStrategy& Layout() noexcept { return *m_layout; }
    void SetHeaderKind(int kind) noexcept { m_headerKind = kind; }
    // Paints now (as WM_PAINT does) and answers the size the chain reported.
    SIZE Paint();
    // The pixel at (x, y) of the window's current picture.
    COLORREF PixelOnScreen(int x, int y);
    // The deactivations the tool tip received.
    int TipDeactivations() const noexcept;

    static LRESULT Proc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept;

private:
    SIZE PaintOn(HDC hdc);

    CFakeCalData& m_data;
    std::unique_ptr<orvane::CCalYearViewStrategy> m_layout;
    int m_headerKind;
    HWND m_window = nullptr;
};

// The font of the layouts' tests: 12 points, h = 16 on the 96 dpi screen.
inline constexpr int kUnit = 16;

}  // namespace caltest
