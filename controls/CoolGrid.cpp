// The grid control: model, messages and input.
#include "CoolGrid.h"

#include "ControlPainting.h"

#include "common/ui/AnsiText.h"

#include <kvwin/commctrl.h>

#include <algorithm>
#include <set>

namespace hestrum {

namespace {

// The high bit of the state means the key is down, which makes the SHORT negative.
bool CtrlHeld() { return GetKeyState(VK_CONTROL) < 0; }

// The column defaults of a new grid column: read-only, 100 pixels, the
// window colours of the moment.
GridColumn ColumnDefaults()
{
    GridColumn c;
    c.textColor = GetSysColor(COLOR_WINDOWTEXT);
    c.bkColor = GetSysColor(COLOR_WINDOW);
    return c;
}

}  // namespace

CCoolGrid::~CCoolGrid()
{
    if (m_editFont)
        DeleteObject(m_editFont);
}

LRESULT CCoolGrid::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case CGM_INSERTCOLUMNW:
    case CGM_INSERTCOLUMNA:
    case CGM_GETCOLUMNW:
    case CGM_GETCOLUMNA:
    case CGM_SETCOLUMNW:
    case CGM_SETCOLUMNA:
    case CGM_DELETECOLUMN:
    case CGM_DELETEALLCOLUMNS:
        return OnColumnMessage(msg, wParam, lParam);
    case CGM_SETROWSOURCE:
        return OnSetRowSource(reinterpret_cast<IUnknown*>(wParam));
    case CGM_GETSELCOUNT:
        return LRESULT(m_selection.SelectedRows().size());
    case CGM_GETSELROWS:
        return OnGetSelRows(reinterpret_cast<int*>(wParam));
    case CGM_SETKEYCOLUMNW:
    case CGM_SETKEYCOLUMNA: {
        // A null name switches row keys off; the key messages then return 0.
        if (!wParam)
            return OnSetKeyColumn(nullptr);
        const std::u16string name = msg == CGM_SETKEYCOLUMNW ? std::u16string(reinterpret_cast<const char16_t*>(wParam))
                                                             : common::FromAnsi(reinterpret_cast<const char*>(wParam));
        return OnSetKeyColumn(&name);
    }
    case CGM_GETSELKEYS:
        return OnGetSelKeys(reinterpret_cast<int*>(wParam));
    case CGM_SELECTROWS:
        return OnSelectRows(reinterpret_cast<const int*>(wParam), int(lParam));
    case CGM_SELECTKEYS:
        return OnSelectKeys(reinterpret_cast<const int*>(wParam), int(lParam));
    case CGM_GETCOLUMNCOUNT:
        return m_columns.Count();
    case WM_CREATE:
        OnCreate(reinterpret_cast<const CREATESTRUCTW*>(lParam));
        return 0;
    case WM_DESTROY:
        KillTimer(m_hWnd, kGridIdleTimer);
        break;
    case WM_SIZE:
        // A size with a zero side, as when the window is minimised, leaves the layout and an open
        // editor alone. Otherwise the edit ends first, because the new layout can move its cell.
        if (LOWORD(lParam) && HIWORD(lParam)) {
            EndEdit();
            Relayout();
        }
        return 0;
    case WM_SETFONT:
        m_font = FontDescription(reinterpret_cast<HGDIOBJ>(wParam));
        Relayout();
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        m_focus = msg == WM_SETFOCUS;
        InvalidateRect(m_hWnd, nullptr, FALSE);
        break;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_GETDLGCODE:
        // Inside a dialog this brings the arrow keys to OnKeyDown instead of moving the focus to
        // another control.
        return DLGC_WANTARROWS;
    case WM_KEYDOWN:
        OnKeyDown(UINT(wParam));
        return 0;
    case WM_LBUTTONDOWN:
        OnLButtonDown(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_LBUTTONUP:
        // m_resizing is -1 unless a column border is being dragged, so an ordinary button release
        // does not touch the capture.
        if (m_resizing >= 0) {
            m_resizing = -1;
            ReleaseCapture();
        }
        return 0;
    case WM_LBUTTONDBLCLK:
        StartEdit(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    // Each wheel message moves one row, whatever the size of its delta. m_vbar is passed as the
    // sender because OnVScroll ignores any other bar.
    case WM_MOUSEWHEEL: {
        // The wheel leaves an edit in progress alone.
        OnVScroll(GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? SB_LINEUP : SB_LINEDOWN, m_vbar, false);
        return 0;
    }
    case WM_VSCROLL:
        OnVScroll(LOWORD(wParam), reinterpret_cast<HWND>(lParam));
        return 0;
    case WM_HSCROLL:
        OnHScroll(LOWORD(wParam), reinterpret_cast<HWND>(lParam));
        return 0;
    case WM_TIMER:
        if (wParam == kGridIdleTimer)
            OnTimer();
        return 0;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header && header->idFrom == UINT_PTR(kGridEditorId) && header->code == kEditorCommitCode)
            OnEditorCommit();
        return 0;
    }
    }
    return DefWindowProcA(m_hWnd, msg, wParam, lParam);
}

