/*
 * Hosts a set of band windows around a main window, subclassing each so that mouse, keyboard and
 * activation messages pass through here first. The layout object holds the rectangles. Drags and
 * sizing bars change that model, and Materialise then derives the rows again and moves the real
 * windows, bars and container to match. Bands, windows, earlier procedures, bars and layout
 * records sit in parallel vectors, so one index means the same band in all of them. While a drag
 * runs, just an inverted frame moves on the screen. The layout works in client coordinates,
 * floating and dragged rectangles in screen coordinates, with m_clientOrigin converting between
 * them.
 */
#include "bands/PanelBar.h"

#include "bands/BandLayout.h"

#include <kvwin/windows.h>

namespace dwnd {

// The layout's measuring callback captures this, so it stays bound to the address of this object.
// The zero size it passes asks a band for its natural size, whereas DragMove gives CalcSize a
// wanted size.
CPanelBar::CPanelBar(HWND main, POINT clientOrigin)
    : m_main(main),
      m_clientOrigin(clientOrigin),
      m_layout([this](size_t band, int side) { return Measure(band, side, SIZE{0, 0}); })
{
}

namespace {

// The window property under which BandProc, a plain function without an object, finds its panel.
// AddBand sets it, and Unsubclass and WM_NCDESTROY remove it.
constexpr char16_t kPanelProperty[] = u"QMFennix.Panel";
// An edge being dragged follows the cursor only while more than this many pixels remain to the
// opposite edge. With the bottom at 300, the top follows the cursor up to y 283 and then stays
// put.
constexpr int kMinDragSpan = 16;

}  // namespace

CPanelBar::~CPanelBar()
{
    m_frame.Erase();
    Unsubclass();
}

// A null entry in m_previous marks a band that is no longer subclassed, so a second call skips it.
void CPanelBar::Unsubclass() noexcept
{
    for (size_t i = 0; i < m_windows.size(); ++i) {
        HWND window = m_windows[i];
        if (!m_previous[i] || !IsWindow(window))
            continue;
        // The old procedure goes back only while BandProc is still the outermost one. If another
        // subclass was installed on top, writing here would cut it out of the chain.
        if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC)) == &BandProc)
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_previous[i]));
        RemovePropW(window, kPanelProperty);
        m_previous[i] = nullptr;
    }
}

int CPanelBar::FindBand(HWND window) const noexcept
{
    for (size_t i = 0; i < m_windows.size(); ++i)
        if (m_windows[i] == window)
            return int(i);
    return -1;
}

LRESULT CPanelBar::BandProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    auto* panel = static_cast<CPanelBar*>(GetPropW(window, kPanelProperty));
    return panel ? panel->OnBandMessage(window, message, wParam, lParam) : 0;
}

// Hands a message to the procedure the band had before AddBand replaced it, or to the default one
// if none is recorded.
LRESULT CPanelBar::PassOn(size_t band, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    WNDPROC previous = m_previous[band];
    return previous ? CallWindowProcW(previous, m_windows[band], message, wParam, lParam)
                    : DefWindowProcW(m_windows[band], message, wParam, lParam);
}

