// The box layout editor.
#include "LineViewCtrl.h"

#include "Resources.h"

#include "tableview/kit/ViewUtilities.h"

#include <kvgdi/wingdi.h>
#include <kvwin/commctrl.h>

#include <new>

namespace nodrel {

namespace {

// The class procedure: the first message of a window makes its object,
// which then takes the window's messages; what it passes on ends here.
LRESULT BoxEditorProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept
{
    // An object already attached means the message has been through ProcessWindowMessage and was
    // passed on, so it goes to the default procedure. Without this test each passed-on message
    // would make another object.
    if (CLineViewCtrl::FromHandle(hWnd))
        return DefWindowProcW(hWnd, msg, wParam, lParam);
    auto* object = new (std::nothrow) CLineViewCtrl();
    // A failed subclass leaves the object without a window, so OnFinalMessage would never delete
    // it and it is freed here.
    if (!object || !object->SubclassWindow(hWnd)) {
        delete object;
        return DefWindowProcW(hWnd, msg, wParam, lParam);
    }
    // The window procedure is now the object's, so sending the same message again lets the new
    // object see the very first one too.
    return SendMessageW(hWnd, msg, wParam, lParam);
}

void Line(HDC dc, int x1, int y1, int x2, int y2)
{
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
}

}  // namespace

bool RegisterBoxEditorClass(HINSTANCE instance) noexcept
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // The lookup overwrites wc, so the comparison is with the procedure of the class already
    // registered. Another procedure under the same name gives false.
    if (GetClassInfoExW(instance, kBoxEditorClass, &wc))
        return wc.lpfnWndProc == &BoxEditorProc;
    wc = WNDCLASSEXW{};
    wc.cbSize = sizeof wc;
    // Layout pixels depend on the client size. These styles repaint the whole window on a resize,
    // which is why WM_SIZE just rebuilds the layout and invalidates nothing itself.
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &BoxEditorProc;
    wc.hInstance = instance;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    wc.lpszClassName = kBoxEditorClass;
    return RegisterClassExW(&wc) != 0;
}

// Reads the cells afresh from the type at each call, so the editor keeps no copy that could go
// stale. Without a type, or when the ID list fails, the result is empty. The ID array is task
// memory and is freed here.
std::vector<BoxCell> CLineViewCtrl::ReadCells()
{
    std::vector<BoxCell> cells;
    CAL ids{};
    if (!m_type || FAILED(m_type->GetCellViewCellIDs(&ids)))
        return cells;
    for (ULONG i = 0; i < ids.cElems; ++i) {
        kv::ComPtr<IObjectCellNetViewTypeInfo> cell;
        if (FAILED(m_type->GetCellViewCellInfo(ids.pElems[i], &cell)) || !cell)
            continue;  // a cell that cannot be found is skipped
        BoxCell c;
        c.id = ids.pElems[i];
        cell->GetDataCellID(&c.dataCell);
        cell->GetCoords(&c.x, &c.y, &c.r, &c.b);
        cells.push_back(c);
    }
    CoTaskMemFree(ids.pElems);
    return cells;
}

// Pairs the two lists by index, so both must stem from one ReadCells call with the order
// untouched. Just the cells whose rectangle differs are written: if a shared edge moves from 50 to
// 60, the cell with r = 50 and the one with x = 50 are stored and the rest are left alone.
void CLineViewCtrl::WriteCells(const std::vector<BoxCell>& before, const std::vector<BoxCell>& after)
{
    for (size_t i = 0; i < after.size() && i < before.size(); ++i) {
        const BoxCell& a = after[i];
        const BoxCell& b = before[i];
        if (a.x == b.x && a.y == b.y && a.r == b.r && a.b == b.b)
            continue;
        kv::ComPtr<IObjectCellNetViewTypeInfo> cell;
        if (SUCCEEDED(m_type->GetCellViewCellInfo(a.id, &cell)) && cell)
            cell->SetCoords(a.x, a.y, a.r, a.b);
    }
}

// Must run after the client size or a cell's coordinates change, because painting, hit tests and
// drags all take scale and boundaries from m_layout. Without a type it rebuilds from an empty
// list.
void CLineViewCtrl::RebuildBoundaries()
{
    RECT client{};
    GetClientRect(m_hWnd, &client);
    m_layout.SetClient(client.right, client.bottom);
    m_layout.Rebuild(ReadCells());
}

int CLineViewCtrl::HitTest(int px, int py) { return m_layout.HitTest(ReadCells(), px, py); }

