/*
 * Hosts a set of elements in one window that either floats or is docked as a child of its parent.
 * The calls build on each other: LoadParameters before CreateWnd, which uses the name and the
 * close button, and CreateWnd before AddElement, which creates the child inside the band's window.
 * Adding a child rebuilds the list of possible layouts; LayOut picks one for the docked side and
 * places the children. Windowless children receive no messages from Windows, so the band paints
 * them and passes its own messages on.
 */
#include "bands/Band.h"

#include "common/Guarded.h"
#include "ElementHelpers.h"
#include "ElementParameters.h"

#include <kvcom/text.h>
#include <kvgdi/wingdi.h>
#include <kvwin/windows.h>

namespace dwnd {

namespace {

// CanDock counts on this order: side n is bit n - 1, so side 3 tests 1 << 2 = 4, which is
// kDockTop.
enum DockSideBit : int { kDockLeft = 1, kDockRight = 2, kDockTop = 4, kDockBottom = 8 };

bool Windowless(IGUIElement* child)
{
    return child->GetWndHandle(nullptr) == S_FALSE;
}

}  // namespace

CBand::~CBand()
{
    if (m_window && IsWindow(m_window)) {
        // DestroyWindow sends messages to the window. With the pointer cleared they go to
        // DefWindowProcW; otherwise WindowProc would take and release a reference on an object
        // that is already being destroyed.
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        DestroyWindow(m_window);
    }
}

HRESULT CBand::CreateWnd(HWND parent) noexcept
{
    if (!IsWindow(parent))
        return E_FAIL;
    RegisterElementWindowClass(kBandClassName);
    DWORD style = WS_THICKFRAME | (m_closeButton ? WS_SYSMENU : 0);
    m_window = CreateWindowExW(WS_EX_TOOLWINDOW, kBandClassName, nullptr, style, 0, 0, 0, 0, parent, nullptr, nullptr,
                               nullptr);
    if (!m_window)
        return E_FAIL;
    // Until here the window runs DefWindowProcW, so the band sees none of the creation messages.
    // The pointer is stored first because WindowProc reads it for every message.
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CBand::WindowProc));
    m_dockParent = parent;
    try {
        SetWindowTextA(m_window, kv::ToAnsi(m_name).c_str());
    } catch (...) {
    }
    return S_OK;
}

HRESULT CBand::ShowWnd(int show) noexcept
{
    if (!m_window)
        return E_FAIL;
    if (show) {
        ResizeFloating();
        LayOut();
        ShowWindow(m_window, SW_SHOWNOACTIVATE);
    } else {
        ShowWindow(m_window, SW_HIDE);
    }
    return S_OK;
}

HRESULT CBand::MoveWnd(RECT position) noexcept
{
    if (!m_window)
        return E_FAIL;
    MoveWindow(m_window, position.left, position.top, position.right - position.left, position.bottom - position.top,
               TRUE);
    InvalidateRect(m_window, nullptr, FALSE);
    return S_OK;
}

HRESULT CBand::GetWndHandle(HWND* window) noexcept
{
    if (!window)
        return E_POINTER;
    if (!m_window)
        return E_FAIL;
    *window = m_window;
    return S_OK;
}

HRESULT CBand::GetWndPos(RECT* position) noexcept
{
    if (!position)
        return E_POINTER;
    *position = RECT{};
    if (m_window)
        GetWindowRect(m_window, position);
    return S_OK;
}

HRESULT CBand::AddElement(IUnknown* child) noexcept
{
    if (!child || !m_window)
        return E_FAIL;
    return common::Guarded([&]() -> HRESULT {
        kv::ComPtr<IGUIElement> element;
        if (FAILED(child->QueryInterface(IGUIElement::iid, element.PutVoid())) || !element)
            return E_FAIL;
        if (FAILED(element->CreateWnd(m_window)))
            return E_FAIL;
        // The id is the place the child is about to take in m_children, 0 for the first.
        // ActivateNeighbour works with the same places, so the order of the children must not
        // change later.
        element->SetID(int(m_children.size()));
        m_children.push_back(element);
        RebuildLayouts();
        ResizeFloating();
        if (IsWindowVisible(m_window))
            LayOut();
        return S_OK;
    });
}