// Cases that break let the band's own procedure see the message too; cases that return keep it
// from the band. Once m_handling is off, only the clean-up at WM_NCDESTROY still happens here.
LRESULT CPanelBar::OnBandMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    int found = FindBand(window);
    if (found < 0)
        return 0;
    const size_t band = size_t(found);
    // This is the last message a window receives. The old procedure is copied first because its
    // entry is cleared before the call, and the cleared entry makes Unsubclass pass over this
    // window later.
    if (message == WM_NCDESTROY) {
        WNDPROC previous = m_previous[band];
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        RemovePropW(window, kPanelProperty);
        m_previous[band] = nullptr;
        return previous ? CallWindowProcW(previous, window, message, wParam, lParam) : 0;
    }
    // A deleted profile's bands only wait for their windows to go.
    if (!m_handling)
        return PassOn(band, message, wParam, lParam);
    const bool floating = m_layout.bands[band].side == GDS_FLOATING;
    switch (message) {
    case GM_MENUMODE:
        m_menuMode = wParam != 0;
        break;
    case GM_CLOSEMENUS:
        m_menuMode = false;
        break;
    // In menu mode the whole window counts as client area, so a press on the caption or a border
    // arrives as a client click and starts no move or resize.
    case WM_NCHITTEST:
        if (m_menuMode)
            return HTCLIENT;
        break;
    case WM_MOUSEMOVE:
        if (m_dragging) {
            DragMove((wParam & MK_CONTROL) != 0);
            return 0;
        }
        // Hovering claims the current band only when there is none; a band already claimed keeps
        // its place until a leave, a press or a cancelled drag changes it.
        if (m_currentBand < 0)
            m_currentBand = found;
        break;
    // DragMove and EndDrag index by m_currentBand, so it must survive the cursor leaving the
    // window during a drag.
    case WM_MOUSELEAVE:
        if (!m_dragging)
            m_currentBand = -1;
        break;
    // Returning 0 in every case keeps the default handling from destroying the window. The current
    // band matches here after a press on the close box, which WM_NCLBUTTONDOWN recorded.
    case WM_CLOSE:
        // The close box of a floating band hides it; it shows again with its profile.
        if (!m_dragging && m_currentBand == found && floating)
            m_bands[band]->ShowWnd(0);
        return 0;
    // A press on the window that entered menu mode clears the current band, so that press starts
    // no drag. Otherwise a point for which the band's HitTest answers S_FALSE acts as a caption,
    // which is how a docked band without a system caption is picked up.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (m_currentBand < 0 && floating) {
            m_currentBand = found;
            m_menuModeWindow = nullptr;
        } else if (m_currentBand >= 0 && window == m_menuModeWindow) {
            m_currentBand = -1;
            m_menuModeWindow = nullptr;
        }
        if (m_currentBand >= 0 && !m_dragging &&
            m_bands[size_t(m_currentBand)]->HitTest(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)) == S_FALSE)
            StartDrag(size_t(m_currentBand), HTCAPTION);
        break;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK: {
        int hit = int(wParam);
        // HTLEFT to HTBOTTOMRIGHT is the unbroken range of the eight sizing borders and corners.
        // Returning 0 for these and the caption keeps the system's own modal move and size loop
        // from starting beside this drag.
        bool drags = hit == HTCAPTION || (hit >= HTLEFT && hit <= HTBOTTOMRIGHT);
        if (hit == HTCLOSE && !m_dragging)
            m_currentBand = found;
        if (!drags || m_dragging)
            break;
        m_currentBand = found;
        StartDrag(band, hit);
        return 0;
    }
    case WM_NCLBUTTONUP:
    case WM_LBUTTONUP:
        if (m_dragging) {
            EndDrag();
            return 0;
        }
        break;
    case WM_CONTEXTMENU:
        return 0;
    case WM_ACTIVATE:
        // All captions show one activation: the band's, the other bands' and
        // the main window's.
        if (!lParam) {
            BOOL active = LOWORD(wParam) != WA_INACTIVE;
            for (HWND other : m_windows)
                if (other != window)
                    DefWindowProcW(other, WM_NCACTIVATE, active, 0);
            DefWindowProcW(m_main, WM_NCACTIVATE, active, 0);
        } else if (LOWORD(wParam) == WA_INACTIVE) {
            DefWindowProcW(window, WM_NCACTIVATE, TRUE, 0);
        }
        break;
    // Pressing or releasing Control changes the docking choice without a mouse move, so the frame
    // is worked out again at once. A system key, a Windows key or the menu key cancels the drag.
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
        if (m_dragging) {
            if (wParam == VK_CONTROL && message != WM_SYSKEYDOWN)
                DragMove(message == WM_KEYDOWN);
            else if (message == WM_SYSKEYDOWN ||
                     (message == WM_KEYDOWN && (wParam == VK_LWIN || wParam == VK_RWIN || wParam == VK_APPS)))
                CancelDrag();
        }
        [[fallthrough]];
    case WM_SYSKEYUP:
    case WM_CHAR:
    case WM_SYSCHAR:
        // With a menu band present, keys typed into a band go to the menu instead of the band, and
        // its answer is returned.
        if (MenuWindow())
            return ToMenuBand(message, wParam, lParam);
        break;
    default: break;
    }
    return PassOn(band, message, wParam, lParam);
}

