// The calendar view's window: its creation, the content size for the
// layout and font, painting through the renderer chain, the layout and year
// switches, hover and the context menu.
#include "CalFormView.h"

#include "Orvane.h"
#include "Resources.h"
#include "dialogs/ColorDlg.h"
#include "draw/CalViewDecorator.h"
#include "draw/MonthView.h"
#include "idl/QMGUILibrary.h"

#include <kvgdi/wingdi.h>
#include <kvwin/commctrl.h>
#include <kvwin/commdlg.h>

#include <algorithm>

namespace orvane {

// ---- the window -------------------------------------------------------------------

CCalViewWindow::~CCalViewWindow()
{
    // Windows destroys child windows along with their parent, so the handle is checked before it
    // is used.
    if (m_hWnd && IsWindow(m_hWnd))
        DestroyWindow(m_hWnd);
}

// The view sees each message first. True means it is finished and result is set; on false the
// message goes on to the scroll handling.
bool CCalViewWindow::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                          LRESULT& result) noexcept
{
    if (m_view.OnWindowMessage(hWnd, msg, wParam, lParam, result))
        return true;
    return ProcessScrollMessage(hWnd, msg, wParam, lParam, result);
}

void CCalViewWindow::OnFinalMessage(HWND) noexcept { m_view.OnWindowGone(); }

