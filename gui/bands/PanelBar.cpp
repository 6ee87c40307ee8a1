#include "bands/PanelBar.h"

#include "bands/BandLayout.h"

#include <kvwin/windows.h>

namespace dwnd {

CPanelBar::CPanelBar(HWND main, POINT clientOrigin)
    : m_main(main),
      m_clientOrigin(clientOrigin),
      m_layout([this](size_t band, int side) { return Measure(band, side, SIZE{0, 0}); })
{
}

CPanelBar::~CPanelBar() = default;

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
    for (int side = GDS_LEFT; side <= GDS_BOTTOM; ++side)
        if (band->CanDock(side) == S_OK)
            record.sides |= 1u << (side - 1);
    m_names.push_back(name);
    m_bands.emplace_back(band);
    m_created.push_back(created);
    m_placedSide.push_back(GDS_FLOATING);
    m_bars.emplace_back();
    m_layout.bands.push_back(record);
    if (name == u"Menu" && !m_menuBand)
        m_menuBand = band;
}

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
    m_layout.dockingArea = RECT{};
}

void CPanelBar::SetDockingArea(const RECT& area) noexcept
{
    try {
        m_layout.ChangeDockingArea(area);
    } catch (...) {
        m_layout.dockingArea = m_layout.workspace = area;
    }
    Materialise();
}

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
    bool enabled = !record.lastInRow || record.resizeable;
    try {
        if (!m_bars[i])
            m_bars[i] = std::make_unique<CSplitter>(m_main, horizontal, enabled);
    } catch (...) {
        // A band without its bar still docks.
    }
    if (m_bars[i]) {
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
    MapWindowPoints(header.hwndFrom, m_main, &at, 1);
    switch (header.code) {
    case kSplitBegin:
        for (size_t i = 0; i < m_bars.size(); ++i)
            if (m_bars[i] && m_bars[i]->Window() == header.hwndFrom && m_layout.BeginSplit(i)) {
                m_splitting = true;
                m_splitPoint = at;
            }
        return true;
    case kSplitMove: {
        if (!m_splitting)
            return true;
        int kind = m_layout.SplitKind();
        bool acrossX = kind == 0 || kind == 1;
        int wanted = acrossX ? at.x - m_splitPoint.x : at.y - m_splitPoint.y;
        int placed = m_layout.MoveSplit(wanted);
        if (placed) {
            (acrossX ? m_splitPoint.x : m_splitPoint.y) += placed;
            Materialise();
        }
        return true;
    }
    case kSplitEnd:
        if (m_splitting) {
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

LRESULT CPanelBar::ToMenuBand(UINT message, WPARAM wParam, LPARAM lParam) const noexcept
{
    HWND window = MenuWindow();
    auto proc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
    return proc ? CallWindowProcW(proc, window, message, wParam, lParam) : 0;
}

bool CPanelBar::OnMainWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) noexcept
{
    if (!m_handling)
        return false;
    switch (message) {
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

bool CPanelBar::OnFilterMessage(UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    if (!m_handling || (message != WM_KEYDOWN && message != WM_KEYUP) || !MenuWindow())
        return false;
    return ToMenuBand(message == WM_KEYDOWN ? GM_KEYDOWN : GM_KEYUP, wParam, lParam) == 0;
}

}  // namespace dwnd