// Sets up the state that DragMove and EndDrag rely on. The hit code chooses the kind of drag:
// HTCAPTION moves the band, a border code resizes it.
void CPanelBar::StartDrag(size_t band, int hitCode) noexcept
{
    const DockBand& record = m_layout.bands[band];
    m_dragging = true;
    m_currentBand = int(band);
    m_hitCode = hitCode;
    GetWindowRect(m_windows[band], &m_dragRect);
    POINT cursor{};
    GetCursorPos(&cursor);
    if (record.side == GDS_FLOATING) {
        m_grab = POINT{cursor.x - m_dragRect.left, cursor.y - m_dragRect.top};
        SetWindowPos(m_windows[band], HWND_NOTOPMOST, m_dragRect.left, m_dragRect.top, m_dragRect.right - m_dragRect.left,
                     m_dragRect.bottom - m_dragRect.top, SWP_NOACTIVATE);
        m_dropTarget = -1;
    } else {
        // A docked band changes to its floating size when pulled away, so the cursor's offset in
        // the docked window would not fit. The grab point becomes the middle of the floating
        // width, 8 pixels down: a floating width of 300 gives (150, 8).
        m_grab = POINT{(record.floating.right - record.floating.left) / 2, 8};
        // With the focus here, the Control and cancelling keys reach this band's procedure during
        // the drag.
        SetFocus(m_windows[band]);
        m_dropTarget = m_layout.TargetAt(POINT{cursor.x - m_clientOrigin.x, cursor.y - m_clientOrigin.y});
    }
    SetCapture(m_windows[band]);
    m_frame.Draw(m_dragRect);
}

// Computes the new frame from the cursor and redraws it only if it changed. The layout and the
// windows stay untouched until EndDrag.
void CPanelBar::DragMove(bool control) noexcept
{
    if (!m_dragging || m_currentBand < 0)
        return;
    const size_t band = size_t(m_currentBand);
    POINT cursor{};
    GetCursorPos(&cursor);
    RECT frame = m_dragRect;
    if (m_hitCode == HTCAPTION) {
        // The size comes from the floating rectangle, not from m_dragRect, which may hold a docked
        // frame from the previous move.
        const RECT& floating = m_layout.bands[band].floating;
        frame.left = cursor.x - m_grab.x;
        frame.top = cursor.y - m_grab.y;
        frame.right = frame.left + (floating.right - floating.left);
        frame.bottom = frame.top + (floating.bottom - floating.top);
        m_dropTarget = -1;
        POINT client{cursor.x - m_clientOrigin.x, cursor.y - m_clientOrigin.y};
        // The layout takes and returns client coordinates. With the client origin at (100, 80), a
        // cursor at (340, 200) is asked about as (240, 120), and a docked frame starting at (0, 0)
        // is drawn at (100, 80). Without an answer the floating frame stands and no target is set.
        if (auto docked = m_layout.DockedFrame(band, client, control)) {
            frame = docked->rect;
            OffsetRect(&frame, m_clientOrigin.x, m_clientOrigin.y);
            m_dropTarget = docked->target;
        }
    } else {
        int h = m_hitCode;
        if ((h == HTTOP || h == HTTOPLEFT || h == HTTOPRIGHT) && cursor.y < frame.bottom - kMinDragSpan)
            frame.top = cursor.y;
        if ((h == HTBOTTOM || h == HTBOTTOMLEFT || h == HTBOTTOMRIGHT) && cursor.y > frame.top + kMinDragSpan)
            frame.bottom = cursor.y;
        if ((h == HTLEFT || h == HTTOPLEFT || h == HTBOTTOMLEFT) && cursor.x < frame.right - kMinDragSpan)
            frame.left = cursor.x;
        if ((h == HTRIGHT || h == HTTOPRIGHT || h == HTBOTTOMRIGHT) && cursor.x > frame.left + kMinDragSpan)
            frame.right = cursor.x;
        // The band may adjust the wanted size. The edge being pulled then gives way and the
        // opposite one holds: at HTTOPLEFT with right 500 and bottom 400, a size of 180 by 90
        // gives left 320 and top 310.
        SIZE size{frame.right - frame.left, frame.bottom - frame.top};
        if (SUCCEEDED(m_bands[band]->CalcSize(GDS_FLOATING, &size))) {
            bool keepRight = h == HTLEFT || h == HTTOPLEFT || h == HTBOTTOMLEFT;
            bool keepBottom = h == HTLEFT || h == HTTOPLEFT || h == HTTOP || h == HTTOPRIGHT;
            if (keepRight)
                frame.left = frame.right - size.cx;
            else
                frame.right = frame.left + size.cx;
            if (keepBottom)
                frame.top = frame.bottom - size.cy;
            else
                frame.bottom = frame.top + size.cy;
        }
    }
    if (!EqualRect(&frame, &m_dragRect)) {
        m_dragRect = frame;
        m_frame.Draw(frame);
    }
}

