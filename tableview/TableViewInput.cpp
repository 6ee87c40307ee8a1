// The view window's input: creation and sizing, focus, the mouse (selection
// by click, editing by double click, cursors, the hover zones that offer the
// insert bars), the keyboard (navigation, editing keys, Delete), the context
// menu of the view's profile, the zoom box and the window commands that reach
// the view from the surrounding application.
#include "TableViewObject.h"

#include "Himetric.h"
#include "Tavrin.h"
#include "ViewResources.h"
#include "idl/QMGUILibrary.h"
#include "model/TextConversion.h"

#include <kvcom/ptr.h>
#include <kvwin/commctrl.h>

#include <algorithm>
#include <climits>

namespace tavrin {

namespace view_input {

// GetKeyState sets the top bit of a signed 16-bit result while the key is down, which makes the
// value negative. The state belongs to the message being handled, not to the moment of the call.
bool KeyIsDown(int key) noexcept { return GetKeyState(key) < 0; }
bool Backwards(UINT key) noexcept { return key == VK_LEFT || key == VK_UP; }

// A client point of a mouse message: two signed 16-bit values.
POINT PointOf(LPARAM lParam) noexcept
{
    // LOWORD and HIWORD are unsigned: an x of -5 arrives as 65531, and the cast to short turns it
    // back into -5.
    return POINT{short(LOWORD(lParam)), short(HIWORD(lParam))};
}

}  // namespace view_input

// ---- dispatch -----------------------------------------------------------------------

bool CTableFormViewObject::OnInputMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                          LRESULT& result) noexcept
{
    // The return value says whether the message is finished, with result as its answer; false
    // leaves it to further handling. WM_CREATE and WM_SETFOCUS return false although they did
    // their work here.
    result = 0;
    switch (msg) {
    case WM_CREATE:
        OnCreate(hWnd);
        return false;
    case WM_SIZE:
        // A minimised window reports 0 by 0. Skipping that keeps the extents and an open editor as
        // they were.
        if (LOWORD(lParam) != 0 || HIWORD(lParam) != 0)
            OnSize(hWnd, wParam, lParam);
        return true;
    case WM_SETFOCUS:
        // The editor is a child window, so when the view gets the focus during an edit it hands it
        // on, and typing continues there.
        if (IsEditing())
            FocusEditor();
        return false;
    case WM_GETDLGCODE:
        // Inside a dialog, Windows would otherwise keep the arrows, Enter and Tab for moving
        // between controls, and MoveByArrow and OnChar would not see them.
        result = DLGC_WANTALLKEYS;
        return true;
    case WM_KEYDOWN:
        OnKeyDown(UINT(wParam));
        return true;
    case WM_CHAR:
        OnChar(wParam);
        return true;
    case WM_CONTEXTMENU:
        OnContextMenu(lParam);
        return true;
    case WM_LBUTTONDOWN: {
        const POINT p = view_input::PointOf(lParam);
        OnLButtonDown(p.x, p.y);
        return true;
    }
    case WM_LBUTTONDBLCLK: {
        const POINT p = view_input::PointOf(lParam);
        OnLButtonDblClk(p.x, p.y);
        return true;
    }
    case WM_RBUTTONDOWN: {
        const POINT p = view_input::PointOf(lParam);
        OnRButtonDown(p.x, p.y);
        return true;
    }
    case WM_MOUSEMOVE: {
        const POINT p = view_input::PointOf(lParam);
        OnMouseMove(p.x, p.y);
        return true;
    }
    case WM_TIMER:
        if (wParam == kHoverTimerId)
            OnHoverTimer();
        return true;
    case WM_EDITOR_CHANGED:
        // A change message that arrives with no edit open is swallowed without effect.
        if (IsEditing())
            OnEditorChanged();
        return true;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id == kZoomBoxId) {
            // The zoom box reports more than the choice of an item; its other notifications go on
            // to further handling. For a control's notification, lParam is the control's window
            // handle.
            if (HIWORD(wParam) != kZoomBoxNotification)
                return false;
            OnZoomSelected(reinterpret_cast<HWND>(lParam));
            return true;
        }
        switch (id) {
        case kAlignLeftCommand:
            SetAlignment(0);
            return true;
        case kAlignCentreCommand:
            SetAlignment(1);
            return true;
        case kAlignRightCommand:
            SetAlignment(2);
            return true;
        case kCreateMasterCommand:
            // The pointer can bring up the insert bars in a read-only view too, as OnMouseMove
            // does not ask about that, so the test is made when a bar is pressed. The bar handlers
            // themselves do not repeat it.
            if (!Model().GetReadOnly())
                OnMasterBarCommand();
            return true;
        case kCreateLineCommand:
            if (!Model().GetReadOnly())
                OnLineBarCommand();
            return true;
        default:
            return false;
        }
    }
    default:
        return false;
    }
}