// Both notices carry the new cell, the cell notice going first. A move from row 2, column 1 to
// column 3 sends CGN_CURCELLCHANGED alone; a move to row 3 sends both. The parent handles them
// before the repaint is requested.
void CCoolGrid::OnCurrentCellChanged(int oldRow, int oldColumn, int newRow, int newColumn)
{
    auto notify = [&](int code) {
        NMCGCELL n{};
        n.hdr.hwndFrom = m_hWnd;
        n.hdr.idFrom = UINT_PTR(GetDlgCtrlID(m_hWnd));
        n.hdr.code = UINT(code);
        n.row = newRow;
        n.column = newColumn;
        SendMessageW(GetParent(m_hWnd), WM_NOTIFY, WPARAM(n.hdr.idFrom), reinterpret_cast<LPARAM>(&n));
    };
    if (oldRow != newRow || oldColumn != newColumn)
        notify(CGN_CURCELLCHANGED);
    if (oldRow != newRow)
        notify(CGN_CURROWCHANGED);
    InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CCoolGrid::OnRowSelectionChanged(int, bool) { InvalidateRect(m_hWnd, nullptr, FALSE); }

LRESULT CCoolGrid::OnColumnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* record = reinterpret_cast<CGCOLUMN*>(lParam);
    const int index = int(wParam);
    const ColumnTextForm form = (msg == CGM_INSERTCOLUMNA || msg == CGM_GETCOLUMNA || msg == CGM_SETCOLUMNA)
                                    ? ColumnTextForm::Ansi
                                    : ColumnTextForm::Wide;
    switch (msg) {
    case CGM_INSERTCOLUMNW:
    case CGM_INSERTCOLUMNA: {
        if (!record)
            return -1;
        const int at = m_columns.Insert(index, *record, form, ColumnDefaults());
        // Cached rows hold their texts by column position, so they no longer fit once a column is
        // inserted or removed.
        DropRows();
        Relayout();
        return at;
    }
    case CGM_GETCOLUMNW:
    case CGM_GETCOLUMNA:
        return record && m_columns.Get(index, *record, form) ? 1 : 0;
    case CGM_SETCOLUMNW:
    case CGM_SETCOLUMNA:
        if (!record || !m_columns.Set(index, *record, form))
            return 0;
        Relayout();
        return 1;
    case CGM_DELETECOLUMN:
        if (!m_columns.Delete(index))
            return 0;
        DropRows();
        Relayout();
        return 1;
    default:  // CGM_DELETEALLCOLUMNS
        m_columns.Clear();
        DropRows();
        Relayout();
        return 1;
    }
}

// Forgets the edited cell without ending the edit, and resets the cache for the present row count.
// A caller that changes m_geo.rowCount must therefore do so first.
void CCoolGrid::DropRows()
{
    m_editRow = m_editColumn = -1;
    m_cache.Reset(m_geo.rowCount);
}

