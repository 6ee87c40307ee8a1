// The line layout designer.
#include "designer/LineViewCtrl.h"

#include "designer/DesignerResources.h"
#include "designer/DesignerSupport.h"
#include "kit/ViewUtilities.h"

#include <kvcom/text.h>
#include <kvwin/commctrl.h>
#include <kvwin/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tavrin::designer {

namespace {

// Draws the cells of a line view type under a ruler of column boundaries and lets the user select,
// resize, split and merge them. ClassProc attaches a control object to a new window, and
// ProcessWindowMessage then routes its messages. WM_LVC_SETTYPE has to come first, as painting and
// editing do nothing without m_lineView. Cells are read afresh from the type for each paint and
// hit test, while m_boundaries is a cached list that each edit made here recomputes. m_selection
// holds cell IDs in the order they were selected, and the parent hears of changes through
// WM_LVC_SELCHANGED.
HINSTANCE LineViewInstance() noexcept
{
    return KvModuleInstance(reinterpret_cast<const void*>(&CLineViewCtrl::RegisterWndClass));
}

// The cell's font drawn at a fixed 96 dots per inch: its stored height is
// in points.
HFONT CellFont(ICellTblViewTypeInfo* info) noexcept
{
    // The font arrives as the raw 60 bytes of a LOGFONTA; the static_assert stops the build if the
    // sizes ever differ.
    unsigned char bytes[60] = {};
    if (FAILED(info->GetFont(bytes)))
        return nullptr;
    LOGFONTA font;
    static_assert(sizeof font == sizeof bytes);
    std::memcpy(&font, bytes, sizeof font);
    // A negative height asks for the character height without internal leading. 12 points become
    // -(12 * 96 / 72) = -16.
    font.lfHeight = -(font.lfHeight * 96 / 72);
    // The caller owns the font and has to delete it after selecting it out of the DC.
    return CreateFontIndirectA(&font);
}

// LineTo leaves out its end point, so a line from 0 to 20 covers pixels 0 to 19. A caller that
// needs the last pixel passes one more.
void DrawLine(HDC dc, int x1, int y1, int x2, int y2) noexcept
{
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
}

}  // namespace

// Serves only until the control takes over. DefWindowProcW is installed before SubclassWindow, so
// that the procedure the subclass replaces is the default one and not this function, which would
// create another control.
LRESULT CLineViewCtrl::ClassProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept
{
    // The window's first message: a new control takes the window over and
    // sees the message; what it leaves goes to the default procedure.
    SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&::DefWindowProcW));
    auto* control = new (std::nothrow) CLineViewCtrl();
    // On failure the window lives on as a plain one, since its procedure is already the default.
    if (!control || !control->SubclassWindow(hWnd)) {
        delete control;
        return ::DefWindowProcW(hWnd, msg, wParam, lParam);
    }
    // Sent again rather than handled here, so that it reaches the procedure SubclassWindow has
    // just installed.
    return SendMessageW(hWnd, msg, wParam, lParam);
}

bool CLineViewCtrl::RegisterWndClass() noexcept
{
    const HINSTANCE instance = LineViewInstance();
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    // Repeated calls are fine: an existing class counts as success if it uses this procedure,
    // while a foreign class of the same name gives false.
    if (GetClassInfoExW(instance, kLineViewClassName, &existing))
        return existing.lpfnWndProc == &CLineViewCtrl::ClassProc;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // Cell rectangles scale with the client area, so a change of either size has to repaint the
    // whole window.
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &CLineViewCtrl::ClassProc;
    wc.hInstance = instance;
    wc.lpszClassName = kLineViewClassName;
    return RegisterClassExW(&wc) != 0;
}

GridSize CLineViewCtrl::Grid() const noexcept
{
    RECT client{};
    GetClientRect(m_hWnd, &client);
    // A client area of 400 x 240 gives a grid of 380 x 200.
    return GridSize::OfClient(client.right - client.left, client.bottom - client.top);
}