HRESULT CBand::LoadParameters(IXmlNodeElement* element) noexcept
{
    if (!element)
        return E_POINTER;
    return common::Guarded([&]() -> HRESULT {
        for (const auto& [name, value, key] : ReadElementParameters(element)) {
            if (name == u"Name") {
                m_name = value;
            } else if (name == u"Dock") {
                // Each letter adds a side: "LU" gives 1 | 4 = 5. Other letters add nothing, and a
                // later "Dock" replaces an earlier one.
                m_dockSides = 0;
                for (char16_t ch : value)
                    m_dockSides |= ch == u'L' ? kDockLeft : ch == u'R' ? kDockRight : ch == u'U' ? kDockTop : ch == u'D' ? kDockBottom : 0;
            } else if (name == u"HideCloseButton") {
                m_closeButton = false;  // only the presence counts
            } else if (name == u"NotResizeable") {
                m_resizeable = false;
            } else if (name == u"Single") {
                m_single = true;
            }
        }
        return S_OK;
    });
}

HRESULT CBand::CalcSize(int mode, SIZE* size) noexcept
{
    if (!size)
        return E_POINTER;
    return BandCalcSize(m_layouts, mode, m_resizeable, Frame(), *size);
}

HRESULT CBand::Draw(HDC) noexcept
{
    if (m_window)
        InvalidateRect(m_window, nullptr, TRUE);
    return S_OK;
}

HRESULT CBand::CanDock(int side) noexcept
{
    if (side < GDS_LEFT || side > GDS_BOTTOM)
        return S_FALSE;
    return (m_dockSides & (1 << (side - 1))) ? S_OK : S_FALSE;
}

HRESULT CBand::HitTest(int x, int y) noexcept
{
    for (auto& child : m_children) {
        RECT rc{};
        // A separator answers IsEnabled with E_NOTIMPL and is passed over, so a point on it counts
        // as empty band. A child that answers S_FALSE is still a hit.
        if (FAILED(child->IsEnabled()) || FAILED(child->GetWndPos(&rc)))
            continue;
        if (x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom)
            return S_OK;
    }
    return S_FALSE;
}

HRESULT CBand::SetDocked(int side) noexcept
{
    if (!m_window)
        return E_FAIL;
    if (side == m_dockedSide)
        return S_OK;
    // A side that the band does not allow is no error: the call succeeds and the band stays as it
    // is.
    if (side != GDS_FLOATING && CanDock(side) != S_OK)
        return S_OK;
    auto setStyle = [&](int index, LONG_PTR value) {
        if (GetWindowLongPtrW(m_window, index) != value)
            SetWindowLongPtrW(m_window, index, value);
    };
    LONG_PTR style = GetWindowLongPtrW(m_window, GWL_STYLE);
    LONG_PTR exStyle = GetWindowLongPtrW(m_window, GWL_EXSTYLE);
    if (side != GDS_FLOATING) {
        setStyle(GWL_EXSTYLE, exStyle & ~LONG_PTR(WS_EX_TOOLWINDOW));
        // SetParent does not change WS_CHILD by itself, so the style is switched first: inside the
        // parent the band is a child without caption or sizing frame.
        setStyle(GWL_STYLE, (style & ~LONG_PTR(WS_CAPTION | WS_SYSMENU | WS_THICKFRAME)) | WS_CHILD);
        SetParent(m_window, m_dockParent);
    } else {
        LONG_PTR floating = (style & ~LONG_PTR(WS_CHILD)) | WS_CAPTION | WS_THICKFRAME | (m_closeButton ? WS_SYSMENU : 0);
        setStyle(GWL_STYLE, floating);
        setStyle(GWL_EXSTYLE, exStyle | WS_EX_TOOLWINDOW);
        SetParent(m_window, nullptr);
    }
    // LayOut reads m_dockedSide, so it is set first. The children get the side as their mode,
    // which LayOut may replace with the mode of their placement.
    m_dockedSide = side;
    for (auto& child : m_children)
        child->SetLayoutMode(side);
    LayOut();
    return S_OK;
}