LRESULT CCoolGrid::OnSetRowSource(IUnknown* source)
{
    // The edit ends while the old source, rows and cache are still in place.
    EndEdit();
    m_source = nullptr;
    // An object without this interface leaves m_source null, and the grid is then empty, just as
    // for a null source.
    if (source)
        source->QueryInterface(IID_ICoolGridRowSource, m_source.PutVoid());
    LONG count = 0;
    // A failed call or a negative count is treated as no rows, so the code that follows can rely
    // on a count of 0 or more.
    if (!m_source || FAILED(m_source->GetRowCount(&count)) || count < 0)
        count = 0;
    m_geo.rowCount = int(count);
    DropRows();
    m_selection.Clear();
    // The first cell becomes current only when there is one, which takes at least one row and one
    // column.
    if (m_geo.rowCount > 0 && m_columns.Count() > 0)
        m_selection.SetCurrent(0, 0);
    Relayout();
    return 1;
}

// The buffer comes without a size, so the caller must provide room for as many numbers as
// CGM_GETSELCOUNT returns.
LRESULT CCoolGrid::OnGetSelRows(int* rows)
{
    if (!rows)
        return 0;
    for (int row : m_selection.SelectedRows())
        *rows++ = row;
    return 1;
}

LRESULT CCoolGrid::OnSetKeyColumn(const std::u16string* name)
{
    m_keyFlag = name != nullptr;
    m_keyName = name ? *name : std::u16string();
    // Rows cached before carry no key (or another column's): read them again.
    DropRows();
    InvalidateRect(m_hWnd, nullptr, FALSE);
    return 1;
}

// Fills `row` from the source: one text for each column that `row.texts` has room for, and the key
// if a key column is set. Any failed call returns false and can leave the row half filled, so its
// contents count only on true.
bool CCoolGrid::ReadRow(int index, GridRow& row) const
{
    if (!m_source || index < 0 || index >= m_geo.rowCount)
        return false;
    for (int column = 0; column < m_columns.Count() && column < int(row.texts.size()); ++column) {
        kv::Bstr text;
        if (FAILED(m_source->GetCellText(index, column, m_columns[column].name.c_str(), &text)))
            return false;
        row.texts[size_t(column)] = text.View();
    }
    if (m_keyFlag) {
        LONG key = -1;
        if (FAILED(m_source->GetRowKey(index, m_keyName.c_str(), &key)))
            return false;
        row.key = key;
    }
    return true;
}

// Writes one key for each selected row, in the same order as CGM_GETSELROWS. A row that cannot be
// read gives -1 instead of being left out, so the two lists stay in step. The buffer needs room
// for the whole selection.
LRESULT CCoolGrid::OnGetSelKeys(int* keys)
{
    const std::vector<int> rows = m_selection.SelectedRows();
    if (!m_keyFlag || !m_source || !keys || rows.empty())
        return 0;
    auto reader = [this](int index, GridRow& row) { return ReadRow(index, row); };
    for (int row : rows) {
        if (const GridRow* cached = m_cache.Find(row)) {
            *keys++ = cached->key;
            continue;
        }
        GridRow looked;
        *keys++ = m_cache.Peek(row, m_columns.Count(), reader, looked) ? looked.key : -1;
    }
    return 1;
}

// A negative result from the selection means there is no row to show, so the view stays where it
// is.
void CCoolGrid::SelectList(const std::vector<int>& rows)
{
    const int first = m_selection.SelectList(rows, m_geo.rowCount);
    if (first >= 0)
        ScrollIntoView(first, 0);
}

LRESULT CCoolGrid::OnSelectRows(const int* rows, int count)
{
    if (!rows || count <= 0)
        return 0;
    const std::vector<int> list(rows, rows + count);
    // At least one row must exist; otherwise the present selection stays and the message returns
    // 0.
    if (std::none_of(list.begin(), list.end(), [&](int r) { return r >= 0 && r < m_geo.rowCount; }))
        return 0;
    SelectList(list);
    return 1;
}