std::vector<LayoutCell> CLineViewCtrl::ReadCells() const
{
    std::vector<LayoutCell> cells;
    CAL ids{};
    if (!m_lineView || FAILED(m_lineView->GetCellViewTypeIDs(&ids)))
        return cells;
    for (int id : TakeIds(ids)) {
        kv::ComPtr<ICellTblViewTypeInfo> info;
        LayoutCell cell{id};
        // A cell whose info or coordinates cannot be read is left out, and the others keep the
        // type's order.
        if (SUCCEEDED(m_lineView->GetCellViewTypeInfo(id, &info)) && info &&
            SUCCEEDED(info->GetCoords(&cell.x, &cell.y, &cell.w, &cell.h)))
            cells.push_back(cell);
    }
    return cells;
}

bool CLineViewCtrl::StoreCell(const LayoutCell& cell) noexcept
{
    kv::ComPtr<ICellTblViewTypeInfo> info;
    return m_lineView && SUCCEEDED(m_lineView->GetCellViewTypeInfo(cell.id, &info)) && info &&
           SUCCEEDED(info->SetCoords(cell.x, cell.y, cell.w, cell.h));
}

// Has to follow each change of cell coordinates, because the ruler and the drag work on this list
// alone. If it throws, the list ends up empty, BoundaryAt finds nothing and no drag can start.
void CLineViewCtrl::RecomputeBoundaries() noexcept
{
    try {
        m_boundaries = ComputeBoundaries(ReadCells(), Grid());
    } catch (...) {
        m_boundaries.clear();
    }
}

void CLineViewCtrl::NotifySelection() noexcept
{
    // An empty selection sends nothing. The message carries only the first ID; the parent gets the
    // rest with WM_LVC_GETSELECTION.
    if (!m_selection.empty())
        SendMessageW(GetParent(m_hWnd), WM_LVC_SELCHANGED, 0, LPARAM(m_selection.front()));
}

void CLineViewCtrl::Repaint() noexcept { InvalidateRect(m_hWnd, nullptr, TRUE); }

void CLineViewCtrl::OnSetType(ILineTblViewTypeInfo* lineView, ILineTypeInfo* dataLine) noexcept
{
    m_lineView = lineView;
    m_dataLine = dataLine;
    m_selection.clear();
    // m_dragged is an index into m_boundaries, with 0 for no drag. The list is about to be rebuilt
    // for another type, so an old index must not survive.
    m_dragged = 0;
    CAL ids{};
    if (m_lineView && SUCCEEDED(m_lineView->GetCellViewTypeIDs(&ids))) {
        const std::vector<int> cells = TakeIds(ids);
        if (!cells.empty())
            m_selection.push_back(cells.front());
    }
    RecomputeBoundaries();
}

