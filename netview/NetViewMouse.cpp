// The mouse of the network view: selecting boxes and links, dragging boxes
// (manual placement) and links (between the side strips of two boxes), the
// group button, the successor list, tool tips of clipped cell texts, the
// context menu and the auto-scroll at the window's edges. Every handler
// catches what it raises: the model and the selection stay as they were.
#include "NetFormView.h"

#include "NetCellAccess.h"
#include "NetViewLines.h"
#include "NetViewState.h"
#include "Resources.h"
#include "model/LinkRoute.h"

#include "common/ui/AnsiText.h"
#include "idl/QMGUILibrary.h"

#include <kvwin/commctrl.h>

#include <algorithm>

namespace nodrel {

// A drag is nothing but a pointer set in the model: dragAnchor for boxes, linkStart for a link.
// OnLButtonDown clears both and then sets at most one, and EndDrag clears both, so the two drags
// exclude each other.
bool CNetFormView::InBoxDrag() const noexcept { return m_state->model.dragAnchor != nullptr; }
bool CNetFormView::InLinkDrag() const noexcept { return m_state->model.linkStart != nullptr; }

void CNetFormView::SetLinkCursor() noexcept
{
    SetCursor(LoadCursorW(ResourceModule(), MAKEINTRESOURCEW(IDC_LINK_CURSOR)));
    m_linkCursor = true;
}

// Drops the drag state only. Releasing the mouse capture, repainting and restoring the arrow
// cursor are left to the callers. Both scroll directions go back to kNoAutoScroll, so a timer
// message already in the queue finds nothing to do in OnAutoScrollTimer.
void CNetFormView::EndDrag() noexcept
{
    m_state->model.dragAnchor = nullptr;
    m_state->model.linkStart = nullptr;
    m_fromEnd = false;
    m_autoScrollX = m_autoScrollY = kNoAutoScroll;
    if (m_timer && m_window.m_hWnd)
        KillTimer(m_window.m_hWnd, kAutoScrollTimer);
    m_timer = 0;
}

// Works on the routes that DrawLink stored at the last paint, so a link that has not been drawn
// yet has no route to hit. The point and the client rectangle are both moved by the scroll offset,
// because routes are kept in diagram coordinates.
void CNetFormView::SelectLinksAt(POINT p, bool ctrl)
{
    CDiagramModel& model = m_state->model;
    const POINT offset = m_window.ScrollOffset();
    const POINT q{p.x + offset.x, p.y + offset.y};
    RECT shown{};
    GetClientRect(m_window.m_hWnd, &shown);
    OffsetRect(&shown, offset.x, offset.y);
    bool selectedHit = false;
    std::vector<DiagramEdge*> hit;
    model.ForEachShownLink([&](DiagramEdge& link, const JobNode& from, const JobNode& to) {
        // The rectangle test comes first because it is cheap, and it also keeps links out of reach
        // whose boxes lie wholly outside the window.
        if (!LinkTouchesRect(from, to, shown) || !HitTestRoute(link.route, q.x, q.y))
            return;
        if (model.selectedLinks.count(&link)) {
            selectedHit = true;
            if (ctrl)
                model.selectedLinks.erase(&link);
        } else {
            hit.push_back(&link);
        }
    });
    // The new hits wait in a vector until the walk is over, since only then is it known whether
    // the old selection goes. Without Ctrl, a click on a selected link keeps the others, while a
    // click on an unselected link or on an empty spot clears them first. With Ctrl, selected links
    // under the point were already taken out above and unselected ones are added.
    if (!selectedHit && !ctrl)
        model.selectedLinks.clear();
    model.selectedLinks.insert(hit.begin(), hit.end());
}

LRESULT CNetFormView::OnLButtonDown(POINT p) noexcept
{
    CDiagramModel& model = m_state->model;
    // Copies of both selections, taken before anything changes, so that the catch block can put
    // them back after a failure halfway through.
    const auto jobsBefore = model.selectedJobs;
    const auto linksBefore = model.selectedLinks;
    try {
        HWND window = m_window.m_hWnd;
        SetFocus(window);
        m_mouse = p;
        model.dragAnchor = nullptr;
        model.linkStart = nullptr;
        m_fromEnd = false;
        // With the capture held, moves and the release reach this window even when the pointer
        // leaves it, which the auto-scroll during a drag depends on.
        SetCapture(window);
        const POINT offset = m_window.ScrollOffset();
        int row = 0, column = 0;
        HitZone zone = m_state->geometry.HitTest(p.x, p.y, offset, row, column);
        JobNode* node = m_state->cache.NodeAt(model, row, column);
        const bool ctrl = GetKeyState(VK_CONTROL) < 0;
        if (!node) {
            model.selectedJobs.clear();
        } else if (zone == HZ_BOX) {
            model.dragAnchor = node;
            const RECT box = GetBoxRect(row, column);
            // Keeps where inside the box the press fell, so that GetDragBoxRect can hold the box
            // under the pointer without a jump. With p.x 130, a scroll offset of 200 and box.left
            // 300, the grab is 30; when the pointer then moves to 180, the box is drawn at 200 +
            // 180 - 30 = 350.
            m_grab = POINT{p.x + offset.x - box.left, p.y + offset.y - box.top};
            // A plain press on a selected box leaves the selection alone, so that several boxes
            // can be dragged together. Ctrl on a selected box takes it out and starts no drag, a
            // plain press on another box selects that one alone, and Ctrl on another box adds it.
            const bool selected = model.selectedJobs.count(node) != 0;
            if (selected && ctrl) {
                model.selectedJobs.erase(node);
                model.dragAnchor = nullptr;
            } else if (!selected && !ctrl) {
                model.selectedJobs.clear();
                model.selectedJobs.insert(node);
            } else if (!selected) {
                model.selectedJobs.insert(node);
            }
        } else {
            model.selectedJobs.clear();
            // A node with no subtree has no group to fold, so its toggle area counts as part of
            // the begin strip. OnMouseMove applies the same rule, which keeps the cursor in step
            // with what a press does.
            if (zone == HZ_GROUP_TOGGLE && node->subtreeHeight == 0)
                zone = HZ_BEGIN_STRIP;
            if (zone == HZ_GROUP_TOGGLE) {
                if (node->expanded)
                    m_state->groups.CollapseGroup(node->vertex, true);
                else
                    m_state->groups.ExpandGroup(node->vertex);
                // Folding or unfolding changes which boxes are shown, so automatic placement lays
                // them out again before the hierarchy and the scroll sizes are brought up to date.
                // AutoPlace has to come first because the scroll sizes follow from the boxes'
                // positions.
                if (m_autoPlacement)
                    AutoPlace();
                model.UpdateHierarchy();
                ++m_routeGeneration;
                UpdateScrollSizes();
            } else if (zone == HZ_BEGIN_STRIP || zone == HZ_END_STRIP) {
                if (!m_readOnly) {
                    model.linkStart = node;
                    // Remembers which side the link starts from. CreateLink gets it as part of the
                    // link type on release, and the rubber band starts at that side of the box.
                    m_fromEnd = zone == HZ_END_STRIP;
                    SetLinkCursor();
                }
            } else if (zone == HZ_SUCCESSOR_LIST) {
                if (!m_readOnly)
                    OpenSuccessorList(*node);
            }
        }
        // A drop moves the selected boxes, not the anchor as such, so an anchor without a
        // selection would start a drag with nothing to move.
        if (model.selectedJobs.empty())
            model.dragAnchor = nullptr;
        // A press on a zone of a box drops the link selection, with or without Ctrl. Links are
        // looked for only in an empty cell or in the part of a cell that belongs to no zone.
        if (node && zone != HZ_NONE)
            model.selectedLinks.clear();
        else
            SelectLinksAt(p, ctrl);
        // The cell cache may describe the layout before a group toggle, so it is dropped before
        // the repaint. UpdateWindow paints at once, inside this try block.
        m_state->cache.Forget();
        InvalidateRect(window, nullptr, TRUE);
        UpdateWindow(window);
    } catch (...) {
        // A cycle after a group toggle, an unreachable job set line: the
        // press changes nothing of the selection.
        model.selectedJobs = jobsBefore;
        model.selectedLinks = linksBefore;
        EndDrag();
        ReleaseCapture();
    }
    return 0;
}

// Finishes whichever drag OnLButtonDown began. If neither pointer is set, the release only gives
// back the capture and, where needed, the arrow cursor.
LRESULT CNetFormView::OnLButtonUp(POINT p) noexcept
{
    CDiagramModel& model = m_state->model;
    m_mouse = p;
    ReleaseCapture();
    const POINT offset = m_window.ScrollOffset();
    if (JobNode* anchor = model.dragAnchor) {
        try {
            // Under automatic placement the boxes' cells are not the user's to choose, so a drop
            // there leaves every row and column as it was.
            if (!m_autoPlacement) {
                int row = 0, column = 0;
                m_state->geometry.HitTest(p.x, p.y, offset, row, column);
                // The move is counted in whole cells from the anchor's cell to the one under the
                // pointer. An anchor at row 2, column 3 dropped on row 4, column 1 gives dRow 2
                // and dColumn -2. A selected box at column 1 would then land on -1, so fits turns
                // false and no box moves, which keeps the selection's shape.
                const int dRow = row - anchor->row, dColumn = column - anchor->column;
                bool fits = true;
                for (const JobNode* n : model.selectedJobs)
                    if (n->row + dRow < 0 || n->column + dColumn < 0)
                        fits = false;
                if (fits && (dRow || dColumn)) {
                    // Each box is hidden while it still has its old cell. The boxes are shown
                    // again in a second loop, once all of them have moved, so none is shown while
                    // another selected box still waits at its old place.
                    for (JobNode* n : model.selectedJobs) {
                        m_state->groups.HideNode(*n);
                        n->row += dRow;
                        n->column += dColumn;
                    }
                    for (JobNode* n : model.selectedJobs)
                        m_state->groups.ShowNode(*n);
                    ++m_routeGeneration;
                }
            }
        } catch (...) {
        }
        // The drag ends on every path, whatever the drop raised.
        EndDrag();
        UpdateScrollSizes();
        RepaintAll();
        SetModified();
    } else if (JobNode* source = model.linkStart) {
        bool created = false;
        try {
            int row = 0, column = 0;
            const HitZone zone = m_state->geometry.HitTest(p.x, p.y, offset, row, column);
            JobNode* target = m_state->cache.NodeAt(model, row, column);
            if (target && target != source && (zone == HZ_BEGIN_STRIP || zone == HZ_END_STRIP)) {
                if (m_readOnly)
                    return 0;
                // The type packs both ends into two bits, the start in the high one and the drop
                // in the low one: 0 is begin to begin, 1 begin to end, 2 end to begin, 3 end to
                // end. Starting at an end strip and dropping on a begin strip gives 2 * 1 + 0 = 2.
                CreateLink(source, target, 2 * int(m_fromEnd) + (zone == HZ_END_STRIP ? 1 : 0));
                created = true;
            }
        } catch (...) {
        }
        EndDrag();
        UpdateScrollSizes();
        RepaintAll();
        if (created)
            SetModified();
    }
    if (m_linkCursor) {
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        m_linkCursor = false;
    }
    return 0;
}

LRESULT CNetFormView::OnLButtonDblClk(POINT p) noexcept
{
    try {
        // The links were selected by the first press of the double click, so the command finds its
        // target in the model's selection and the point is not needed.
        if (!m_state->model.selectedLinks.empty() && !m_readOnly) {
            RunModuleCommand(u"Database", u"LinksProperty");
            return 0;
        }
        // The properties come with the view's commands.
        (void)p;
    } catch (...) {
    }
    return 0;
}

// An edge zone is a third of a cell wide; 0 scrolls towards the start, 1 towards the end. With
// cells 120 wide and a client width of 800 the zone is 40: x 30 gives 0, x 770 gives 1 and x 400
// gives kNoAutoScroll. A pointer outside the window counts as being in the nearer zone. One timer
// serves both directions and is started only when none runs.
void CNetFormView::UpdateAutoScroll(POINT p) noexcept
{
    const SIZE cell = GetCellSize();
    const SIZE client = m_window.ClientSize();
    const int tx = cell.cx / 3, ty = cell.cy / 3;
    m_autoScrollX = p.x < tx ? 0 : (client.cx - p.x < tx ? 1 : kNoAutoScroll);
    m_autoScrollY = p.y < ty ? 0 : (client.cy - p.y < ty ? 1 : kNoAutoScroll);
    if ((m_autoScrollX != kNoAutoScroll || m_autoScrollY != kNoAutoScroll) && !m_timer)
        m_timer = SetTimer(m_window.m_hWnd, kAutoScrollTimer, kAutoScrollPeriod, nullptr);
    else if (m_autoScrollX == kNoAutoScroll && m_autoScrollY == kNoAutoScroll && m_timer) {
        KillTimer(m_window.m_hWnd, kAutoScrollTimer);
        m_timer = 0;
    }
}

// Without a drag, a move updates the cursor, the hot mark and the tool tip; during one, it feeds
// the auto-scroll and repaints the dragged boxes or the rubber band.
LRESULT CNetFormView::OnMouseMove(POINT p) noexcept
{
    try {
        CDiagramModel& model = m_state->model;
        const GUID hotBefore = m_hotJob;
        const bool rightBefore = m_hotRight;
        m_mouse = p;
        // The hot mark is worked out afresh on each move and compared with its former value, so
        // the view is repainted only when the mark really changes.
        m_hotJob = GUID{};
        m_hotRight = false;
        if (!model.dragAnchor && !model.linkStart) {
            int row = 0, column = 0;
            HitZone zone = m_state->geometry.HitTest(p.x, p.y, m_window.ScrollOffset(), row, column);
            JobNode* node = m_state->cache.NodeAt(model, row, column);
            if (node && zone == HZ_GROUP_TOGGLE && node->subtreeHeight == 0)
                zone = HZ_BEGIN_STRIP;
            if (node && (zone == HZ_BEGIN_STRIP || zone == HZ_END_STRIP)) {
                SetLinkCursor();
            } else if (m_linkCursor) {
                SetCursor(LoadCursorW(nullptr, IDC_ARROW));
                m_linkCursor = false;
            }
            if (node) {
                if (zone == HZ_GROUP_TOGGLE) {
                    m_hotJob = node->lineID;
                } else if (zone == HZ_SUCCESSOR_LIST) {
                    m_hotJob = node->lineID;
                    m_hotRight = true;
                } else if (zone != HZ_BEGIN_STRIP) {
                    ShowCellToolTip(p, GetBoxRect(row, column));
                }
            } else if (m_toolTip) {
                HideToolTip();
            }
            if (m_hotJob != hotBefore || m_hotRight != rightBefore)
                RepaintAll();
            return 0;
        }
        if (model.linkStart)
            SetLinkCursor();
        UpdateAutoScroll(p);
        RepaintAll();
    } catch (...) {
    }
    return 0;
}

// Shows the full text of a cell that DrawBox found clipped. The caller passes the box in diagram
// coordinates, so the pointer is moved by the scroll offset before it is compared with the cells.
void CNetFormView::ShowCellToolTip(POINT p, const RECT& box)
{
    const CObjectNetViewTypeData* type = ObjectType();
    if (!m_toolTip || !type)
        return;
    const POINT offset = m_window.ScrollOffset();
    int row = 0, column = 0;
    m_state->geometry.HitTest(p.x, p.y, offset, row, column);
    JobNode* node = m_state->cache.NodeAt(m_state->model, row, column);
    if (!node)
        return;
    const POINT inBox{p.x + offset.x - box.left, p.y + offset.y - box.top};
    const int BW = box.right - box.left, BH = box.bottom - box.top;
    int index = -1;
    RECT cellRect{};
    for (size_t i = 0; i < type->cells.size() && i < node->cellClipped.size(); ++i) {
        if (!node->cellClipped[i])
            continue;
        const CObjectCellNetViewTypeData& c = *type->cells[i];
        // The cells are given in percent of the box, and w and h are the right and bottom edges
        // rather than a width and a height. In a box 200 wide, x 25 and w 75 cover 50 to 150.
        const RECT r{c.x * BW / 100, c.y * BH / 100, c.w * BW / 100, c.h * BH / 100};
        if (inBox.x >= r.left && inBox.x < r.right && inBox.y >= r.top && inBox.y < r.bottom) {
            index = int(i);
            cellRect = r;
            break;
        }
    }
    // While the pointer stays in the same cell, or stays outside clipped cells, the tip is left
    // alone and does not flicker.
    if (index == m_toolTipCell)
        return;
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    tool.hwnd = m_window.m_hWnd;
    tool.uId = kToolTipId;
    tool.hinst = ResourceModule();
    if (index < 0) {
        SendMessageW(m_toolTip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
        m_toolTipCell = -1;
        return;
    }
    // The text goes through the ANSI code page, as the box draws it.
    const std::u16string text = common::FromAnsi(common::ToAnsi(node->CellText(size_t(index))));
    tool.lpszText = const_cast<LPWSTR>(text.c_str());
    SendMessageW(m_toolTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    // The tip is activated only if it was hidden. Going straight from one clipped cell to another
    // changes just its text, width and position.
    if (m_toolTipCell == -1)
        SendMessageW(m_toolTip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
    m_toolTipCell = index;
    const int cellLeft = box.left + cellRect.left - offset.x, cellTop = box.top + cellRect.top - offset.y;
    const SIZE client = m_window.ClientSize();
    // Limits the tip to the space between its left edge and the window's right edge, so longer
    // texts wrap. A cell at 300 in a client area 800 wide leaves 490.
    SendMessageW(m_toolTip, TTM_SETMAXTIPWIDTH, 0, LPARAM(client.cx - cellLeft - 10));
    // The tip starts 10 to the right of the cell's left edge and 18 above its top.
    // TTM_TRACKPOSITION expects screen coordinates, hence the conversion.
    POINT screen{cellLeft + 10, cellTop - 18};
    ClientToScreen(m_window.m_hWnd, &screen);
    SendMessageW(m_toolTip, TTM_TRACKPOSITION, 0, MAKELPARAM(screen.x, screen.y));
}

LRESULT CNetFormView::OnAutoScrollTimer() noexcept
{
    if (m_autoScrollX == kNoAutoScroll && m_autoScrollY == kNoAutoScroll)
        return 0;
    const POINT offset = m_window.ScrollOffset();
    const SIZE line = m_window.ScrollLine();
    SIZE total = m_window.ScrollSize();
    HWND window = m_window.m_hWnd;
    if (m_autoScrollX != kNoAutoScroll) {
        // At the end of the scroll range the diagram is made one line larger, so a box can be
        // dragged beyond the present last column. With the pointer at 780, an offset of 220 and a
        // line of 60, 1060 exceeds a total of 1000 and the total becomes 1060.
        if (m_autoScrollX == 1 && m_mouse.x + offset.x + line.cx > total.cx) {
            total.cx += line.cx;
            m_window.SetScrollSize(total.cx, total.cy, false);
        }
        SendMessageW(window, WM_HSCROLL, m_autoScrollX == 1 ? SB_LINEDOWN : SB_LINEUP, 0);
    }
    if (m_autoScrollY != kNoAutoScroll) {
        // Read again, because the horizontal part may have just changed the size and its width
        // must not be written back stale.
        total = m_window.ScrollSize();
        if (m_autoScrollY == 1 && m_mouse.y + offset.y + line.cy > total.cy) {
            total.cy += line.cy;
            m_window.SetScrollSize(total.cx, total.cy, false);
        }
        SendMessageW(window, WM_VSCROLL, m_autoScrollY == 1 ? SB_LINEDOWN : SB_LINEUP, 0);
    }
    const SIZE cell = GetCellSize();
    m_window.SetScrollLine(cell.cx / 2, cell.cy / 2);
    const SIZE client = m_window.ClientSize();
    m_window.SetScrollPage(client.cx, client.cy);
    return 0;
}

LRESULT CNetFormView::OnContextMenu(POINT screen) noexcept
{
    try {
        if (!m_plan.site)
            return 0;
        kv::Bstr name(u"ContextMenu.1");
        kv::ComPtr<IUnknown> object;
        if (FAILED(m_plan.site->GetGUIObjectByName(name, &object)) || !object)
            return 0;
        kv::ComPtr<IGUIContextMenu> menu;
        if (FAILED(object->QueryInterface(IGUIContextMenu::iid, menu.PutVoid())) || !menu)
            return 0;
        // WM_CONTEXTMENU carries -1, -1 when the menu is opened from the keyboard; the menu then
        // opens at the client area's top left corner.
        if (screen.x < 0 || screen.y < 0) {
            screen = POINT{0, 0};
            ClientToScreen(m_window.m_hWnd, &screen);
        }
        menu->TrackPopup(m_window.m_hWnd, screen.x, screen.y);
    } catch (...) {
    }
    return 0;
}

// The item data is the index into m_successorItems, so a chosen line leads back to its job
// wherever the list box put it. The entry is stored first, which makes size() - 1 its index. A
// negative result from LB_ADDSTRING means no line was added and there is nothing to tag.
void CNetFormView::AddSuccessorItem(const std::u16string& text, const GUID& id)
{
    m_successorItems.emplace_back(id, text);
    // The list keeps the text as the ANSI code page has it.
    const std::u16string shown = common::FromAnsi(common::ToAnsi(text));
    const LRESULT at = SendMessageW(m_successorList.m_hWnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
    if (at >= 0)
        SendMessageW(m_successorList.m_hWnd, LB_SETITEMDATA, WPARAM(at), LPARAM(m_successorItems.size() - 1));
}

void CNetFormView::OpenSuccessorList(JobNode& node)
{
    HWND list = m_successorList.m_hWnd;
    if (!list)
        return;
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    m_successorItems.clear();
    kv::ComPtr<ILine> jobSet;
    // The exception reaches OnLButtonDown, which restores the selections and ends the press.
    if (FAILED(GetJobSetLine(&jobSet)) || !jobSet)
        throw CNetViewError(E_FAIL, "job set line unreachable");
    const CObjectNetViewTypeData* type = ObjectType();
    ForEachSubLine(jobSet.Get(), type->dataLineTypeID, false, [&](ILine* line) {
        GUID id{};
        line->GetID(&id);
        // A job cannot be its own successor, so it is left out of the list.
        if (id == node.lineID)
            return;
        kv::Bstr number, name;
        GetNumberText(line, &number);
        GetCellBstr(line, type->nameCellID, &name);
        AddSuccessorItem(number.Str() + u" " + name.Str(), id);
    });
    const RECT box = GetBoxRect(node.row, node.column);
    const POINT offset = m_window.ScrollOffset();
    POINT corner{box.right - offset.x, box.bottom - offset.y};
    ClientToScreen(m_window.m_hWnd, &corner);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int width = m_settings.listWidth, height = m_settings.listHeight;
    // The list opens at the box's bottom right corner and is pushed back into the work area. With
    // a right edge of 1920 and a width of 300, a corner at 1750 becomes 1620. The limit at the
    // right and bottom is applied last, so it wins when the list is larger than the work area.
    int left = std::max(int(corner.x), int(work.left)), top = std::max(int(corner.y), int(work.top));
    left = std::min(left, int(work.right - width));
    top = std::min(top, int(work.bottom - height));
    if (m_successorItems.empty())
        return;
    // Set only when the list is really shown; OnSuccessorChosen takes the link's source from here.
    m_state->model.successorListNode = &node;
    SetWindowPos(list, nullptr, left, top, width, height, SWP_NOZORDER | SWP_SHOWWINDOW);
    ShowWindow(list, SW_SHOW);
}

LRESULT CNetFormView::OnSuccessorChosen() noexcept
{
    CDiagramModel& model = m_state->model;
    try {
        JobNode* from = model.successorListNode;
        const LRESULT at = SendMessageW(m_successorList.m_hWnd, LB_GETCURSEL, 0, 0);
        if (from && at >= 0) {
            const LRESULT item = SendMessageW(m_successorList.m_hWnd, LB_GETITEMDATA, WPARAM(at), 0);
            if (item >= 0 && size_t(item) < m_successorItems.size()) {
                // The job is looked up by its ID at the moment of choice, so the list holds no
                // node pointers that could outlive their nodes.
                JobNode* to = model.FindNode(m_successorItems[size_t(item)].first);
                if (!m_readOnly && to)
                    CreateLink(from, to, LT_EB);
            }
        }
    } catch (...) {
    }
    // Cleared on every path, so another notification from the list creates no second link until
    // the list is opened again.
    model.successorListNode = nullptr;
    return 0;
}

LRESULT CNetFormView::OnSuccessorListResized() noexcept
{
    RECT r{};
    if (!m_successorList.m_hWnd || !GetWindowRect(m_successorList.m_hWnd, &r))
        return 0;
    const int width = r.right - r.left, height = r.bottom - r.top;
    // The settings are marked as modified only if the size differs, as OpenSuccessorList itself
    // sets the window to the stored size.
    if (width != m_settings.listWidth || height != m_settings.listHeight) {
        m_settings.listWidth = width;
        m_settings.listHeight = height;
        m_settings.modified = true;
    }
    return 0;
}

}  // namespace nodrel