// Needs a valid m_currentBand, which StartDrag set. The frame comes off the screen before any
// window moves, because it is removed by inverting the same pixels again, and windows repainting
// beneath it would leave marks.
void CPanelBar::EndDrag() noexcept
{
    const size_t band = size_t(m_currentBand);
    m_frame.Erase();
    m_dragging = false;
    ReleaseCapture();
    try {
        // Resizing touches only the floating rectangle, so the docked rows need no new layout. A
        // drop or a float can change rows, so both go through Materialise.
        if (m_hitCode != HTCAPTION) {
            m_layout.bands[band].floating = m_dragRect;
            m_bands[band]->MoveWnd(m_dragRect);
        } else if (m_dropTarget >= 0) {
            RECT client = m_dragRect;
            OffsetRect(&client, -m_clientOrigin.x, -m_clientOrigin.y);
            m_layout.Drop(band, CDockLayout::Frame{client, m_dropTarget});
            Materialise();
        } else {
            m_layout.Float(band, m_dragRect);
            Materialise();
            m_bands[band]->ShowWnd(1);
        }
    } catch (...) {
        // The band stays where it was.
    }
    m_dropTarget = -1;
}

// The layout was not changed during the drag, so dropping the frame and the drag state is enough
// to undo it.
void CPanelBar::CancelDrag() noexcept
{
    m_frame.Erase();
    m_dragging = false;
    ReleaseCapture();
    m_currentBand = -1;
    m_dropTarget = -1;
}

// Takes a band in as floating at its present window rectangle; a null or nameless band, or one
// without a window, is ignored.
void CPanelBar::AddBand(const std::u16string& name, IGUIBand* band)
{
    HWND window = nullptr;
    if (!band || name.empty() || FAILED(band->GetWndHandle(&window)) || !window)
        return;
    RECT created{};
    GetWindowRect(window, &created);
    DockBand record;
    record.floating = created;
    record.single = band->IsSingle() == S_OK;
    record.resizeable = band->IsResizeable() == S_OK;
    // Side s sets bit s - 1, the form DockBand::CanDock tests: a band that may dock left (1) and
    // top (3) gets 1 + 4 = 5.
    for (int side = GDS_LEFT; side <= GDS_BOTTOM; ++side)
        if (band->CanDock(side) == S_OK)
            record.sides |= 1u << (side - 1);
    m_names.push_back(name);
    m_bands.emplace_back(band);
    m_created.push_back(created);
    m_placedSide.push_back(GDS_FLOATING);
    m_windows.push_back(window);
    // The old procedure and the property must be in place before BandProc is installed, since
    // BandProc finds the panel through the property and passes messages on through m_previous.
    m_previous.push_back(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC)));
    SetPropW(window, kPanelProperty, static_cast<HANDLE>(this));
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BandProc));
    m_bars.emplace_back();
    m_layout.bands.push_back(record);
    // The first band with this name receives the keyboard input; later ones of the same name are
    // ordinary bands.
    if (name == u"Menu" && !m_menuBand)
        m_menuBand = band;
}

// The given size is both the request and the buffer for the answer. If the band cannot answer, the
// result is an empty band: room for the gripper and both margins along the row, and the two
// margins across it.
SIZE CPanelBar::Measure(size_t band, int side, SIZE given) const noexcept
{
    SIZE size = given;
    if (FAILED(m_bands[band]->CalcSize(side, &size))) {
        bool vertical = side == GDS_LEFT || side == GDS_RIGHT;
        int across = kBandGripper + 2 * kBandMargin;
        size = vertical ? SIZE{2 * kBandMargin, across} : SIZE{across, 2 * kBandMargin};
    }
    return size;
}

HWND CPanelBar::BarWindow(size_t band) const noexcept { return m_bars[band] ? m_bars[band]->Window() : nullptr; }

void CPanelBar::ShowAll() noexcept
{
    m_shown = true;
    for (auto& band : m_bands)
        band->ShowWnd(1);
    for (auto& bar : m_bars)
        if (bar)
            bar->Show(true);
    POINT origin{0, 0};
    ClientToScreen(m_main, &origin);
    m_clientOrigin = origin;
    m_layout.RebuildStructure();
    m_layout.BuildDropTargets();
}