void CLineViewCtrl::Select(int id)
{
    // Set before the parent is told: SendMessageW returns when the parent has finished, and an
    // NVM_SELECTED it sends meanwhile must already get the new ID. An ID of -1 is reported like
    // any other.
    m_selected = id;
    SendMessageW(GetParent(m_hWnd), NVM_SETTYPE, 0, LPARAM(id));
    InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CLineViewCtrl::SetType(IObjectNetViewTypeInfo* type)
{
    m_type = type;
    // The hit test below works on the layout, so the layout has to describe the new type first.
    RebuildBoundaries();
    Select(HitTest(1, 1));
}

void CLineViewCtrl::SplitCell(int command)
{
    // WM_COMMAND brings its ID here unfiltered, so this range check also discards commands that
    // are no split. The offset from ID_SPLIT_NEW_LEFT becomes the SplitKind: that command gives 0,
    // the next ID gives 1.
    if (!m_type || m_selected < 0 || command < ID_SPLIT_NEW_LEFT || command > ID_SPLIT_NEW_BOTTOM)
        return;
    kv::ComPtr<IObjectCellNetViewTypeInfo> selected, made;
    if (FAILED(m_type->GetCellViewCellInfo(m_selected, &selected)) || !selected)
        return;
    BoxCell cell;
    selected->GetCoords(&cell.x, &cell.y, &cell.r, &cell.b);
    BoxCell kept, half;
    CBoxLayout::Split(cell, SplitKind(command - ID_SPLIT_NEW_LEFT), kept, half);
    // The new cell is created before the selected one shrinks, so a failed creation leaves the box
    // as it was.
    if (FAILED(m_type->CreateCellViewCell(&made)) || !made)
        return;
    selected->SetCoords(kept.x, kept.y, kept.r, kept.b);
    made->SetCoords(half.x, half.y, half.r, half.b);
    int id = -1;
    made->GetViewCellID(&id);
    // Reads both cells back from the type, so their coordinates must have been stored by now. The
    // new half then becomes the selection.
    RebuildBoundaries();
    Select(id);
}

void CLineViewCtrl::OnPaint()
{
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(m_hWnd, &ps);
    if (!dc)
        return;
    if (m_type) {
        RECT client{};
        GetClientRect(m_hWnd, &client);
        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
        // Boundary pixels do not include the ruler offset, so kOrigin is added for each tick and
        // for the end of the base line.
        const auto& columns = m_layout.Columns();
        for (const ColumnBoundary& c : columns)
            Line(dc, c.pixel + CBoxLayout::kOrigin, 0, c.pixel + CBoxLayout::kOrigin, CBoxLayout::kRuler);
        if (!columns.empty())
            Line(dc, CBoxLayout::kOrigin, CBoxLayout::kRuler, columns.back().pixel + CBoxLayout::kOrigin,
                 CBoxLayout::kRuler);
        MoveToEx(dc, 0, CBoxLayout::kOrigin, nullptr);
        LineTo(dc, CBoxLayout::kRuler, CBoxLayout::kOrigin);
        LineTo(dc, CBoxLayout::kRuler, client.bottom - 10);
        LineTo(dc, 0, client.bottom - 10);
        for (int p : m_layout.Rows())
            Line(dc, 0, m_layout.Y(p), CBoxLayout::kRuler, m_layout.Y(p));

        // Fills and outlines are separate: FillRect paints the white, and the null brush keeps
        // Rectangle from covering it or the yellow mark of a cell that has a data cell.
        HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        for (const BoxCell& c : ReadCells()) {
            RECT r{m_layout.X(c.x), m_layout.Y(c.y), m_layout.X(c.r), m_layout.Y(c.b)};
            FillRect(dc, &r, white);
            if (c.dataCell != -1) {
                SelectObject(dc, yellow);
                Ellipse(dc, r.left + 1, r.top + 1, r.left + 10, r.top + 10);
                SelectObject(dc, GetStockObject(NULL_BRUSH));
            }
            // GDI leaves out the right and bottom edge of a rectangle, hence the + 1. A cell
            // ending at pixel 100 draws its border on 100, the same line as the left border of a
            // neighbour starting there.
            Rectangle(dc, r.left, r.top, r.right + 1, r.bottom + 1);
            if (c.id == m_selected) {
                HPEN dotted = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
                HGDIOBJ solid = SelectObject(dc, dotted);
                // With a black pen this mode inverts what lies beneath, and the white gaps leave
                // it unchanged. The dots are black on white and still show where the frame crosses
                // the yellow mark.
                const int oldMode = SetROP2(dc, R2_NOTXORPEN);
                Rectangle(dc, r.left + 2, r.top + 2, r.right - 1, r.bottom - 1);
                SetROP2(dc, oldMode);
                SelectObject(dc, solid);
                DeleteObject(dotted);
            }
        }
        // GDI objects must be selected out of the device context before they are deleted, so the
        // old brush goes back before yellow is destroyed.
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(yellow);
    }
    EndPaint(m_hWnd, &ps);
}

// Serves both buttons, so a right click has already selected the cell under it when the button-up
// opens the menu.
void CLineViewCtrl::OnButtonDown(int x, int y)
{
    if (!m_type)
        return;
    if (y < CBoxLayout::kRuler) {
        // 0 means no column, so boundary 0 can never be dragged. Rows use -1 for none, which
        // leaves row 0 valid.
        if (const int column = m_layout.ColumnNear(x)) {
            m_dragColumn = column;
            SetCapture(m_hWnd);
        }
    }
    if (x >= 50) {
        const int id = HitTest(x - CBoxLayout::kOrigin, y - CBoxLayout::kOrigin);
        if (id != m_selected)
            Select(id);
    } else if (const int row = m_layout.RowNear(y); row >= 0) {
        m_dragRow = row;
        SetCapture(m_hWnd);
    }
}

void CLineViewCtrl::OnMouseMove(int x, int y)
{
    if (!m_type)
        return;
    if (m_dragColumn > 0) {
        // Leaving the ruler pauses the drag without ending it; the boundary follows again once the
        // mouse returns, until the left button is released.
        if (y < CBoxLayout::kRuler) {
            std::vector<BoxCell> before = ReadCells(), after = before;
            if (m_layout.DragColumn(after, m_dragColumn, x)) {
                // Store first, then rebuild: RebuildBoundaries reads the cells back from the type
                // and would otherwise show the old positions.
                WriteCells(before, after);
                RebuildBoundaries();
                InvalidateRect(m_hWnd, nullptr, TRUE);
            }
        }
        return;
    }
    if (m_dragRow >= 0) {
        if (x < CBoxLayout::kRuler) {
            std::vector<BoxCell> before = ReadCells(), after = before;
            if (m_layout.DragRow(after, m_dragRow, y))
                WriteCells(before, after);
            SetCursor(LoadCursorW(nullptr, IDC_SIZENS));
            RebuildBoundaries();
            InvalidateRect(m_hWnd, nullptr, TRUE);
        }
        return;
    }
    if (y < CBoxLayout::kRuler)
        SetCursor(LoadCursorW(nullptr, m_layout.ColumnNear(x) ? IDC_SIZEWE : IDC_ARROW));
    else if (m_layout.AnyRowNear(y))
        SetCursor(LoadCursorW(nullptr, IDC_SIZENS));
    else
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

void CLineViewCtrl::OnContextMenu(int x, int y)
{
    if (!m_type || y < CBoxLayout::kRuler || HitTest(x - CBoxLayout::kOrigin, y - CBoxLayout::kOrigin) < 0)
        return;
    HMENU menu = LoadMenuW(ResourceModule(), MAKEINTRESOURCEW(IDR_CELL_MENU));
    if (!menu)
        return;
    HMENU popup = nullptr;
    tavrin::kit::GetFirstSubMenu(menu, &popup);
    POINT at{x, y};
    ClientToScreen(m_hWnd, &at);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    // Keeps the menu's x inside the work area of the nearest monitor. With a work area from 0 to
    // 1920, x = 1950 becomes 1919.
    if (GetMonitorInfoW(MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST), &monitor))
        at.x = std::max(monitor.rcWork.left, std::min(at.x, monitor.rcWork.right - 1));
    // The choice comes back to this window as WM_COMMAND and ends in SplitCell.
    if (popup)
        TrackPopupMenu(popup, TPM_RIGHTBUTTON, at.x, at.y, 0, m_hWnd, nullptr);
    DestroyMenu(menu);
}

bool CLineViewCtrl::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept
{
    try {
        // The casts keep the sign, since a captured mouse can be left of or above the window: a
        // low word of 0xFFFB is -5, not 65531. For messages other than mouse messages the two
        // values mean nothing.
        const int x = short(LOWORD(lParam)), y = short(HIWORD(lParam));
        switch (msg) {
        case NVM_SETTYPE:
            SetType(reinterpret_cast<IObjectNetViewTypeInfo*>(wParam));
            break;
        case NVM_REFRESH:
            RebuildBoundaries();
            InvalidateRect(m_hWnd, nullptr, TRUE);
            break;
        case NVM_SELECTED:
            result = m_selected;
            return true;
        case WM_SIZE:
            RebuildBoundaries();
            return false;
        case WM_PAINT:
            OnPaint();
            break;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
            OnButtonDown(x, y);
            break;
        case WM_MOUSEMOVE:
            OnMouseMove(x, y);
            break;
        case WM_LBUTTONUP:
            if (m_dragColumn > 0 || m_dragRow >= 0) {
                m_dragColumn = 0;
                m_dragRow = -1;
                ReleaseCapture();
            }
            break;
        case WM_RBUTTONUP:
            OnContextMenu(x, y);
            break;
        case WM_COMMAND:
            SplitCell(LOWORD(wParam));
            break;
        default:
            // False hands the message on to the window's former procedure, BoxEditorProc, which
            // gives it to DefWindowProcW.
            return false;
        }
    } catch (...) {
    }
    result = 0;
    return true;
}

}  // namespace nodrel