void CLineViewCtrl::PaintRuler(HDC dc, const RECT& client) noexcept
{
    const RECT ruler{0, 0, client.right, kRulerHeight};
    FillRect(dc, &ruler, GetSysColorBrush(COLOR_BTNFACE));
    HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HGDIOBJ oldPen = SelectObject(dc, light);
    // Each boundary is a groove two pixels wide, a light line with a shadow line to its right.
    for (const Boundary& b : m_boundaries) {
        SelectObject(dc, light);
        DrawLine(dc, b.pixel + kGridLeft, 0, b.pixel + kGridLeft, kRulerHeight);
        SelectObject(dc, shadow);
        DrawLine(dc, b.pixel + kGridLeft + 1, 0, b.pixel + kGridLeft + 1, kRulerHeight);
    }
    SelectObject(dc, shadow);
    DrawLine(dc, 0, kRulerHeight - 1, client.right, kRulerHeight - 1);
    // The old pen has to return before the two are deleted, and PaintCell also relies on it: it
    // draws the cell borders with whatever pen the DC holds.
    SelectObject(dc, oldPen);
    DeleteObject(light);
    DeleteObject(shadow);

    HFONT tahoma = nullptr;
    kit::CreateTahomaFont(&tahoma);
    HGDIOBJ oldFont = tahoma ? SelectObject(dc, tahoma) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    for (size_t i = 0; i + 1 < m_boundaries.size(); ++i) {
        const int from = m_boundaries[i].pixel, to = m_boundaries[i + 1].pixel;
        if (to == from)
            continue;  // two design boundaries on one pixel: no room for a width
        char16_t text[16];
        const std::u16string width = kv::FromUtf8(std::to_string(to - from));
        // Copies the terminator too, which DrawTextW needs with a length of -1. The label is the
        // column width in pixels, so boundaries at 0 and 190 show 190.
        std::char_traits<char16_t>::copy(text, width.c_str(), std::min<size_t>(width.size() + 1, 16));
        RECT area{from + kGridLeft + 1, 0, to + kGridLeft - 1, kRulerHeight};
        DrawTextW(dc, text, -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    if (oldFont)
        SelectObject(dc, oldFont);
    if (tahoma)
        DeleteObject(tahoma);
}

// Paints in layers, each over the last: background, data cell marker and name, the cell's own
// text, border, selection frame. GDI objects created here are selected out before they are
// deleted.
void CLineViewCtrl::PaintCell(HDC dc, ICellTblViewTypeInfo* info, const LayoutCell& cell, bool selected) noexcept
{
    const RECT r = CellRect(cell, Grid());
    COLORREF back = 0xFFFFFF, ink = 0;
    info->GetColors(&back, &ink);
    HBRUSH backBrush = CreateSolidBrush(back);
    FillRect(dc, &r, backBrush);
    DeleteObject(backBrush);

    int dataCell = -1;
    info->GetDataCellID(&dataCell);
    // -1 means that no data cell is attached; the cell then gets neither marker nor name.
    if (dataCell != -1) {
        HPEN black = CreatePen(PS_SOLID, 1, 0x000000);
        HBRUSH yellow = CreateSolidBrush(0x00FFFF);
        HGDIOBJ oldPen = SelectObject(dc, black), oldBrush = SelectObject(dc, yellow);
        Ellipse(dc, r.left + 1, r.top + 1, r.left + 10, r.top + 10);
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(black);
        DeleteObject(yellow);
        kv::ComPtr<ICellInfo> dataInfo;
        kv::Bstr name;
        if (m_dataLine && SUCCEEDED(m_dataLine->GetCellInfo(dataCell, &dataInfo)) && dataInfo &&
            SUCCEEDED(dataInfo->GetName(&name))) {
            HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
            TEXTMETRICW metrics{};
            GetTextMetricsW(dc, &metrics);
            SetTextColor(dc, ink);
            const std::u16string text = name.Str();
            // The name starts at left + 10, just right of the marker, and takes one line of the
            // font's height.
            RECT area{r.left + 10, r.top, r.right, r.top + metrics.tmHeight};
            DrawTextW(dc, text.c_str(), int(text.size()), &area, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
            SelectObject(dc, oldFont);
        }
    }

    kv::Bstr text;
    int align = 0;
    info->GetText(&text);
    info->GetTextAlign(&align);
    HFONT font = CellFont(info);
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    SetTextColor(dc, ink);
    // The top 12 pixels are kept for the marker, and the sides and bottom get a margin of 4.
    RECT area{r.left + 4, r.top + 12, r.right - 4, r.bottom - 4};
    // 1 centres, 2 aligns right, and other values fall back to left.
    const UINT alignFlag = align == 1 ? DT_CENTER : align == 2 ? DT_RIGHT : DT_LEFT;
    const std::u16string shown = text.Str();
    if (!shown.empty())
        DrawTextW(dc, shown.c_str(), int(shown.size()), &area, alignFlag | DT_WORDBREAK | DT_NOPREFIX);
    if (oldFont)
        SelectObject(dc, oldFont);
    if (font)
        DeleteObject(font);

    // The border with the current (black) pen; the right edge one pixel
    // longer downwards.
    DrawLine(dc, r.left, r.top, r.right, r.top);
    DrawLine(dc, r.left, r.bottom, r.right, r.bottom);
    DrawLine(dc, r.left, r.top, r.left, r.bottom);
    DrawLine(dc, r.right, r.top, r.right, r.bottom + 1);

    // The frame lies 2 pixels inside the border and uses the text colour; the null brush keeps
    // Rectangle from filling over the text.
    if (selected) {
        HPEN dotted = CreatePen(PS_DOT, 1, ink);
        HGDIOBJ oldPen = SelectObject(dc, dotted);
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        Rectangle(dc, r.left + 2, r.top + 2, r.right - 2, r.bottom - 2);
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(dotted);
    }
}

void CLineViewCtrl::OnPaint() noexcept
{
    // BeginPaint and EndPaint run even without a type, because an area left invalid would bring
    // WM_PAINT again and again. The catch below keeps an exception from skipping EndPaint.
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(m_hWnd, &ps);
    if (dc && m_lineView) {
        RECT client{};
        GetClientRect(m_hWnd, &client);
        PaintRuler(dc, client);
        SetBkMode(dc, TRANSPARENT);
        try {
            for (const LayoutCell& cell : ReadCells()) {
                kv::ComPtr<ICellTblViewTypeInfo> info;
                if (FAILED(m_lineView->GetCellViewTypeInfo(cell.id, &info)) || !info)
                    continue;
                const bool selected = std::find(m_selection.begin(), m_selection.end(), cell.id) != m_selection.end();
                PaintCell(dc, info.Get(), cell, selected);
            }
        } catch (...) {
        }
    }
    EndPaint(m_hWnd, &ps);
}

void CLineViewCtrl::OnEraseBackground(HDC dc) noexcept
{
    RECT client{};
    GetClientRect(m_hWnd, &client);
    const int cw = client.right, ch = client.bottom;
    // Only the strips around the grid are cleared, as the ruler and the cells fill their own
    // areas. With cw = 400 the grid ends at 390, where the last cell's border is drawn, so the
    // right strip starts at 391.
    const RECT margins[] = {
        {0, kRulerHeight, kGridLeft, ch},
        {0, kRulerHeight, cw, kGridTop},
        {cw - 9, kRulerHeight, cw, ch},
        {0, ch - 9, cw, ch},
    };
    for (const RECT& r : margins)
        FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
}

void CLineViewCtrl::OnLeftButtonDown(POINT at, bool control) noexcept
{
    SetFocus(m_hWnd);
    if (!m_lineView)
        return;
    // Below the ruler a click changes the selection; on the ruler it can start a drag.
    if (at.y >= kRulerHeight) {
        int hit = -1;
        try {
            hit = HitTest(ReadCells(), Grid(), at);
        } catch (...) {
        }
        if (hit < 0)
            return;
        const auto found = std::find(m_selection.begin(), m_selection.end(), hit);
        // Worked out before the selection changes, because the notification needs it afterwards
        // and the iterator is no longer valid then.
        const bool appended = control && found == m_selection.end();
        if (control) {
            if (!appended) {
                if (m_selection.size() < 2)
                    return;  // the only selected cell stays selected
                m_selection.erase(found);
            } else {
                m_selection.push_back(hit);
            }
        } else {
            m_selection.assign(1, hit);
        }
        // Reports the cell just added, otherwise the first one left. From {3}, a Ctrl click on 5
        // gives {3, 5} and reports 5; another on 3 gives {5} and reports 5.
        SendMessageW(GetParent(m_hWnd), WM_LVC_SELCHANGED, 0, LPARAM(appended ? hit : m_selection.front()));
        Repaint();
        return;
    }
    const size_t i = BoundaryAt(m_boundaries, at.x - kGridLeft);
    if (i != 0) {
        m_dragged = i;
        // With the capture, moves and the button release still arrive when the pointer leaves the
        // window.
        SetCapture(m_hWnd);
    }
}

void CLineViewCtrl::OnMouseMove(POINT at) noexcept
{
    const int gx = at.x - kGridLeft;
    // Without a drag, a move only sets the cursor: the sizing arrows show where a click would
    // catch a boundary.
    if (m_dragged == 0) {
        const bool sizing = at.y < kRulerHeight && BoundaryAt(m_boundaries, gx) != 0;
        SetCursor(LoadCursorW(nullptr, sizing ? IDC_SIZEWE : IDC_ARROW));
        return;
    }
    const std::optional<int> moved = DraggedPosition(m_boundaries, m_dragged, gx);
    if (!moved)
        return;
    try {
        // Works on design positions, so each cell that touches the boundary moves with it,
        // whatever its row. The cells are stored during the drag, not at its end.
        const int from = m_boundaries[m_dragged].design;
        for (const LayoutCell& cell : MoveBoundary(ReadCells(), from, *moved))
            StoreCell(cell);
    } catch (...) {
    }
    // The next move needs the boundary's new design position. The drag stays clear of both
    // neighbours, so the order does not change and m_dragged still points to the same boundary.
    RecomputeBoundaries();
    Repaint();
}

void CLineViewCtrl::OnContextMenu(POINT client) noexcept
{
    if (!m_lineView || client.y < kRulerHeight)
        return;
    int hit = -1;
    try {
        hit = HitTest(ReadCells(), Grid(), client);
    } catch (...) {
    }
    // The cell under the point only decides whether the menu opens; the commands work on
    // m_selection.
    if (hit < 0)
        return;
    HMENU menu = LoadMenuW(LineViewInstance(), MAKEINTRESOURCEW(IDR_LINE_VIEW_MENU));
    HMENU popup = nullptr;
    if (menu && kit::GetFirstSubMenu(menu, &popup) == S_OK && popup) {
        POINT screen = client;
        ClientToScreen(m_hWnd, &screen);
        // For a point on no monitor, x is moved into the nearest one. rcMonitor.right is
        // exclusive, so a monitor from 0 to 1920 allows up to 1919.
        if (!MonitorFromPoint(screen, MONITOR_DEFAULTTONULL)) {
            MONITORINFO info{};
            info.cbSize = sizeof info;
            if (GetMonitorInfoW(MonitorFromPoint(screen, MONITOR_DEFAULTTONEAREST), &info))
                screen.x = std::clamp<LONG>(screen.x, info.rcMonitor.left, info.rcMonitor.right - 1);
        }
        // The chosen command comes back to this window as WM_COMMAND. The popup belongs to the
        // loaded menu, so destroying that one frees both.
        TrackPopupMenu(popup, TPM_RIGHTBUTTON, screen.x, screen.y, 0, m_hWnd, nullptr);
    }
    if (menu)
        DestroyMenu(menu);
}

void CLineViewCtrl::SelectAll() noexcept
{
    if (!m_lineView)
        return;
    CAL ids{};
    if (FAILED(m_lineView->GetCellViewTypeIDs(&ids)))
        return;
    try {
        // If TakeIds throws, the assignment does not happen and the old selection stays.
        m_selection = TakeIds(ids);
    } catch (...) {
        return;
    }
    NotifySelection();
    Repaint();
}

void CLineViewCtrl::OnSplit(SplitSide side) noexcept
{
    if (!m_lineView || m_selection.size() != 1)
        return;
    kv::ComPtr<ICellTblViewTypeInfo> info;
    LayoutCell cell{m_selection.front()};
    if (FAILED(m_lineView->GetCellViewTypeInfo(cell.id, &info)) || !info ||
        FAILED(info->GetCoords(&cell.x, &cell.y, &cell.w, &cell.h)))
        return;
    kv::ComPtr<ICellTblViewTypeInfo> added;
    int addedId = 0;
    // The new cell and its ID are obtained before any coordinates change, so a failure up to here
    // leaves the selected cell at its size.
    if (FAILED(m_lineView->CreateCellViewType(&added)) || !added || FAILED(added->GetViewCellID(&addedId)))
        return;
    const SplitResult split = Split(cell, side);
    info->SetCoords(split.kept.x, split.kept.y, split.kept.w, split.kept.h);
    added->SetCoords(split.added.x, split.added.y, split.added.w, split.added.h);
    RecomputeBoundaries();
    // The new cell becomes the selection, so a further split divides that one.
    m_selection.assign(1, addedId);
    NotifySelection();
    Repaint();
}

void CLineViewCtrl::OnMerge() noexcept
{
    // Needs exactly two different cells. The one selected first survives with its ID and
    // properties; the second is deleted.
    if (!m_lineView || m_selection.size() != 2 || m_selection[0] == m_selection[1])
        return;
    kv::ComPtr<ICellTblViewTypeInfo> first, second;
    LayoutCell a{m_selection[0]}, b{m_selection[1]};
    if (FAILED(m_lineView->GetCellViewTypeInfo(a.id, &first)) || !first ||
        FAILED(m_lineView->GetCellViewTypeInfo(b.id, &second)) || !second ||
        FAILED(first->GetCoords(&a.x, &a.y, &a.w, &a.h)) || FAILED(second->GetCoords(&b.x, &b.y, &b.w, &b.h)))
        return;
    const std::optional<LayoutCell> joined = Merge(a, b);
    if (!joined)
        return;
    // The first cell grows before the second is deleted, so if it cannot be stored, both cells
    // remain.
    if (FAILED(first->SetCoords(joined->x, joined->y, joined->w, joined->h)))
        return;
    m_lineView->DeleteCellViewType(b.id);
    m_selection.erase(m_selection.begin() + 1);
    // The ruler follows the cells at once: a merged boundary no cell uses
    // any more leaves it.
    RecomputeBoundaries();
    NotifySelection();
    Repaint();
}

// True means handled, with result as the answer; false leaves the message to further handling.
bool CLineViewCtrl::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept
{
    result = 0;
    switch (msg) {
    case WM_LVC_SETTYPE:
        OnSetType(reinterpret_cast<ILineTblViewTypeInfo*>(wParam), reinterpret_cast<ILineTypeInfo*>(lParam));
        return true;
    case WM_LVC_REDRAW:
        if (m_lineView)
            Repaint();
        return true;
    case WM_LVC_GETSELECTION:
        // The array is filled only when something is selected, and the sender frees it with
        // CoTaskMemFree, as PassSelection does.
        if (!m_selection.empty())
            kit::CopyToCountedArray(reinterpret_cast<kit::SCountedInts*>(lParam),
                                    std::vector<int32_t>(m_selection.begin(), m_selection.end()));
        result = -1;
        return true;
    case WM_PAINT:
        OnPaint();
        return true;
    case WM_ERASEBKGND:
        OnEraseBackground(reinterpret_cast<HDC>(wParam));
        // A nonzero answer tells BeginPaint that the background is done.
        result = 1;
        return true;
    case WM_LBUTTONDOWN:
        OnLeftButtonDown(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, (wParam & MK_CONTROL) != 0);
        return true;
    case WM_MOUSEMOVE:
        OnMouseMove(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return true;
    case WM_LBUTTONUP:
        if (m_dragged != 0) {
            // Cleared first, because ReleaseCapture sends WM_CAPTURECHANGED back to this window
            // before it returns.
            m_dragged = 0;
            ReleaseCapture();
        }
        return true;
    case WM_RBUTTONDOWN:
        return true;
    case WM_RBUTTONUP:
        // The position stays in client coordinates, which OnContextMenu expects and converts
        // itself. Returning true keeps the default procedure from sending a WM_CONTEXTMENU of its
        // own in screen coordinates.
        PostMessageW(m_hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_hWnd), lParam);
        return true;
    case WM_CONTEXTMENU:
        OnContextMenu(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return true;
    case WM_KEYDOWN:
        // GetKeyState is negative while the key is down.
        if (wParam == 'A' && GetKeyState(VK_CONTROL) < 0) {
            SelectAll();
            return true;
        }
        return false;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case ID_SPLIT_NEW_LEFT: OnSplit(SplitSide::NewLeft); return true;
        case ID_SPLIT_NEW_RIGHT: OnSplit(SplitSide::NewRight); return true;
        case ID_SPLIT_NEW_TOP: OnSplit(SplitSide::NewTop); return true;
        case ID_SPLIT_NEW_BOTTOM: OnSplit(SplitSide::NewBottom); return true;
        case ID_CELLS_MERGE: OnMerge(); return true;
        default: return false;
        }
    case WM_CAPTURECHANGED:
        // Losing the capture to another window ends the drag too; otherwise later moves without a
        // button would still shift the boundary. Cells already stored keep their new sizes.
        m_dragged = 0;
        return false;
    default:
        return false;
    }
}

}  // namespace tavrin::designer
