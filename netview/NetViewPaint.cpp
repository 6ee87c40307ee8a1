// Painting the network diagram: the area to draw (the rows the window's
// context allows), the background and dotted grid, stacked cells, the boxes
// with their cell texts, the routed links, the rubber band of a link drag and
// the dragged boxes. The parts are drawn by paint/DiagramPaint.h; this file
// chooses what to draw and where, from the model alone: the boxes' texts and
// the jobs' numbers were read into it when it refreshed from the plan.
#include "NetFormView.h"

#include "NetViewState.h"
#include "model/LinkRoute.h"
#include "paint/DiagramPaint.h"

#include "common/ui/AnsiText.h"

#include <kvgdi/wingdi.h>

#include <algorithm>
#include <string>

namespace nodrel {

// The anchor follows the pointer at the grabbed spot, and the other boxes keep their distance from
// it in cells. With cells 120 wide, an anchor in column 3 and a node in column 1, the node is
// drawn 240 to the left of the anchor. The size comes from the box of cell 0, 0. Without a drag
// the rectangle is empty.
RECT CNetFormView::GetDragBoxRect(const JobNode& node) const noexcept
{
    const JobNode* anchor = m_state->model.dragAnchor;
    if (!anchor)
        return RECT{};
    const SIZE cell = GetCellSize();
    const POINT offset = m_window.ScrollOffset();
    const int left = offset.x + m_mouse.x - m_grab.x - (anchor->column - node.column) * cell.cx;
    const int top = offset.y + m_mouse.y - m_grab.y - (anchor->row - node.row) * cell.cy;
    const RECT box = GetBoxRect(0, 0);
    return RECT{left, top, left + (box.right - box.left), top + (box.bottom - box.top)};
}

// Gives a dragged box its place under the pointer, so its links follow it during the drag although
// row and column change only on the drop.
RECT CNetFormView::LinkEndRect(const JobNode& node) const noexcept
{
    const CDiagramModel& model = m_state->model;
    if (model.dragAnchor && model.selectedJobs.count(const_cast<JobNode*>(&node)))
        return GetDragBoxRect(node);
    return GetBoxRect(node.row, node.column);
}

bool CNetFormView::LinkTouchesRect(const JobNode& a, const JobNode& b, const RECT& r) const noexcept
{
    return CGridGeometry::RectsTouch(LinkEndRect(a), LinkEndRect(b), r);
}

// Besides painting, this records for each cell whether its text was clipped, and ShowCellToolTip
// relies on that record. It serves boxes in their cells as well as dragged ones, so the rectangle
// comes from the caller.
void CNetFormView::DrawBox(JobNode* node, const RECT& box, HDC dc)
{
    if (!node)
        throw CNetViewError(E_POINTER, "no node");
    const CObjectNetViewTypeData* type = ObjectType();
    if (!type)
        throw CNetViewError(E_FAIL, "no box view type");
    for (size_t i = 0; i < type->cells.size(); ++i) {
        if (!type->cells[i])
            throw CNetViewError(E_FAIL, "missing cell view");
        const bool clipped = netpaint::DrawBoxCell(dc, box, *type->cells[i], m_settings.boxColor, node->CellText(i));
        if (i < node->cellClipped.size())
            node->cellClipped[i] = clipped;
    }
    netpaint::SBoxMarks marks;
    marks.selected = m_state->model.selectedJobs.count(node) > 0;
    marks.subtreeHeight = node->subtreeHeight;
    marks.expanded = node->expanded;
    // An empty m_hotJob means that nothing is hot, so it must not match a node whose ID is empty
    // too.
    marks.hot = node->lineID == m_hotJob && m_hotJob != GUID{};
    marks.hotRight = m_hotRight;
    netpaint::DrawBoxMarks(dc, box, marks);
}

// Routes the link anew on each call and leaves the route in the link, where SelectLinksAt looks
// for hits. The old route is emptied first, so a link that cannot be routed draws nothing and
// offers nothing to click.
void CNetFormView::DrawLink(HDC dc, DiagramEdge& link, bool marked)
{
    const DiagramGraph& g = m_state->model.Graph();
    const JobNode* from = g[link.source].node;
    const JobNode* to = g[link.target].node;
    if (!from || !to)
        return;
    link.arrowDirection = 0;
    link.route.clear();
    link.arrowDirection = RouteLink(LinkEndRect(*from), LinkEndRect(*to), link.linkType, m_scaleX, link.route);
    if (link.route.empty())
        return;
    const COLORREF color = link.critical ? m_settings.criticalLinkColor : m_settings.linkColor;
    netpaint::DrawLinkRoute(dc, link.route, link.arrowDirection, m_state->geometry.NodeWidth(), color, marked);
}

// With a given area the drawing goes straight to the context. Otherwise it goes to the memory
// context, if there is one, and is copied over at the end. The order matters: background, stacked
// cells, boxes, links, rubber band and last the dragged boxes, each over what came before.
void CNetFormView::DrawDiagram(HDC dc, const RECT* given)
{
    HDC surface = given ? dc : (m_memDC ? m_memDC->GetDC() : dc);
    const POINT offset = m_window.ScrollOffset();
    RECT area{};
    if (given) {
        area = *given;
    } else {
        GetClientRect(m_window.m_hWnd, &area);
        OffsetRect(&area, offset.x, offset.y);
        // Only the rows the window's context may draw on are painted (an
        // update region, a strip of a whole-diagram picture), so a large
        // window costs what is drawn. Their top stays on a multiple of 24
        // rows from the window's top, where the dotted grid's pattern
        // repeats, so that the dots go on as a whole paint draws them.
        RECT clip{};
        if (GetClipBox(dc, &clip) != ERROR && clip.top < clip.bottom) {
            constexpr int kPatternRows = 24;
            // The clip box is compared with the area directly, so the context must already be in
            // diagram coordinates, as the closing BitBlt also expects. For an area top of 1000 and
            // a clip top of 1061, 61 / 24 gives 2 whole patterns and the top moves to 1048.
            area.bottom = std::max(area.top, std::min(area.bottom, clip.bottom));
            area.top += std::max(0, int(clip.top - area.top)) / kPatternRows * kPatternRows;
            // Keeps the top from passing the bottom, so the height handed to EnsureSize and BitBlt
            // does not become negative.
            area.top = std::min(area.top, area.bottom);
        }
        if (m_memDC)
            m_memDC->EnsureSize(area.right - area.left, area.bottom - area.top);
    }
    // Either origin lets the code below draw in diagram coordinates. Directly on the context the
    // scroll offset is taken off; in memory the area's top left corner falls on the bitmap's 0, 0.
    if (surface == dc)
        SetViewportOrgEx(surface, -offset.x, -offset.y, nullptr);
    else
        SetViewportOrgEx(surface, -area.left, -area.top, nullptr);
    if (m_boxFont)
        SelectObject(surface, m_boxFont);
    netpaint::FillSolid(surface, area, m_settings.backgroundColor);
    if (m_settings.grid)
        netpaint::DrawGrid(surface, area, GetCellSize(), m_settings.backgroundColor);

    CDiagramModel& model = m_state->model;
    const SIZE cell = GetCellSize();
    const netpaint::CellRange range = netpaint::RangeOf(area, cell);
    const bool dragging = model.dragAnchor != nullptr;
    // The cache is built for the cells in the area, and the lambda picks out the boxes being
    // dragged, which are painted at the pointer further down. The mouse handlers read the same
    // cache through NodeAt.
    m_state->cache.Rebuild(model, range.firstRow, range.lastRow, range.firstColumn, range.lastColumn,
                           [&](const JobNode& n) { return dragging && model.selectedJobs.count(const_cast<JobNode*>(&n)); });
    for (int r = range.firstRow; r <= range.lastRow; ++r)
        for (int c = range.firstColumn; c <= range.lastColumn; ++c)
            if (m_state->cache.Stacked(r, c))
                netpaint::FillSolid(surface, RECT{c * cell.cx + 1, r * cell.cy + 1, (c + 1) * cell.cx, (r + 1) * cell.cy},
                          RGB(150, 150, 150));
    for (int r = range.firstRow; r <= range.lastRow; ++r)
        for (int c = range.firstColumn; c <= range.lastColumn; ++c)
            if (JobNode* node = m_state->cache.NodeAt(model, r, c))
                DrawBox(node, GetBoxRect(r, c), surface);

    // A link is routed around its boxes, less than a cell outside them: one
    // whose boxes lie a cell away from the area may still cross it.
    RECT linkArea = area;
    InflateRect(&linkArea, cell.cx, cell.cy);
    model.ForEachShownLink([&](DiagramEdge& link, const JobNode& from, const JobNode& to) {
        if (!LinkTouchesRect(from, to, linkArea))
            return;
        // A selected link is drawn twice, the marked form over the plain one.
        DrawLink(surface, link, false);
        if (model.selectedLinks.count(&link))
            DrawLink(surface, link, true);
    });

    if (JobNode* source = model.linkStart) {
        HPEN pen = CreatePen(PS_DASH, 1, RGB(0, 0, 0));
        HGDIOBJ oldPen = SelectObject(surface, pen);
        const RECT box = GetBoxRect(source->row, source->column);
        const POINT p{m_mouse.x + offset.x, m_mouse.y + offset.y};
        netpaint::Line(surface, m_fromEnd ? box.right : box.left, (box.top + box.bottom) / 2, p.x, p.y);
        std::u16string sourceText =
            u"От " + std::u16string(m_fromEnd ? u"конца" : u"начала") + u" работы №" + source->number;
        std::u16string action = u"Создание связи";
        int row = 0, column = 0;
        const HitZone zone = m_state->geometry.HitTest(m_mouse.x, m_mouse.y, offset, row, column);
        JobNode* target = m_state->cache.NodeAt(model, row, column);
        // The same test that OnLButtonUp makes before it creates a link, so the hint names a
        // target only where a drop would connect to it.
        const bool onTarget = target && target != source && (zone == HZ_BEGIN_STRIP || zone == HZ_END_STRIP);
        if (onTarget) {
            action += u" " + std::u16string(m_fromEnd ? u"конец-" : u"начало-") +
                      (zone == HZ_BEGIN_STRIP ? u"начало" : u"конец");
            for (const JobNode* n : {static_cast<const JobNode*>(source), static_cast<const JobNode*>(target)}) {
                RECT focus = GetBoxRect(n->row, n->column);
                focus.left -= 17;
                focus.right += 17;
                focus.top -= 1;
                focus.bottom += 2;
                DrawFocusRect(surface, &focus);
            }
        }
        std::string actionNarrow = common::ToAnsi(action), sourceNarrow = common::ToAnsi(sourceText);
        SIZE a{}, s{};
        GetTextExtentPoint32A(surface, actionNarrow.c_str(), int(actionNarrow.size()), &a);
        GetTextExtentPoint32A(surface, sourceNarrow.c_str(), int(sourceNarrow.size()), &s);
        // Measured before the target's line is added to the source text; half of it later shifts
        // both tips to the left of the pointer.
        const int w = std::max(a.cx, s.cx);
        if (onTarget) {
            sourceText += u"\n\rК " + std::u16string(zone == HZ_BEGIN_STRIP ? u"началу" : u"концу") + u" работы №" + target->number;
            sourceNarrow = common::ToAnsi(sourceText);
        }
        RECT actionRect{p.x, p.y, p.x, p.y}, sourceRect{p.x, p.y, p.x, p.y};
        // DT_CALCRECT only measures here. Both rectangles then get the larger width, so the two
        // tips line up.
        DrawTextA(surface, actionNarrow.c_str(), int(actionNarrow.size()), &actionRect, DT_CENTER | DT_VCENTER | DT_CALCRECT);
        DrawTextA(surface, sourceNarrow.c_str(), int(sourceNarrow.size()), &sourceRect, DT_CENTER | DT_VCENTER | DT_CALCRECT);
        const int widest = std::max(actionRect.right - actionRect.left, sourceRect.right - sourceRect.left);
        actionRect.right = actionRect.left + widest;
        sourceRect.right = sourceRect.left + widest;
        InflateRect(&actionRect, 5, 5);
        InflateRect(&sourceRect, 5, 5);
        OffsetRect(&actionRect, -w / 2, 15);
        // The second tip is placed right under the first, their borders sharing one row. A text 16
        // high gives a tip of 26 after the inflation: the first then runs from 10 to 36 below the
        // pointer and the second starts at 35.
        OffsetRect(&sourceRect, -w / 2, (actionRect.bottom - actionRect.top) + 14);
        // A system colour brush belongs to Windows and must not be deleted, unlike the pen, which
        // is deselected and deleted below.
        HBRUSH tip = GetSysColorBrush(COLOR_INFOBK);
        const std::pair<RECT*, std::string*> texts[] = {{&actionRect, &actionNarrow}, {&sourceRect, &sourceNarrow}};
        for (const auto& [rect, text] : texts) {
            FillRect(surface, rect, tip);
            DrawEdge(surface, rect, BDR_RAISEDINNER | BDR_SUNKENOUTER, BF_RECT | BF_FLAT);
            RECT inner = *rect;
            InflateRect(&inner, -5, -5);
            SetBkMode(surface, TRANSPARENT);
            DrawTextA(surface, text->c_str(), int(text->size()), &inner, DT_CENTER);
        }
        SelectObject(surface, oldPen);
        DeleteObject(pen);
    }

    if (dragging)
        for (JobNode* node : model.selectedJobs)
            DrawBox(node, GetDragBoxRect(*node), surface);

    if (!given && surface != dc) {
        // The bitmap is read from its own corner, so the shifted origin has to go before the copy.
        SetViewportOrgEx(surface, 0, 0, nullptr);
        BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, surface, 0, 0, SRCCOPY);
    }
}

}  // namespace nodrel