// Goes through all rows, asking the source about those not in the cache, so the cost grows with
// the row count. Every row with a wanted key is selected, even if several share one, and keys that
// match no row are ignored. Without a match the selection stays as it was.
LRESULT CCoolGrid::OnSelectKeys(const int* keys, int count)
{
    if (!m_keyFlag || !m_source || !keys || count <= 0)
        return 0;
    const std::set<int> wanted(keys, keys + count);
    auto reader = [this](int index, GridRow& row) { return ReadRow(index, row); };
    std::vector<int> rows;
    for (int row = 0; row < m_geo.rowCount; ++row) {
        int key = -1;
        if (const GridRow* cached = m_cache.Find(row)) {
            key = cached->key;
        } else {
            GridRow looked;
            // An unreadable row is skipped, so that it cannot match a wanted key of -1.
            if (!m_cache.Peek(row, m_columns.Count(), reader, looked))
                continue;
            key = looked.key;
        }
        if (wanted.count(key))
            rows.push_back(row);
    }
    if (rows.empty())
        return 0;
    SelectList(rows);
    return 1;
}

// A row outside the wholly visible ones becomes the top row, and the horizontal offset is then
// left alone. For a visible row only the offset moves: with the area ending at 300 and a cell from
// 260 to 340 it grows by 40. The scroll bars are set last, from the final values.
void CCoolGrid::ScrollIntoView(int row, int column)
{
    if (column < 0)
        column = 0;
    if (row < m_geo.topRow || row > m_geo.lastWholeRow) {
        m_geo.topRow = std::clamp(row, 0, std::max(m_geo.rowCount - 1, 0));
    } else {
        const RECT cell = m_geo.CellRect(row, column, CachedHeight());
        const RECT area = ClientArea();
        if (cell.right > area.right && cell.left < area.right)
            m_geo.offset += cell.right - area.right;
        else if (cell.left < area.left && cell.right > area.left)
            m_geo.offset -= area.left - cell.left;
        m_geo.offset = std::max(m_geo.offset, 0);
    }
    SetScrollPos(m_vbar, SB_CTL, m_geo.topRow, TRUE);
    SetScrollPos(m_hbar, SB_CTL, m_geo.offset, TRUE);
    InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CCoolGrid::OnKeyDown(UINT key)
{
    const int row = m_selection.CurrentRow(), column = m_selection.CurrentColumn();
    const int lastRow = m_geo.rowCount - 1, lastColumn = m_columns.Count() - 1;
    switch (key) {
    case VK_PRIOR:
        if (m_geo.topRow > 0) {
            // Page Up moves a fixed 20 rows and makes the new top row current: from 50 to 30, from
            // 12 to 0.
            m_geo.topRow = std::max(m_geo.topRow - 20, 0);
            m_selection.SetCurrent(m_geo.topRow, column);
            ScrollIntoView(m_geo.topRow, column);
        }
        break;
    case VK_NEXT:
        // Page Down takes the last wholly visible row as the new top: with rows 10 to 24 in view,
        // row 24 becomes both top and current. When the last row is already wholly visible the key
        // does nothing.
        if (m_geo.lastWholeRow >= 0 && m_geo.lastWholeRow < lastRow) {
            const int target = m_geo.lastWholeRow;
            m_selection.SetCurrent(target, column);
            // The target is now both the top row and the recorded last whole row, so
            // ScrollIntoView adjusts only the horizontal offset.
            m_geo.topRow = target;
            ScrollIntoView(target, column);
        }
        break;
    // Home and End move along the current row; with Ctrl they move to the first or last row and
    // keep the column.
    case VK_HOME:
        if (CtrlHeld())
            m_selection.SetCurrent(0, column);
        else
            m_selection.SetCurrent(row, 0);
        ScrollIntoView(m_selection.CurrentRow(), m_selection.CurrentColumn());
        break;
    case VK_END:
        if (CtrlHeld())
            m_selection.SetCurrent(lastRow, column);
        else
            m_selection.SetCurrent(row, lastColumn);
        ScrollIntoView(m_selection.CurrentRow(), m_selection.CurrentColumn());
        break;
    case VK_UP:
    case VK_DOWN: {
        const int target = key == VK_UP ? row - 1 : row + 1;
        if (key == VK_UP ? row <= 0 : row >= lastRow)
            break;
        m_selection.SetCurrent(target, column);
        ScrollIntoView(target, column);
        // Paints at once, so that a held arrow key shows each step instead of having its repaints
        // merged.
        UpdateWindow(m_hWnd);
        break;
    }
    case VK_LEFT:
    case VK_RIGHT:
        if (key == VK_LEFT ? column <= 0 : column >= lastColumn)
            break;
        m_selection.SetCurrent(row, key == VK_LEFT ? column - 1 : column + 1);
        UpdateWindow(m_hWnd);
        break;
    }
}

// Gives the geometry the heights of cached rows and -1 for the others, without asking the source.
// The function keeps `this`, so it must not outlive the grid.
CGridGeometry::RowHeight CCoolGrid::CachedHeight() const
{
    return [this](int row) {
        const GridRow* cached = m_cache.Find(row);
        return cached ? cached->height : -1;
    };
}

GridHitResult CCoolGrid::HitTest(int x, int y) const { return m_geo.HitTest(x, y, CachedHeight()); }

void CCoolGrid::OnLButtonDown(int x, int y)
{
    // Taking the focus sends WM_KILLFOCUS to an editor that has it, the same message EndEdit
    // sends, before the click changes the selection.
    SetFocus(m_hWnd);
    const GridHitResult hit = HitTest(x, y);
    switch (hit.kind) {
    case GridHit::Border:
        m_resizing = hit.column;
        // The capture keeps mouse moves coming when the pointer leaves the grid during the drag;
        // the button release gives it back.
        SetCapture(m_hWnd);
        break;
    case GridHit::Cell:
        m_selection.SetCurrent(hit.row, hit.column);
        break;
    case GridHit::RowNumber:
        // With Ctrl a click on the row number toggles that row and leaves the others alone.
        // Without it, a click on 5 while 2 and 5 are selected leaves only 5, and another click on
        // 5 clears the set.
        if (CtrlHeld()) {
            if (m_selection.IsInSet(hit.row))
                m_selection.Remove(hit.row);
            else
                m_selection.Add(hit.row);
        } else if (m_selection.Set().size() == 1 && m_selection.IsInSet(hit.row)) {
            m_selection.Remove(hit.row);
        } else {
            m_selection.SelectOnly(hit.row);
        }
        break;
    default:
        break;
    }
}

void CCoolGrid::OnMouseMove(int x, int y)
{
    if (m_resizing < 0) {
        const bool border = HitTest(x, y).kind == GridHit::Border;
        // The grid's window class is registered without a cursor, so the grid sets one itself on
        // each move.
        SetCursor(LoadCursorW(nullptr, border ? IDC_SIZEWE : IDC_ARROW));
        return;
    }
    // Columns can be deleted by message while a drag is under way, so the index is checked again.
    if (!m_columns.Has(m_resizing))
        return;
    int left = m_geo.rowNumberWidth;
    for (int c = 0; c < m_resizing; ++c)
        left += m_columns[c].width;
    // The offset turns the pointer position into a content position: x 260, offset 40 and a left
    // edge at 180 give a width of 120.
    const int width = x + m_geo.offset - left;
    // A width that is too small is ignored, not limited, so the column keeps the last one
    // accepted.
    if (width <= kMinColumnWidth)
        return;
    RECT client{};
    GetClientRect(m_hWnd, &client);
    HDC screen = GetDC(nullptr);
    const int ppi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    GridColumn& column = m_columns[m_resizing];
    int size = 0;
    // The new width is converted into the column's own unit, so a drag changes the column's size
    // but not the unit it is kept in.
    if (!ColumnSizeForWidth(width, column.sizeUnit, client.right - m_geo.rowNumberWidth, ppi, size))
        return;
    column.size = size;
    column.width = -1;
    Relayout();
    InvalidateRect(m_hWnd, nullptr, FALSE);
}

// Asks the bar for the position because a scroll message carries only 16 bits of it: row 70000
// would arrive as 4464.
int CCoolGrid::TrackPosition(HWND bar) const
{
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_TRACKPOS;
    GetScrollInfo(bar, SB_CTL, &info);
    return info.nTrackPos;
}

void CCoolGrid::OnVScroll(UINT code, HWND bar, bool endEdit)
{
    // Only the grid's own bar counts; a scroll message without a bar handle is ignored too.
    if (!bar || bar != m_vbar)
        return;
    if (endEdit)
        EndEdit();
    const int last = std::max(m_geo.rowCount - 1, 0);
    int top = m_geo.topRow;
    switch (code) {
    case SB_LINEUP: top = top > 0 ? top - 1 : top; break;
    case SB_LINEDOWN: top = top < last ? top + 1 : top; break;
    case SB_PAGEUP: top = std::max(top - m_page, 0); break;
    case SB_PAGEDOWN: top = std::min(top + m_page, last); break;
    case SB_TOP: top = 0; break;
    case SB_BOTTOM: top = last; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: top = TrackPosition(bar); break;
    // Other codes, such as the end of a scroll, change nothing and need no repaint.
    default: return;
    }
    // Any row may be the top one, even the last, so the range is 0 to rowCount - 1, or just 0 for
    // an empty grid.
    m_geo.topRow = std::clamp(top, 0, last);
    SetScrollPos(m_vbar, SB_CTL, m_geo.topRow, TRUE);
    InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CCoolGrid::OnHScroll(UINT code, HWND bar)
{
    if (!bar || bar != m_hbar)
        return;
    EndEdit();
    RECT client{};
    GetClientRect(m_hWnd, &client);
    // The part hidden at offset 0, with the strip under the vertical bar counted as hidden:
    // content of 900, a client width of 617 and a bar of 17 leave 300. Below 0 everything fits and
    // there is nothing to scroll.
    const int largest = m_geo.ContentWidth() - (client.right - GetSystemMetrics(SM_CXVSCROLL));
    if (largest < 0 || code > SB_RIGHT)
        return;
    int offset = m_geo.offset;
    switch (code) {
    case SB_LINELEFT: offset -= 10; break;
    case SB_LINERIGHT: offset += 10; break;
    case SB_PAGELEFT: offset -= 50; break;
    case SB_PAGERIGHT: offset += 50; break;
    case SB_LEFT: offset = 0; break;
    case SB_RIGHT: offset = largest; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: offset = TrackPosition(bar); break;
    default: return;
    }
    offset = std::clamp(offset, 0, largest);
    // At either end of the range a further step changes nothing, so the repaint is saved.
    if (offset == m_geo.offset)
        return;
    m_geo.offset = offset;
    SetScrollPos(m_hbar, SB_CTL, offset, TRUE);
    InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CCoolGrid::OnTimer()
{
    const DWORD now = GetTickCount();
    // The callback answers true for the current row and for rows in the selection set.
    m_cache.DiscardIdle(now, m_paintStamp, [this](int row) {
        return row == m_selection.CurrentRow() || m_selection.IsInSet(row);
    });
}

// Tells a visible editor that it has lost the focus, without moving the real focus. The message is
// sent, not posted, so the editor has handled it before the caller goes on to change rows, layout
// or scroll position.
void CCoolGrid::EndEdit()
{
    HWND editor = m_editor.m_hWnd;
    if (editor && IsWindowVisible(editor))
        SendMessageW(editor, WM_KILLFOCUS, WPARAM(m_hWnd), 0);
}

}  // namespace hestrum