// ---- creation and size ----------------------------------------------------------------

void CTableFormViewObject::OnCreate(HWND hWnd) noexcept
{
    m_hMenu = nullptr;
    if (IPrintEngine* engine = m_source.PrintEngine())
        engine->Init(0);
    CreateEditor(hWnd);
    // The bars exist from the start but stay hidden until OnHoverTimer shows one of them.
    if (m_masterBar.Create(kCreateMasterCommand, hWnd, kMasterBarId))
        ShowWindow(m_masterBar.m_hWnd, SW_HIDE);
    if (m_lineBar.Create(kCreateLineCommand, hWnd, kLineBarId))
        ShowWindow(m_lineBar.m_hWnd, SW_HIDE);
}

void CTableFormViewObject::OnSize(HWND hWnd, WPARAM wParam, LPARAM lParam) noexcept
{
    // The window kit takes the client size first; the steps follow it.
    LRESULT ignored = 0;
    m_window.ProcessScrollMessage(hWnd, WM_SIZE, wParam, lParam, ignored);
    UpdateExtents();
    const CTableSelection& selection = m_source.Selection();
    if (selection.Kind() != SK_CELL || !IsEditing())
        return;
    // An open editor has to follow its cell. The offset is read after UpdateExtents, which may
    // have scrolled the content to suit the new size.
    const SSelItem& cell = selection.Current();
    RECT rect{};
    if (!Model().GetCellEditRect(cell.cell, cell.line, cell.master, &rect))
        return;
    const POINT offset = ScrollOffset();
    OffsetRect(&rect, -offset.x, -offset.y);
    MoveEditor(rect);
}

// ---- the mouse ---------------------------------------------------------------------------

void CTableFormViewObject::OnLButtonDown(int x, int y) noexcept
{
    const STableHit hit = HitAt(x, y);
    const bool ctrl = view_input::KeyIsDown(VK_CONTROL);
    CTableSelection& selection = m_source.Selection();
    // A single selected header cell is replaced rather than extended.
    auto extend = [&](const SSelItem& item) {
        // Header lines stay out of multiple selections. Both Ctrl branches below refuse to add
        // one, and here a header cell already selected gives way to the new item. Otherwise Toggle
        // adds the item or takes it out again.
        if (selection.Kind() == SK_CELL && m_source.IsHeaderLine(selection.Current()))
            selection.Select(item);
        else
            selection.Toggle(item);
    };
    switch (hit.kind) {
    case TH_LEFT_MARGIN: {
        const SSelItem line{hit.masterViewId, hit.lineViewId, -1};
        // A click in the margin selects a line only where there is one: header lines and places
        // without a master or line ID leave the selection alone.
        if (m_source.IsHeaderLine(line) || line.master == -1 || line.line == -1)
            break;
        if (ctrl)
            extend(line);
        else
            selection.Select(line);
        break;
    }
    case TH_EMPTY_MASTER:
        selection.Select(SSelItem{hit.masterViewId, -1, -1});
        break;
    case TH_CELL: {
        const SSelItem cell{hit.masterViewId, hit.lineViewId, hit.viewCellId};
        // A plain click may select a header cell, for editing its caption for example, while Ctrl
        // on a header cell does nothing.
        if (!ctrl)
            selection.Select(cell);
        else if (!m_source.IsHeaderLine(cell))
            extend(cell);
        break;
    }
    default:
        break;
    }
    SetFocus(m_window.m_hWnd);
}