void CPanelBar::HideAll() noexcept
{
    m_shown = false;
    for (auto& band : m_bands)
        band->ShowWnd(0);
    for (auto& bar : m_bars)
        if (bar)
            bar->Show(false);
    // Emptied so that the next SetDockingArea does not start from the area used before hiding.
    m_layout.dockingArea = RECT{};
}

void CPanelBar::SetDockingArea(const RECT& area) noexcept
{
    try {
        m_layout.ChangeDockingArea(area);
    } catch (...) {
        // If the layout fails to follow, the workspace takes the whole area.
        m_layout.dockingArea = m_layout.workspace = area;
    }
    Materialise();
}

// Brings one band's window and bar in line with its record. It reads derived fields such as
// lastInRow, so RebuildStructure must have run since the last change. m_placedSide remembers the
// side the band was last told, so SetDocked is called only on a change, and before the move.
void CPanelBar::PlaceBand(size_t i) noexcept
{
    const DockBand& record = m_layout.bands[i];
    IGUIBand* band = m_bands[i];
    if (record.side == GDS_FLOATING) {
        m_bars[i].reset();
        if (m_placedSide[i] != GDS_FLOATING)
            band->SetDocked(GDS_FLOATING);
        band->MoveWnd(record.floating);
        m_placedSide[i] = GDS_FLOATING;
        return;
    }
    bool horizontal = m_layout.BarIsHorizontal(i);
    // A band that cannot be resized still has a working bar when another band follows it in the
    // row; only the last band's bar depends on its own flag. EnableBars applies the same rule.
    bool enabled = !record.lastInRow || record.resizeable;
    try {
        if (!m_bars[i])
            m_bars[i] = std::make_unique<CSplitter>(m_main, horizontal, enabled);
    } catch (...) {
        // A band without its bar still docks.
    }
    if (m_bars[i]) {
        // The bar may have been made when the band was docked at another side, so its direction is
        // set each time.
        m_bars[i]->SetHorizontal(horizontal);
        m_bars[i]->Enable(enabled);
        m_bars[i]->Move(m_layout.BarRect(i));
        m_bars[i]->Show(m_shown);
    }
    if (m_placedSide[i] != record.side)
        band->SetDocked(record.side);
    band->MoveWnd(m_layout.WindowRect(i));
    m_placedSide[i] = record.side;
}

void CPanelBar::PlaceContainer() noexcept
{
    const RECT& w = m_layout.workspace;
    if (IsWindow(m_container))
        MoveWindow(m_container, w.left, w.top, w.right - w.left, w.bottom - w.top, TRUE);
}

// Must follow a change to the layout that is to show on screen. The rows are derived first,
// because the targets, the bars and the band rectangles build on them.
void CPanelBar::Materialise() noexcept
{
    m_layout.RebuildStructure();
    m_layout.BuildDropTargets();
    for (size_t i = 0; i < m_bands.size(); ++i)
        PlaceBand(i);
    PlaceContainer();
}

void CPanelBar::EnableBars(bool menuOpen) noexcept
{
    for (size_t i = 0; i < m_bars.size(); ++i)
        if (m_bars[i])
            m_bars[i]->Enable(!menuOpen && (!m_layout.bands[i].lastInRow || m_layout.bands[i].resizeable));
}

bool CPanelBar::OnSplitter(const NMHDR& header, LPARAM point) noexcept
{
    POINT at{GET_X_LPARAM(point), GET_Y_LPARAM(point)};
    // The bar reports points relative to itself. They are mapped to the main window so that
    // successive points can be compared in one fixed system.
    MapWindowPoints(header.hwndFrom, m_main, &at, 1);
    switch (header.code) {
    case kSplitBegin:
        for (size_t i = 0; i < m_bars.size(); ++i)
            if (m_bars[i] && m_bars[i]->Window() == header.hwndFrom && m_layout.BeginSplit(i)) {
                m_splitting = true;
                m_splitPoint = at;
                GetWindowRect(header.hwndFrom, &m_splitFrame);
                m_frame.Draw(m_splitFrame);
            }
        // The notification counts as handled even if no split could begin; m_splitting then stays
        // false and later moves do nothing.
        return true;
    case kSplitMove: {
        if (!m_splitting)
            return true;
        // The layout changes in the model only; the frame shows where the
        // bar goes, and the windows follow when the drag ends.
        int kind = m_layout.SplitKind();
        bool acrossX = kind == 0 || kind == 1;
        int wanted = acrossX ? at.x - m_splitPoint.x : at.y - m_splitPoint.y;
        int placed = m_layout.MoveSplit(wanted);
        // The anchor advances only by what was placed, so the bar waits for the cursor after
        // hitting a limit. From anchor 200, a cursor at 230 asks for 30; if 20 fits, the anchor
        // becomes 220, and the bar moves back only once the cursor is below 220.
        if (placed) {
            (acrossX ? m_splitPoint.x : m_splitPoint.y) += placed;
            OffsetRect(&m_splitFrame, acrossX ? placed : 0, acrossX ? 0 : placed);
            m_frame.Draw(m_splitFrame);
        }
        return true;
    }
    case kSplitEnd:
        if (m_splitting) {
            m_frame.Erase();
            m_layout.EndSplit();
            m_splitting = false;
            Materialise();
        }
        return true;
    default: return false;
    }
}

