/*
 * Creates a window that paints a calendar through the header chain and a layout, so that tests can
 * compare its pixels. The constructor registers both window classes, creates the two windows, puts
 * their handles into the caller's data object and then builds the layout over that data. WM_PAINT
 * and Paint() both go through PaintOn, so they draw the same picture. The tool tip's deactivations
 * go into one counter shared by all instances, which each constructor sets back to zero.
 */
#include "CalendarWindow.h"

#include "draw/CalViewDecorator.h"

#include <kvgdi/wingdi.h>
#include <kvwin/commctrl.h>

namespace caltest {

namespace {

int g_tipDeactivations = 0;

LRESULT TipProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept
{
    if (msg == TTM_ACTIVATE && wParam == FALSE)
        ++g_tipDeactivations;
    return DefWindowProcW(hWnd, msg, wParam, lParam);
}

void RegisterClasses()
{
    // A function-local static runs its initialiser once per process, so later windows do not
    // register the same names again.
    static const bool registered = [] {
        WNDCLASSW window{};
        window.lpfnWndProc = &CalendarWindow::Proc;
        window.lpszClassName = u"OrvaneTestCalendar";
        RegisterClassW(&window);
        WNDCLASSW tip{};
        tip.lpfnWndProc = &TipProc;
        tip.lpszClassName = u"OrvaneTestTip";
        RegisterClassW(&tip);
        return true;
    }();
    (void)registered;
}

}  // namespace

CalendarWindow::CalendarWindow(CFakeCalData& data, int layoutIndex, int headerKind, SIZE size)
    : m_data(data), m_headerKind(headerKind)
{
    RegisterClasses();
    g_tipDeactivations = 0;
    m_window = CreateWindowExW(0, u"OrvaneTestCalendar", u"", WS_POPUP | WS_VISIBLE, 0, 0, size.cx, size.cy, nullptr,
                               nullptr, nullptr, this);
    // Proc reads this pointer back; until it is set, WM_PAINT finds null and draws nothing.
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_data.window = m_window;
    m_data.tooltip = CreateWindowExW(0, u"OrvaneTestTip", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                     nullptr);
    m_layout = orvane::CreateCalViewStrategy(layoutIndex, &m_data);
}

CalendarWindow::~CalendarWindow()
{
    DestroyWindow(m_data.tooltip);
    DestroyWindow(m_window);
    // The data object belongs to the caller and can outlive this one, so it must not keep
    // destroyed handles.
    m_data.window = m_data.tooltip = nullptr;
}

int CalendarWindow::TipDeactivations() const noexcept { return g_tipDeactivations; }

SIZE CalendarWindow::PaintOn(HDC hdc)
{
    RECT client{};
    GetClientRect(m_window, &client);
    HBRUSH back = CreateSolidBrush(m_data.colors[size_t(orvane::ECalColor::Background)]);
    FillRect(hdc, &client, back);
    DeleteObject(back);
    SIZE size{0, 0};
    // Built anew for each paint, so SetHeaderKind takes effect at the next one.
    auto chain = orvane::MakeCalViewChain(m_headerKind, &m_data, m_layout.get());
    chain->Draw(&size, hdc, 0, 0);
    return size;
}

SIZE CalendarWindow::Paint()
{
    HDC hdc = GetDC(m_window);
    const SIZE size = PaintOn(hdc);
    ReleaseDC(m_window, hdc);
    return size;
}

COLORREF CalendarWindow::PixelOnScreen(int x, int y)
{
    HDC hdc = GetDC(m_window);
    const COLORREF pixel = GetPixel(hdc, x, y);
    ReleaseDC(m_window, hdc);
    return pixel;
}

LRESULT CalendarWindow::Proc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept
{
    if (msg == WM_PAINT) {
        auto* self = reinterpret_cast<CalendarWindow*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
        PAINTSTRUCT ps{};
        // Called even with nothing to draw: without BeginPaint the region stays invalid and
        // WM_PAINT keeps coming.
        HDC hdc = BeginPaint(hWnd, &ps);
        if (self && self->m_layout)
            self->PaintOn(hdc);
        EndPaint(hWnd, &ps);
        return 0;
    }
    return DefWindowProcW(hWnd, msg, wParam, lParam);
}

}  // namespace caltest