void CTableFormViewObject::OnRButtonDown(int x, int y) noexcept
{
    STableHit hit = HitAt(x, y);
    CTableSelection& selection = m_source.Selection();
    // A right click inside the selection keeps it, so the context menu applies to all that is
    // selected. Outside, the old selection is dropped, and the hit is taken again so that the
    // steps below work with the state after that.
    if (!selection.IsSelected(SSelItem{hit.masterViewId, hit.lineViewId, hit.viewCellId})) {
        selection.Select(kNoSelItem);
        hit = HitAt(x, y);
    }
    switch (hit.kind) {
    case TH_LEFT_MARGIN: {
        const SSelItem line{hit.masterViewId, hit.lineViewId, -1};
        // The line is selected only if it is not yet part of the selection; selecting it
        // regardless would reduce several selected lines to this one.
        if (line.master != -1 && line.line != -1 && !m_source.IsHeaderLine(line) && !selection.IsSelected(line))
            selection.Select(line);
        break;
    }
    case TH_EMPTY_MASTER:
        selection.Select(SSelItem{hit.masterViewId, -1, -1});
        break;
    case TH_CELL: {
        const SSelItem cell{hit.masterViewId, hit.lineViewId, hit.viewCellId};
        if (!selection.IsSelected(cell))
            selection.Select(cell);
        break;
    }
    default:
        break;
    }
    SetFocus(m_window.m_hWnd);
}

void CTableFormViewObject::OnLButtonDblClk(int x, int y) noexcept
{
    const STableHit hit = HitAt(x, y);
    // A grid cell that no cell view covers has nothing to edit.
    if (hit.kind == TH_CELL && hit.viewCellId != -1 && !view_input::KeyIsDown(VK_CONTROL))
        BeginEdit(SSelItem{hit.masterViewId, hit.lineViewId, hit.viewCellId}, false, 0);
}

void CTableFormViewObject::OnMouseMove(int x, int y) noexcept
{
    HWND window = m_window.m_hWnd;
    const STableHit hit = HitAt(x, y);
    // A single-master form that has its master takes no second, so the gap between masters is
    // treated as empty space and offers no bar.
    int kind = hit.kind;
    if (kind == TH_BETWEEN_MASTERS && Model().GetMasterViewCount() > 0 && m_source.IsSingleMasterForm())
        kind = TH_NONE;
    if (kind == TH_LEFT_MARGIN)
        SetCursor(LoadCursorW(Library().instance, MAKEINTRESOURCEW(IDC_LINE_SELECT)));
    else if (kind == TH_COLUMN_BORDER)
        SetCursor(LoadCursorW(nullptr, IDC_SIZEWE));
    else
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));

    // Each move restarts the timer, so it fires only once the pointer has rested for kHoverDelay.
    // The record keeps the point and what a bar would insert there: barKind 0 is the master bar, 1
    // the line bar.
    auto rest = [&](int barKind, int master, int line, int position) {
        KillTimer(window, kHoverTimerId);
        SetTimer(window, kHoverTimerId, kHoverDelay, nullptr);
        m_hover = SHoverRecord{x, y, barKind, master, line, -1, position};
    };
    switch (kind) {
    case TH_BETWEEN_MASTERS: {
        // Position 2 means before the named neighbour, 3 after it, and 0 that there is none. With
        // three masters, masterPosition 1 names the second with 2; masterPosition 3 lies past the
        // end and names the last with 3.
        const int count = Model().GetMasterViewCount();
        if (count == 0)
            rest(0, -1, -1, 0);
        else if (hit.masterPosition >= 0 && hit.masterPosition < count)
            rest(0, Model().MasterViews()[size_t(hit.masterPosition)]->masterViewId, -1, 2);
        else
            rest(0, Model().MasterViews().back()->masterViewId, -1, 3);
        break;
    }
    case TH_EMPTY_MASTER:
        rest(1, hit.masterViewId, -1, 0);
        break;
    case TH_LINE_TOP:
        // The same numbers serve lines: 2 at a line's top edge inserts before it, 3 at its bottom
        // edge after it. An empty master has no line to name and uses 0.
        rest(1, hit.masterViewId, hit.lineViewId, 2);
        break;
    case TH_LINE_BOTTOM:
        rest(1, hit.masterViewId, hit.lineViewId, 3);
        break;
    default:
        // Anywhere else the pending offer is withdrawn: the timer stops, both bars disappear and
        // the record is cleared.
        KillTimer(window, kHoverTimerId);
        ShowWindow(m_masterBar.m_hWnd, SW_HIDE);
        ShowWindow(m_lineBar.m_hWnd, SW_HIDE);
        m_hover = SHoverRecord{};
        break;
    }
}