HWND CPanelBar::MenuWindow() const noexcept
{
    HWND window = nullptr;
    if (m_menuBand)
        m_menuBand->GetWndHandle(&window);
    return IsWindow(window) ? window : nullptr;
}

// Calls the procedure beneath BandProc directly. Sending the message to the window would bring it
// back through OnBandMessage, which forwards keys here again without end.
LRESULT CPanelBar::ToMenuBand(UINT message, WPARAM wParam, LPARAM lParam) const noexcept
{
    HWND window = MenuWindow();
    int band = FindBand(window);
    auto proc = band >= 0 && m_previous[size_t(band)] ? m_previous[size_t(band)]
                                                       : reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
    return proc ? CallWindowProcW(proc, window, message, wParam, lParam) : 0;
}

// Answers true when the message is dealt with and *result holds the reply; false leaves it to the
// caller, as for the menu-mode messages, which are only noted here.
bool CPanelBar::OnMainWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) noexcept
{
    if (!m_handling)
        return false;
    switch (message) {
    case GM_MENUMODE:
        m_menuMode = wParam != 0;
        return false;
    case GM_CLOSEMENUS:
        m_menuMode = false;
        return false;
    case WM_NCHITTEST:
        if (!m_menuMode)
            return false;
        *result = HTCLIENT;
        return true;
    case WM_ACTIVATE:
        // The bands' captions show the main window's activation; a deactivated
        // main window stays drawn active while one of its bands takes over.
        if (!lParam) {
            for (HWND band : m_windows)
                DefWindowProcW(band, WM_NCACTIVATE, LOWORD(wParam) != WA_INACTIVE, 0);
        } else if (LOWORD(wParam) == WA_INACTIVE) {
            DefWindowProcW(m_main, WM_NCACTIVATE, TRUE, 0);
        }
        *result = 0;
        return true;
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!header || !OnSplitter(*header, LPARAM(wParam)))
            return false;
        *result = 0;
        return true;
    }
    case WM_MOVE:
        // A minimised window reports negative positions: the origin stays.
        if (!(LOWORD(lParam) & 0x8000) && !(HIWORD(lParam) & 0x8000))
            m_clientOrigin = POINT{LOWORD(lParam), HIWORD(lParam)};
        return false;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSCHAR:
        if (!MenuWindow())
            return false;
        *result = ToMenuBand(message, wParam, lParam);
        return true;
    default: return false;
    }
}

// Sizing bars are disabled while menus are open and return to their usual state afterwards. The
// window that entered menu mode is remembered so that OnBandMessage can recognise a press on it.
bool CPanelBar::OnThreadMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    if (!m_handling)
        return false;
    if (message == GM_MENUMODE) {
        if (wParam)
            m_menuModeWindow = window;
        EnableBars(wParam != 0);
    } else if (message == GM_CLOSEMENUS) {
        EnableBars(false);
    }
    if (message != WM_SYSKEYDOWN || !MenuWindow())
        return false;
    ToMenuBand(message, wParam, lParam);
    return true;
}

// Offers plain key messages to the menu band under its own message codes. An answer of 0 means the
// menu used the key, and true then reports it as consumed.
bool CPanelBar::OnFilterMessage(UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    if (!m_handling || (message != WM_KEYDOWN && message != WM_KEYUP) || !MenuWindow())
        return false;
    return ToMenuBand(message == WM_KEYDOWN ? GM_KEYDOWN : GM_KEYUP, wParam, lParam) == 0;
}

}  // namespace dwnd