// Registers the class, creates the child window and then sets up scrolling. A second call fails
// while a window exists. WM_CREATE arrives inside Create, so the tooltip and job list exist before
// the code below it runs.
HRESULT CCalFormView::CreateWnd(HWND parent) noexcept
{
    if (m_window.m_hWnd)
        return E_FAIL;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // CS_DBLCLKS is what makes Windows send WM_LBUTTONDBLCLK, on which the job list of a day
    // opens.
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.hInstance = Library().instance;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = u"CalendarFormViewClass";
    HWND window = m_window.Create(wc, parent, RECT{0, 0, 0, 0}, nullptr,
                                  WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    if (!window)
        return E_FAIL;
    m_hWnd = window;
    // Works only now that there is a window; without a handle UpdateContentSize returns at once.
    UpdateContentSize();
    if (m_printEngine) {
        m_printEngine->Init(0);
        m_printEngine->SetSite(m_printSupport.Get());
    }
    const SIZE content = m_window.ScrollSize();
    // Caps the scroll steps by the content: a width of 620 gives a line of 200 and a page of 620.
    // This must follow UpdateContentSize, which passes 0 for both.
    m_window.SetScrollLine(std::min<int>(content.cx, 200), std::min<int>(content.cy, 200));
    m_window.SetScrollPage(std::min<int>(content.cx, 1000), std::min<int>(content.cy, 1000));
    return S_OK;
}

// ---- settings -----------------------------------------------------------------------

CCalViewStrategy* CCalFormView::Layout() noexcept
{
    // The layout object is built on first use. It stays null if the index matches no layout or
    // memory runs out, so callers have to test the result.
    if (!m_layout)
        CreateLayout();
    return m_layout.get();
}

void CCalFormView::CreateLayout() noexcept
{
    // The form may carry a property "SelectCurDate". If any step on the way to its value fails,
    // the current date is not selected.
    m_selectCurDate = false;
    kv::ComPtr<IProperty> property;
    kv::ComPtr<_IData> cell;
    int value = 0;
    if (IForm* form = CachedForm();
        form && SUCCEEDED(form->GetPropertyByName(u"SelectCurDate", &property)) && property &&
        SUCCEEDED(property->GetDataCell(&cell)) && cell && SUCCEEDED(cell->get_Int(&value)))
        m_selectCurDate = value != 0;
    // The old layout goes first, so a failure or an unknown index leaves no layout rather than one
    // that doesn't fit m_layoutIndex.
    m_layout.reset();
    try {
        switch (ECalLayout(m_layoutIndex)) {
        case ECalLayout::QuartersHorizontal:
            m_layout = std::make_unique<CQuartHorViewStrategy>(this);
            break;
        case ECalLayout::QuartersVertical:
            m_layout = std::make_unique<CQuartVertViewStrategy>(this);
            break;
        case ECalLayout::DecadesHorizontal:
            m_layout = std::make_unique<CDecHorViewStrategy>(this);
            break;
        case ECalLayout::DecadesVertical:
            m_layout = std::make_unique<CDecVertViewStrategy>(this);
            break;
        }
    } catch (...) {
        m_layout.reset();
    }
    if (m_layout)
        m_layout->SetSelectCurDate(m_selectCurDate);
}

// Switches the layout and builds the new object at once. The content size is not updated here:
// OnCommand does it after the call, and on loading RebindForm does.
void CCalFormView::SetLayout(int index) noexcept
{
    if (index == m_layoutIndex)
        return;
    m_layoutIndex = index;
    m_modified = 1;
    m_layout.reset();
    CreateLayout();
    if (m_window.m_hWnd)
        InvalidateRect(m_window.m_hWnd, nullptr, TRUE);
}

// Repaints but leaves the content size alone, although the header's height is part of it; on
// loading, RebindForm updates it afterwards.
void CCalFormView::SetHeaderMode(int mode) noexcept
{
    if (mode == m_headerMode)
        return;
    m_headerMode = mode;
    m_modified = 1;
    if (m_window.m_hWnd)
        InvalidateRect(m_window.m_hWnd, nullptr, TRUE);
}

// The layout object and content size stay, as neither is chosen or computed from the year. The
// range is the caller's concern: OnCommand checks it before the call.
void CCalFormView::SetYear(int year) noexcept
{
    if (year == m_year)
        return;
    m_year = year;
    m_modified = 1;
    if (m_window.m_hWnd)
        InvalidateRect(m_window.m_hWnd, nullptr, TRUE);
}

// The font height is the unit of every dimension in ContentSize, so a change means a new content
// size.
void CCalFormView::SetFontHeight(int points) noexcept
{
    if (points == m_font.lfHeight)
        return;
    m_font.lfHeight = points;
    m_modified = 1;
    UpdateContentSize();
}

// The legend widens the content, hence the update. The flag is not among the values
// WriteViewValues stores, and m_modified stays as it is.
void CCalFormView::SetLegendShown(bool shown) noexcept
{
    if (shown == m_legend)
        return;
    m_legend = shown;
    UpdateContentSize();
}

// ScreenUnit takes a month, so an otherwise empty one is passed that carries only the view's font.
int CCalFormView::ScreenFontHeight() noexcept
{
    SMonthView month{};
    month.font = m_font;
    return ScreenUnit(&month);
}

// Computes the picture's size from the font unit h: months are 14h by 16h, plus 2h for captions
// along one side and fixed gaps. For h = 10, QuartersHorizontal gives 3*140 + 40 + 10 = 470 by
// 4*160 + 50 = 690; header mode 0 adds 30 to the height and the legend 150 to the width, so 620 by
// 720.
SIZE CCalFormView::ContentSize(int layoutIndex, int headerMode, bool legend, int h) noexcept
{
    const int W = 14 * h, H = 16 * h, C = 2 * h;
    // An unknown layout index keeps this 1 by 1 size, to which the header and legend are still
    // added.
    SIZE size{1, 1};
    switch (ECalLayout(layoutIndex)) {
    case ECalLayout::QuartersHorizontal:
        size = SIZE{3 * W + 2 * C + 10, 4 * H + 50};
        break;
    case ECalLayout::QuartersVertical:
        size = SIZE{4 * W + 50, 3 * H + 2 * C + 20};
        break;
    case ECalLayout::DecadesHorizontal:
        size = SIZE{4 * W + 2 * C + 15, 3 * H + 40};
        break;
    case ECalLayout::DecadesVertical:
        size = SIZE{3 * W + 40, 4 * H + 2 * C + 25};
        break;
    default:
        break;
    }
    // Mode 0 takes three units, mode 1 two, and other modes add no height.
    size.cy += headerMode == 0 ? 3 * h : headerMode == 1 ? 2 * h : 0;
    if (legend)
        size.cx += W + 10;
    return size;
}

// Recomputes the scroll range after a change of layout, font, header or legend, and keeps the
// scroll position where the content still overflows.
void CCalFormView::UpdateContentSize() noexcept
{
    if (!m_window.m_hWnd)
        return;
    // Must be read before the offset is set to 0 below.
    const POINT previous = m_window.ScrollOffset();
    const SIZE size = ContentSize(m_layoutIndex, m_headerMode, m_legend, ScreenFontHeight());
    m_window.SetScrollLine(0, 0);
    m_window.SetScrollPage(0, 0);
    m_window.SetScrollSize(size.cx, size.cy);
    m_window.SetScrollOffset(0, 0);
    // Measured only after the new size is set, because scroll bars that appear or vanish change
    // the client area.
    const SIZE client = m_window.ClientSize();
    // Each axis is decided alone. Content of 620 by 720 in a client of 700 by 400 with an earlier
    // offset of (50, 120) ends at (0, 120).
    m_window.SetScrollOffset(size.cx > client.cx ? previous.x : 0, size.cy > client.cy ? previous.y : 0);
}

// ---- messages -------------------------------------------------------------------------

bool CCalFormView::OnWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept
{
    switch (msg) {
    case WM_CREATE:
        OnCreate(hWnd);
        // Returning false lets the scroll handling see the creation too.
        return false;
    case WM_SIZE:
        // A size of 0 by 0, as when minimized, neither moves the tooltip area nor marks the view
        // as modified.
        if (LOWORD(lParam) != 0 || HIWORD(lParam) != 0) {
            if (m_tooltip) {
                // The window and ID must be the pair OnCreate registered, or the tooltip control
                // won't find the tool whose rectangle is to follow the client area.
                TOOLINFOW tool{};
                tool.cbSize = sizeof tool;
                tool.hwnd = hWnd;
                tool.uId = kCalTooltipId;
                GetClientRect(hWnd, &tool.rect);
                SendMessageW(m_tooltip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
            }
            m_modified = 1;
        }
        return false;  // the scroll window keeps its client size
    case WM_PAINT:
        OnPaint(hWnd);
        result = 0;
        return true;
    case WM_ERASEBKGND: {
        RECT client{};
        GetClientRect(hWnd, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, GetSysColorBrush(COLOR_WINDOW));
        // A result other than 0 tells Windows that the background is already erased.
        result = 1;
        return true;
    }
    case WM_MOUSEMOVE:
        OnMouseMove(hWnd, wParam, lParam);
        result = 0;
        return true;
    case WM_LBUTTONDOWN:
        // The words are cast to short because coordinates can be negative: 0xFFFB means -5, not
        // 65531.
        OnLegendClick(short(LOWORD(lParam)), short(HIWORD(lParam)));
        result = 0;
        return true;
    case WM_LBUTTONDBLCLK:
        ShowDayJobs(POINT{short(LOWORD(lParam)), short(HIWORD(lParam))});
        result = 0;
        return true;
    case WM_CONTEXTMENU:
        OnContextMenu(hWnd, lParam);
        result = 0;
        return true;
    case WM_COMMAND:
        if (LOWORD(wParam) == CVC_PROPERTIES) {
            // The high word is 0 for a menu command and 1 for an accelerator, so the keyboard
            // shortcut opens the properties on the project page.
            ShowProperties(HIWORD(wParam) != 0);
            result = 0;
            return true;
        }
        if (OnCommand(LOWORD(wParam))) {
            result = 0;
            return true;
        }
        return false;
    // The parent gets WM_DESTROY while its children still exist. The tooltip handle is cleared so
    // that later messages don't use it.
    case WM_DESTROY:
        if (m_tooltip && IsWindow(m_tooltip))
            DestroyWindow(m_tooltip);
        m_tooltip = nullptr;
        if (m_jobList.m_hWnd && IsWindow(m_jobList.m_hWnd))
            DestroyWindow(m_jobList.m_hWnd);
        return false;
    default:
        return false;
    }
}

// Runs inside CreateWnd's Create call and makes the helper windows that hover and double click
// rely on.
void CCalFormView::OnCreate(HWND hWnd) noexcept
{
    m_hMenu = nullptr;
    LoadViewAccelerators(ResourceInstance(), IDR_CALVIEW_ACCELERATORS);
    if (m_printEngine)
        m_printEngine->Init(0);
    m_tooltip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 0, 0, hWnd, nullptr,
                                Library().instance, nullptr);
    if (m_tooltip) {
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = hWnd;
        tool.uId = kCalTooltipId;
        // The tool is registered with an empty text over the whole client area, as one tool for
        // all days.
        tool.lpszText = const_cast<LPWSTR>(u"");
        GetClientRect(hWnd, &tool.rect);
        SendMessageW(m_tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        // Setting a maximum width is what makes a tooltip honour line breaks; the large value
        // avoids wrapping by width.
        SendMessageW(m_tooltip, TTM_SETMAXTIPWIDTH, 0, 0xFFFFFF);
    }
    m_jobList.Create(hWnd);
}

// Draws the header and months through a chain built anew for each paint. Without a calendar only
// the erased background remains. BeginPaint and EndPaint enclose every path, as Windows would
// otherwise keep sending WM_PAINT.
void CCalFormView::OnPaint(HWND hWnd) noexcept
{
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(hWnd, &ps);
    kv::ComPtr<ICalendarSettings> calendar;
    bool headerChanged = false;
    if (dc && SUCCEEDED(GetCalendarSettings(&calendar)) && calendar) {
        const int mode = GetHeaderMode();
        if (mode != m_headerMode) {
            m_headerMode = mode;
            m_modified = 1;
            headerChanged = true;
            // This paint is clipped to the area that was invalid before, but a new header mode
            // shifts the rest as well, so a full repaint is requested.
            InvalidateRect(hWnd, nullptr, TRUE);
        }
        RECT client{};
        GetClientRect(hWnd, &client);
        HBRUSH back = CreateSolidBrush(m_colors[size_t(ECalColor::Background)]);
        FillRect(dc, &client, back);
        DeleteObject(back);
        // Caught here so that EndPaint still runs when building or drawing the chain throws.
        try {
            auto chain = MakeCalViewChain(m_headerMode, this, Layout());
            SIZE size{0, 0};
            if (chain)
                chain->Draw(&size, dc, 0, 0);
        } catch (...) {
        }
    }
    EndPaint(hWnd, &ps);
    // The header's height is part of the content: without this the last
    // row of months could not be scrolled to.
    if (headerChanged)
        UpdateContentSize();
}

bool CCalFormView::OnCommand(int id) noexcept
{
    // The layout commands only set this and leave the switch for the common tail; the other
    // commands return from within it.
    int layout = -1;
    switch (id) {
    case CVC_DECADES_HORIZONTAL:
        layout = int(ECalLayout::DecadesHorizontal);
        break;
    case CVC_DECADES_VERTICAL:
        layout = int(ECalLayout::DecadesVertical);
        break;
    case CVC_QUARTERS_HORIZONTAL:
        layout = int(ECalLayout::QuartersHorizontal);
        break;
    case CVC_QUARTERS_VERTICAL:
        layout = int(ECalLayout::QuartersVertical);
        break;
    case CVC_NEXT_YEAR:
        // At the last year the command does nothing but still counts as handled; the same goes for
        // the first year below.
        if (m_year < kCalLastYear)
            SetYear(m_year + 1);
        return true;
    case CVC_PREVIOUS_YEAR:
        if (m_year > kCalFirstYear)
            SetYear(m_year - 1);
        return true;
    case CVC_COLORS:
        ShowColorDialog();
        return true;
    case CVC_PAGE_SETUP:
        PageSetup();
        return true;
    case CVC_PRINT:
        Print();
        return true;
    case CVC_PRINT_PREVIEW:
        PrintPreview();
        return true;
    case CVC_FONT:
        ShowFontDialog();
        return true;
    default:
        return false;
    }
    // Choosing the current layout again keeps the scroll position. A new one starts at the top
    // left, and the offset is cleared first because UpdateContentSize would otherwise bring the
    // old one back.
    if (layout != m_layoutIndex) {
        SetLayout(layout);
        m_window.SetScrollOffset(0, 0);
        UpdateContentSize();
    }
    return true;
}

void CCalFormView::OnMouseMove(HWND hWnd, WPARAM wParam, LPARAM lParam) noexcept
{
    const int x = short(LOWORD(lParam)), y = short(HIWORD(lParam));
    RECT client{};
    GetClientRect(hWnd, &client);
    CCalViewStrategy* layout = Layout();
    if (!layout)
        return;
    // The right and bottom edges of a client rectangle lie outside it, hence >=.
    if (x < client.left || y < client.top || x >= client.right || y >= client.bottom) {
        layout->ClearHighlight(x, y);
        return;
    }
    layout->TrackMouse(x, y);
    if (m_tooltip) {
        // The tool was added without TTF_SUBCLASS, so the tooltip control sees mouse moves only if
        // they are relayed to it.
        MSG relayed{hWnd, WM_MOUSEMOVE, wParam, lParam, 0, {x, y}};
        SendMessageW(m_tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
    }
}

void CCalFormView::OnLegendClick(int x, int y) noexcept
{
    CCalViewStrategy* layout = Layout();
    if (!layout)
        return;
    // The legend is tested in content coordinates: a click at y 30 with the view scrolled down by
    // 200 is tested at 230.
    const POINT scroll = m_window.ScrollOffset();
    ECalColor which;
    switch (layout->HitTestLegend(x + scroll.x, y + scroll.y)) {
    case 1:
        which = ECalColor::NonStandardDay;
        break;
    case 2:
        which = ECalColor::DayOff;
        break;
    case 3:
        which = ECalColor::Holiday;
        break;
    default:
        // A click beside the swatches ends here, so which is set whenever the colour picker opens.
        return;
    }
    // A swatch's colour is no setting of the view's own: the modified flag stays.
    if (!tavrin::kit::PickColorWithCustom(m_colors[size_t(which)], SharedCustomColors()))
        return;
    if (m_window.m_hWnd)
        InvalidateRect(m_window.m_hWnd, nullptr, TRUE);
}

void CCalFormView::OnContextMenu(HWND hWnd, LPARAM lParam) noexcept
{
    POINT point{short(LOWORD(lParam)), short(HIWORD(lParam))};
    // A menu opened from the keyboard comes with -1 for both coordinates; it is then placed at the
    // window's top left corner.
    if (point.x < 0 || point.y < 0) {
        RECT window{};
        GetWindowRect(hWnd, &window);
        point = POINT{window.left, window.top};
    }
    POINT client = point;
    ScreenToClient(hWnd, &client);
    // Kept in client coordinates, and before the site is tested, so the point is stored even when
    // no menu can be shown.
    m_contextPoint = client;
    if (!m_plan.site)
        return;
    kv::ComPtr<IUnknown> unknown;
    kv::ComPtr<IGUIContextMenu> menu;
    // The menu comes from the host by this name. If it can't be had nothing opens, though the
    // message still counts as handled.
    kv::Bstr name(u"ContextMenu.1");
    if (SUCCEEDED(m_plan.site->GetGUIObjectByName(name.Get(), &unknown)) && unknown &&
        SUCCEEDED(unknown->QueryInterface(IGUIContextMenu::iid, menu.PutVoid())) && menu)
        menu->TrackPopup(hWnd, point.x, point.y);
}

}  // namespace orvane