void CTableFormViewObject::OnHoverTimer() noexcept
{
    HWND window = m_window.m_hWnd;
    // A Windows timer repeats until it is stopped, and this one is meant to fire once for each
    // rest of the pointer.
    KillTimer(window, kHoverTimerId);
    POINT pointer{};
    GetCursorPos(&pointer);
    ScreenToClient(window, &pointer);
    // The view gets no mouse moves once the pointer is over another window, so the timer may still
    // be running then. Comparing the real position with the recorded one keeps a bar from
    // appearing behind the pointer's back.
    if (pointer.x != m_hover.x || pointer.y != m_hover.y)
        return;
    // Both bars go to the point; only the one whose kind was recorded shows.
    for (CInsertWnd* bar : {&m_masterBar, &m_lineBar}) {
        if (!bar->m_hWnd)
            continue;
        // The bar sits 20 pixels to the right of the pointer and starts 10 above it, so it does
        // not cover the spot pointed at. Neither this call nor ShowWindow activates it, which
        // leaves the keyboard where it is.
        SetWindowPos(bar->m_hWnd, nullptr, m_hover.x + 20, m_hover.y - 10, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        const bool shown = (bar == &m_masterBar && m_hover.barKind == 0) || (bar == &m_lineBar && m_hover.barKind == 1);
        ShowWindow(bar->m_hWnd, shown ? SW_SHOWNOACTIVATE : SW_HIDE);
    }
}

void CTableFormViewObject::OnMasterBarCommand() noexcept
{
    // Stopping the timer first keeps a bar from coming back after the click. Both bars are hidden
    // before the new master changes the layout under them.
    KillTimer(m_window.m_hWnd, kHoverTimerId);
    ShowWindow(m_masterBar.m_hWnd, SW_HIDE);
    ShowWindow(m_lineBar.m_hWnd, SW_HIDE);
    // The record, not the bar, says where to insert. If it no longer describes a place for a
    // master, the click has no effect.
    if (m_hover.barKind == 0)
        CreateMaster(m_hover.master, m_hover.position);
}

void CTableFormViewObject::OnLineBarCommand() noexcept
{
    KillTimer(m_window.m_hWnd, kHoverTimerId);
    ShowWindow(m_masterBar.m_hWnd, SW_HIDE);
    ShowWindow(m_lineBar.m_hWnd, SW_HIDE);
    // Line -1 with position 0 stands for the first line of an empty master.
    if (m_hover.barKind == 1)
        CreateLine(m_hover.master, m_hover.line, m_hover.position);
}

// ---- the keyboard ---------------------------------------------------------------------------

void CTableFormViewObject::OnKeyDown(UINT key) noexcept
{
    const bool ctrl = view_input::KeyIsDown(VK_CONTROL);
    CTableSelection& selection = m_source.Selection();
    switch (key) {
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        MoveByArrow(key, ctrl, view_input::KeyIsDown(VK_SHIFT));
        break;
    case VK_HOME:
    case VK_END: {
        // Home and End work with Ctrl only, for the first or last master of the whole table.
        if (!ctrl)
            break;
        const bool home = key == VK_HOME;
        const POINT offset = ScrollOffset();
        // The greatest scroll offset is what does not fit the window: content of 1800 in a client
        // height of 600 gives 1200, while content of 400 fits and gives 0. The horizontal offset
        // stays as it is.
        const int bottom = std::max(Model().GetContentSize().cy - m_window.ClientSize().cy, 0);
        m_window.SetScrollOffset(offset.x, home ? 0 : bottom, true);
        if (Model().MasterViews().empty())
            break;
        const model::CMasterView& masterView = home ? *Model().MasterViews().front() : *Model().MasterViews().back();
        // Starting from line -1 asks for the first line met in the key's direction: Down enters
        // the master from above and finds its first line, Up enters from below and finds its last.
        // An empty master has none and is selected itself.
        const int line = Model().NeighbourLine(-1, masterView.masterViewId, home ? VK_DOWN : VK_UP);
        if (line >= 0)
            selection.Select(SSelItem{masterView.masterViewId, line, Model().FirstCellOfLine(masterView.masterViewId, line)});
        else
            selection.Select(SSelItem{masterView.masterViewId, -1, -1});
        break;
    }
    case VK_F2:
        // F2 opens the editor with the whole text selected, so typing replaces it. Enter and a
        // double click open it without that.
        if (selection.Kind() == SK_CELL)
            BeginEdit(selection.Current(), true, 0);
        break;
    case VK_DELETE:
        try {
            // The key takes the same way as the menu command and so keeps its rule: it deletes
            // selected lines in a writable view and does nothing for a cell. Building the name may
            // throw, hence the try block.
            const std::u16string name = u"EditDeleteCommand";
            if (UpdateCommand(name))
                ExecuteCommand(name);
        } catch (...) {
        }
        break;
    default:
        break;
    }
}

void CTableFormViewObject::MoveByArrow(UINT key, bool ctrl, bool shift) noexcept
{
    if (ctrl)
        return;
    CTableSelection& selection = m_source.Selection();
    const bool backwards = view_input::Backwards(key);
    // A copy, because Select changes the selection while its old place is still needed.
    const SSelItem current = selection.Current();
    // The cell of a line found for the key and a point, else its first cell.
    auto selectInLine = [&](int master, int line, int x, int y) {
        int cell = Model().NeighbourCell(master, line, -1, int(key), x, y);
        if (cell == -1)
            cell = Model().FirstCellOfLine(master, line);
        if (cell != -1)
            selection.Select(SSelItem{master, line, cell});
    };
    if (shift) {
        // The first Shift and arrow turns the selected cell into its line; the following ones
        // toggle the neighbouring line. Up and Left go on from the first selected line, Down and
        // Right from the last. The search stays in that line's master, so the selection does not
        // run on into the next one.
        if (selection.Kind() == SK_CELL) {
            selection.Select(SSelItem{current.master, current.line, -1});
        } else if ((selection.Kind() == SK_LINE || selection.Kind() == SK_LINES) && !selection.Items().empty()) {
            const SSelItem from = backwards ? selection.Items().front() : selection.Items().back();
            const int line = Model().NeighbourLine(from.line, from.master, int(key));
            if (line != -1)
                selection.Toggle(SSelItem{from.master, line, -1});
        }
        return;
    }
    switch (selection.Kind()) {
    case SK_CELL:
    case SK_CELLS: {
        // An arrow tries three steps in turn: another cell in the same line, then the neighbouring
        // line of the same master, then the neighbouring master. At the edge of the table nothing
        // changes.
        const int cell = Model().NeighbourCell(current.master, current.line, current.cell, int(key), 0, 0);
        if (cell != -1) {
            selection.Select(SSelItem{current.master, current.line, cell});
            return;
        }
        RECT cellRect{}, lineRect{};
        Model().GetCellRect(current.master, current.line, current.cell, &cellRect);
        Model().GetLineRect(current.master, current.line, &lineRect);
        const int line = Model().NeighbourLine(current.line, current.master, int(key));
        if (line != -1) {
            // The centre of the old cell, measured from its line's corner, tells which cell to
            // take in the new line. A cell from 100 to 180 in a line starting at 20 gives 100 + 40
            // - 20 = 120, so moving down keeps to the same column.
            selectInLine(current.master, line, cellRect.left + (cellRect.right - cellRect.left) / 2 - lineRect.left,
                         cellRect.top + (cellRect.bottom - cellRect.top) / 2 - lineRect.top);
            return;
        }
        const int master = Model().NeighbourMaster(int(key), current.master);
        if (master == -1)
            return;
        // Again -1 finds the line nearest to the side being entered: the first line on the way
        // down, the last on the way up. For a new master the cell's top left corner is used
        // instead of its centre.
        const int edgeLine = Model().NeighbourLine(-1, master, int(key));
        if (edgeLine == -1)
            selection.Select(SSelItem{master, -1, -1});
        else
            selectInLine(master, edgeLine, cellRect.left - lineRect.left, cellRect.top - lineRect.top);
        return;
    }
    case SK_LINE:
    case SK_LINES:
        // Without Shift an arrow does not move on; it gives up the line selection for the
        // selection's current item.
        selection.Select(current);
        return;
    case SK_MASTER: {
        if (selection.Items().empty())
            return;
        const int master = Model().NeighbourMaster(int(key), selection.Items().front().master);
        if (master == -1)
            return;
        const int edgeLine = Model().NeighbourLine(-1, master, int(key));
        if (edgeLine == -1)
            selection.Select(SSelItem{master, -1, -1});
        else
            selectInLine(master, edgeLine, 0, 0);
        return;
    }
    default:
        return;
    }
}

void CTableFormViewObject::OnChar(WPARAM code) noexcept
{
    CTableSelection& selection = m_source.Selection();
    // VK_RETURN has the same value, 13, as the character Enter sends. The key closes and commits
    // an open edit, or opens one on the selected cell.
    if (code == VK_RETURN) {
        if (selection.Kind() != SK_CELL)
            return;
        if (IsEditing())
            EndEdit(selection.Current());
        else
            BeginEdit(selection.Current(), false, 0);
        return;
    }
    // Codes below 32 are control characters such as Backspace (8), Tab (9) and Escape (27), which
    // must not replace a cell's text.
    if (code < 32 || selection.Kind() != SK_CELL || IsEditing())
        return;
    // The character as one byte of the ANSI code page; one it cannot hold
    // starts nothing.
    const char16_t text[2] = {char16_t(code), 0};
    model::CConversionBuffers buffers;
    const char* ansi = model::WideToAnsi(text, buffers);
    // Exactly one byte must come back, because BeginEdit takes a single char. The conversion gives
    // ? for a character the code page lacks, so a ? counts only if it was typed: a Cyrillic letter
    // starts an edit under a Cyrillic code page and is ignored under a Western one.
    if (!ansi || !ansi[0] || ansi[1] || (ansi[0] == '?' && code != u'?'))
        return;
    BeginEdit(selection.Current(), false, ansi[0]);
}

// ---- the context menu and the zoom box ---------------------------------------------------

void CTableFormViewObject::OnContextMenu(LPARAM point) noexcept
{
    HWND window = m_window.m_hWnd;
    IViewWindowSite* site = Site();
    if (!site)
        return;
    kv::ComPtr<IUnknown> object;
    try {
        kv::Bstr name(u"ContextMenu.1");
        // A view without a site, or a site that has no object of this name, simply shows no menu.
        if (!name.Get() || FAILED(site->GetGUIObjectByName(name.Get(), &object)) || !object)
            return;
    } catch (...) {
        return;  // no room for the name
    }
    kv::ComPtr<IGUIContextMenu> menu;
    if (FAILED(object->QueryInterface(IGUIContextMenu::iid, menu.PutVoid())) || !menu)
        return;
    POINT at = view_input::PointOf(point);
    // When the menu is called from the keyboard, Windows sends -1 in place of a point, which
    // splits into x -1 and y -1. The menu then opens at the client area's top left corner,
    // converted because TrackPopup gets screen coordinates as with the mouse.
    if (at.x < 0 || at.y < 0) {
        at = POINT{0, 0};
        ClientToScreen(window, &at);
    }
    menu->TrackPopup(window, at.x, at.y);
}

void CTableFormViewObject::OnZoomSelected(HWND comboBox) noexcept
{
    // The open editor has a font and a rectangle made for the old zoom, so the edit is committed
    // before the zoom changes.
    if (IsEditing())
        EndEdit(m_source.Selection().Current());
    if (!comboBox || !IsWindow(comboBox))
        return;
    const LRESULT item = SendMessageW(comboBox, CB_GETCURSEL, 0, 0);
    // Without a chosen item the box has no data to give (CB_ERR would read
    // as fitting the width).
    if (item < 0)
        return;
    const LRESULT data = SendMessageW(comboBox, CB_GETITEMDATA, WPARAM(item), 0);
    // An item's data is either the zoom in percent or -1 for fitting the width. Other values leave
    // the zoom alone, though the layout below still runs. The data can be wider than an int, hence
    // the limit.
    if (data > 0) {
        Model().SetZoom(int(std::min<LRESULT>(data, INT_MAX)));
    } else if (data == -1) {
        const RECT& margins = Model().GetMargins();
        const long long across = (long long)Model().GetLayoutWidth() + margins.left + margins.right;
        // A stored state can leave nothing to fit (no width, no margins).
        if (across > 0) {
            int width = ClientArea().right - 1, height = 0;
            DeviceToHimetric(&width, &height);
            // The zoom at which the table with its margins fills the client width, but at least
            // 25. A window 20000 wide and a table 16000 across give 125; a table 100000 across
            // would give 20 and gets 25.
            Model().SetZoom(int(std::max<long long>((long long)width * 100 / across, 25)));
        }
    }
    // The lines have to be laid out at the new zoom before the extents are taken from them. Then
    // the focus leaves the zoom box, so that the keys reach the table again.
    Model().LayoutAllLines(false);
    UpdateExtents();
    SetFocus(m_window.m_hWnd);
    Model().SetModified(true);
}

}  // namespace tavrin