BandMeasure CBand::Measurer() const
{
    // A child whose CalcSize fails, as the default in CElementBase does, yields false. The
    // function holds this and must not outlive the band.
    return [this](int index, int mode, SIZE& size) {
        return SUCCEEDED(m_children[size_t(index)]->CalcSize(mode, &size));
    };
}

void CBand::RebuildLayouts()
{
    m_separators.clear();
    // A child that leaves IsEnabled at the E_NOTIMPL of CElementBase counts as a separator, so an
    // element the user can operate has to override it. m_separators runs parallel to m_children.
    for (auto& child : m_children)
        m_separators.push_back(child->IsEnabled() == E_NOTIMPL);
    m_layouts = BuildBandLayouts(m_separators, Measurer());
    // The old index could lie beyond the end of the new list.
    m_currentLayout = 0;
}

void CBand::LayOut()
{
    if (m_layouts.empty())
        return;
    m_currentLayout = BandLayoutForSide(m_layouts, m_dockedSide, m_currentLayout);
    for (const BandPlacement& place :
         PlaceBandChildren(m_layouts[m_currentLayout], m_separators, Measurer(), m_dockedSide)) {
        IGUIElement* child = m_children[size_t(place.index)];
        if (place.mode != 0)
            child->SetLayoutMode(place.mode);
        child->MoveWnd(place.rect);
        InvalidateRect(m_window, &place.rect, FALSE);
    }
}

SIZE CBand::Frame() const
{
    RECT window{}, client{};
    if (!m_window || !GetWindowRect(m_window, &window) || !GetClientRect(m_window, &client))
        return SIZE{0, 0};
    return SIZE{(window.right - window.left) - (client.right - client.left),
                (window.bottom - window.top) - (client.bottom - client.top)};
}

void CBand::ResizeFloating()
{
    if (m_dockedSide != GDS_FLOATING || m_layouts.empty() || !m_window)
        return;
    RECT window{};
    GetWindowRect(m_window, &window);
    SIZE frame = Frame();
    const BandLayout& layout = m_layouts[std::min(m_currentLayout, m_layouts.size() - 1)];
    // A layout gives the client size, so the frame is added: 200 by 24 with a frame of 6 by 30
    // makes a window of 206 by 54. WM_SIZE then reports 200 by 24, and OnMessage finds the layout
    // by that exact match.
    SetWindowPos(m_window, nullptr, 0, 0, layout.width + frame.cx, layout.height + frame.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CBand::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    auto* band = reinterpret_cast<CBand*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!band)
        return DefWindowProcW(window, message, wParam, lParam);
    try {
        // The band outlives a message sent to it from inside one of its children.
        kv::ComPtr<IGUIBand> keep(band);
        return band->OnMessage(message, wParam, lParam);
    } catch (...) {
        return 0;
    }
}

LRESULT CBand::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE: {
        UINT width = LOWORD(lParam), height = HIWORD(lParam);
        // A size that matches no layout leaves the index at 0 and the children where they are. Of
        // two layouts with the same size, the first is taken.
        m_currentLayout = 0;
        for (size_t i = 0; i < m_layouts.size(); ++i)
            if (UINT(m_layouts[i].width) == width && UINT(m_layouts[i].height) == height) {
                m_currentLayout = i;
                LayOut();
                break;
            }
        break;
    }
    case WM_PAINT:
        OnPaint();
        return 0;
    // PaintBuffered fills the whole client area, so erasing it beforehand would only cause
    // flicker.
    case WM_ERASEBKGND:
        return 0;
    case WM_NCHITTEST:
        if (m_dockedSide != GDS_FLOATING) {
            POINT cursor{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            RECT window{};
            GetWindowRect(m_window, &window);
            int along = (m_dockedSide == GDS_LEFT || m_dockedSide == GDS_RIGHT) ? cursor.y - window.top
                                                                                : cursor.x - window.left;
            // HTCAPTION lets Windows move the docked band as if it were held by a title bar. The
            // gripper is at the top of a band docked left or right, and at the left end otherwise.
            return along >= 0 && along <= kBandGripper ? HTCAPTION : HTCLIENT;
        }
        break;
    case WM_SYSKEYDOWN:
        if (wParam == VK_F10 && !m_children.empty()) {
            MSG msg{m_window, GM_ACTIVATE, 1, 0, 0, {0, 0}};
            m_children.front()->ProcessMessage(&msg);
            return 0;
        }
        break;
    case GM_PREVELEMENT:
        ActivateNeighbour(int(wParam), -1);
        return 0;
    case GM_NEXTELEMENT:
        ActivateNeighbour(int(wParam), +1);
        return 0;
    case GM_KEYDOWN:
    case GM_KEYUP:
        // The answer turns Route's round: 0 when a child took the key, 1 when none did.
        return Route(message, wParam, lParam) ? 0 : 1;
    case WM_MOUSEMOVE:
        // WM_MOUSELEAVE reaches the children only while the band asks for it.
        if (!m_tracking) {
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, m_window, 0};
            m_tracking = TrackMouseEvent(&track) != FALSE;
        }
        break;
    case WM_MOUSELEAVE:
        // Windows drops the tracking request once it has sent WM_MOUSELEAVE, so the next mouse
        // move has to ask again.
        m_tracking = false;
        break;
    default: break;
    }
    if (Route(message, wParam, lParam))
        return 0;
    return DefWindowProcW(m_window, message, wParam, lParam);
}

bool CBand::Route(UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG msg{m_window, message, wParam, lParam, 0, {0, 0}};
    // A copy: a child may change the band while it handles the message.
    std::vector<kv::ComPtr<IGUIElement>> children = m_children;
    // The children are asked in order, and the first that answers 1, which is S_FALSE, ends the
    // search; S_OK means the message was not taken.
    for (auto& child : children)
        if (Windowless(child) && child->ProcessMessage(&msg) == 1)
            return true;
    return false;
}

void CBand::ActivateNeighbour(int from, int step)
{
    int count = int(m_children.size());
    if (from < 0 || from >= count)
        return;
    int j = from;
    for (int tries = 0; tries < count; ++tries) {
        // Adding count keeps the remainder from going negative: from 0 with step -1 among 5
        // children, (0 - 1 + 5) % 5 = 4.
        j = (j + step + count) % count;
        // Backward, the search ends when it is back at its start. Forward, the last try is the
        // start itself, which is activated again if no other child is enabled.
        if (step < 0 && j == from)
            return;
        if (m_children[size_t(j)]->IsEnabled() == S_OK) {
            MSG msg{m_window, GM_ACTIVATE, 1, 0, 0, {0, 0}};
            m_children[size_t(j)]->ProcessMessage(&msg);
            return;
        }
    }
}

void CBand::OnPaint()
{
    PaintBuffered(m_window, [&](HDC dc, const RECT& client) {
        if (m_dockedSide != GDS_FLOATING)
            DrawGripper(dc, client);
        for (auto& child : m_children)
            if (child->GetWndHandle(nullptr) != S_OK)
                child->Draw(dc);
    });
}

void CBand::DrawGripper(HDC dc, const RECT& client) const
{
    int w = client.right, h = client.bottom;
    // The gripper is two ridges, each a light line with a dark one beside it, at 3 and 4 and at 6
    // and 7. LineTo leaves out its end point, so with h = 24 the upright lines run from y = 22 to
    // 3.
    if (m_dockedSide == GDS_LEFT || m_dockedSide == GDS_RIGHT) {
        DrawSystemLine(dc, COLOR_BTNHIGHLIGHT, 0, 0, w - 1, 0);
        DrawSystemLine(dc, COLOR_BTNHIGHLIGHT, 2, 3, w - 3, 3);
        DrawSystemLine(dc, COLOR_BTNHIGHLIGHT, 2, 6, w - 3, 6);
        DrawSystemLine(dc, COLOR_BTNSHADOW, 2, 4, w - 3, 4);
        DrawSystemLine(dc, COLOR_BTNSHADOW, 2, 7, w - 3, 7);
    } else {
        DrawSystemLine(dc, COLOR_BTNHIGHLIGHT, 3, h - 2, 3, 2);
        DrawSystemLine(dc, COLOR_BTNHIGHLIGHT, 6, h - 2, 6, 2);
        DrawSystemLine(dc, COLOR_BTNSHADOW, 4, h - 2, 4, 2);
        DrawSystemLine(dc, COLOR_BTNSHADOW, 7, h - 2, 7, 2);
    }
}

}  // namespace dwnd
