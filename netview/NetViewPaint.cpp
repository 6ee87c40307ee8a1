// Painting the network diagram: the background and dotted grid, stacked
// cells, the boxes with their cell texts and side strips, the links with
// their arrow heads, the rubber band of a link drag and the dragged boxes.
#include "NetFormView.h"

#include "NetCellAccess.h"
#include "NetViewState.h"
#include "Resources.h"
#include "model/LinkRoute.h"

#include "common/ui/AnsiText.h"

#include <kvgdi/wingdi.h>

#include <algorithm>
#include <string>

namespace nodrel {

namespace netpaint {

// The cell range of an area in content coordinates: one cell beyond it on
// the far sides and one before it at the origin.
struct CellRange {
    int firstRow, lastRow, firstColumn, lastColumn;
};

CellRange RangeOf(const RECT& area, SIZE cell) noexcept
{
    const int cw = std::max(1, int(cell.cx)), ch = std::max(1, int(cell.cy));
    CellRange r{};
    r.firstRow = area.top / ch;
    if (r.firstRow <= 0)
        r.firstRow -= 1;
    r.lastRow = area.bottom / ch;
    if (r.lastRow >= 0)
        r.lastRow += 1;
    r.firstColumn = area.left / cw;
    if (r.firstColumn <= 0)
        r.firstColumn -= 1;
    r.lastColumn = area.right / cw;
    if (r.lastColumn >= 0)
        r.lastColumn += 1;
    return r;
}

void FillSolid(HDC dc, const RECT& r, COLORREF color) noexcept
{
    if (HBRUSH brush = CreateSolidBrush(color)) {
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    }
}

void Line(HDC dc, int x1, int y1, int x2, int y2) noexcept
{
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
}

// A 16 x 16 picture of the library at (x, y).
void DrawPicture(HDC dc, int id, int x, int y) noexcept
{
    HBITMAP picture = LoadBitmapW(ResourceModule(), MAKEINTRESOURCEW(id));
    if (!picture)
        return;
    if (HDC source = CreateCompatibleDC(dc)) {
        HGDIOBJ old = SelectObject(source, picture);
        BitBlt(dc, x, y, 16, 16, source, 0, 0, SRCCOPY);
        SelectObject(source, old);
        DeleteDC(source);
    }
    DeleteObject(picture);
}

// One cell view of a box: its frame, its fill and its text; true when the
// text is wider than the cell.
bool DrawBoxCell(HDC dc, const RECT& box, const CObjectCellNetViewTypeData& cell, COLORREF boxColor,
                 const std::u16string& text)
{
    const int L = box.left, T = box.top, BW = box.right - box.left, BH = box.bottom - box.top;
    const int x1 = int(L + (cell.x * BW) / 100.0), y1 = int(T + (cell.y * BH) / 100.0);
    const int x2 = int(L + (cell.w * BW) / 100.0), y2 = int(T + (cell.h * BH) / 100.0);
    SetBkMode(dc, TRANSPARENT);
    HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HPEN highlight = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    HGDIOBJ oldPen = SelectObject(dc, shadow);
    Line(dc, x1, y1, x2, y1);
    Line(dc, x1, y1, x1, y2);
    if (y2 == T + BH)
        Line(dc, x1, y2, x2 + 1, y2);
    if (x2 == L + BW)
        Line(dc, x2, y1, x2, y2 + 1);
    SelectObject(dc, highlight);
    Line(dc, x2 - 1, y1, x2 - 1, y2);
    Line(dc, x1 + 1, y2 - 1, x2, y2 - 1);
    if (x1 == L)
        Line(dc, x1 - 1, y1 - 1, x1 - 1, y2);
    if (y1 == T)
        Line(dc, x1 - 1, y1 - 1, x2, y1 - 1);
    SelectObject(dc, oldPen);
    DeleteObject(shadow);
    DeleteObject(highlight);
    FillSolid(dc, RECT{x1 + 1, y1 + 1, x2 - 1, y2 - 1}, boxColor);
    const std::string narrow = common::ToAnsi(text);
    RECT area{x1 + 3, y1 + 1, x2 - 1, y2 - 1};
    DrawTextA(dc, narrow.c_str(), int(narrow.size()), &area, DT_LEFT | DT_TOP | DT_WORD_ELLIPSIS | DT_NOPREFIX);
    SIZE extent{};
    GetTextExtentPoint32A(dc, narrow.c_str(), int(narrow.size()), &extent);
    return x2 - x1 < extent.cx;
}

}  // namespace netpaint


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

void CNetFormView::DrawGrid(const RECT& area, HDC dc)
{
    const SIZE cell = GetCellSize();
    const netpaint::CellRange range = netpaint::RangeOf(area, cell);
    HPEN pen = CreatePen(PS_DOT, 1, ShadeColor(m_settings.backgroundColor));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    for (int r = range.firstRow; r <= range.lastRow; ++r)
        netpaint::Line(dc, area.left, r * cell.cy, area.right, r * cell.cy);
    for (int c = range.firstColumn; c <= range.lastColumn; ++c)
        netpaint::Line(dc, c * cell.cx, area.top, c * cell.cx, area.bottom);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

void CNetFormView::UpdateNodeTexts(JobNode& node, ILine* jobSet)
{
    if (node.textStamp == m_textGeneration && !node.cellTexts.empty())
        return;
    const CObjectNetViewTypeData* type = ObjectType();
    if (!type)
        throw CNetViewError(E_FAIL, "no box view type");
    kv::ComPtr<ILine> line;
    if (FAILED(jobSet->GetSubLine(node.lineID, &line)) || !line)
        throw CNetViewError(E_FAIL, "job line not found");
    node.cellTexts.clear();
    node.cellClipped.clear();
    for (const CellViewPtr& cell : type->cells) {
        std::u16string text;
        GetCellText(line.Get(), cell->dataCellID, text);
        node.cellTexts += text;
        node.cellTexts.push_back(u'\0');
        node.cellClipped.push_back(false);
    }
    node.textStamp = m_textGeneration;
}

void CNetFormView::DrawBox(JobNode* node, const RECT& box, ILine* jobSet, HDC dc)
{
    if (!node)
        throw CNetViewError(E_POINTER, "no node");
    if (!jobSet)
        return;
    UpdateNodeTexts(*node, jobSet);
    const CObjectNetViewTypeData* type = ObjectType();
    if (!type)
        throw CNetViewError(E_FAIL, "no box view type");
    size_t at = 0;
    for (size_t i = 0; i < type->cells.size(); ++i) {
        if (!type->cells[i])
            throw CNetViewError(E_FAIL, "missing cell view");
        const size_t end = node->cellTexts.find(u'\0', at);
        const std::u16string text = node->cellTexts.substr(at, end == std::u16string::npos ? std::u16string::npos
                                                                                            : end - at);
        at = end == std::u16string::npos ? node->cellTexts.size() : end + 1;
        const bool clipped = netpaint::DrawBoxCell(dc, box, *type->cells[i], m_settings.boxColor, text);
        if (i < node->cellClipped.size())
            node->cellClipped[i] = clipped;
    }
    const int L = box.left, T = box.top, R = box.right, B = box.bottom;
    if (m_state->model.selectedJobs.count(node)) {
        const RECT corners[] = {{L - 5, T - 5, L, T}, {R, T - 5, R + 5, T}, {R, B, R + 5, B + 5}, {L - 5, B, L, B + 5}};
        for (const RECT& c : corners)
            netpaint::FillSolid(dc, c, RGB(0, 0, 0));
    }
    for (int i = 0; i < node->subtreeHeight; ++i)
        netpaint::FillSolid(dc, RECT{L + 10 * i, T - 5, L + 10 * i + 5, T}, RGB(255, 0, 0));

    const bool hot = node->lineID == m_hotJob && m_hotJob != GUID{};
    HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HPEN highlight = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    HGDIOBJ oldPen = SelectObject(dc, shadow);
    // The right strip: the link handle.
    netpaint::FillSolid(dc, RECT{R, T, R + 16, B}, GetSysColor(COLOR_BTNFACE));
    netpaint::DrawPicture(dc, hot && m_hotRight ? IDB_LINK_HANDLE_HOT : IDB_LINK_HANDLE, R + 1, B - 16);
    SelectObject(dc, shadow);
    MoveToEx(dc, R, T, nullptr);
    LineTo(dc, R + 17, T);
    LineTo(dc, R + 17, B);
    LineTo(dc, R, B);
    SelectObject(dc, highlight);
    MoveToEx(dc, R, T - 1, nullptr);
    LineTo(dc, R + 16, T - 1);
    LineTo(dc, R + 16, B - 1);
    LineTo(dc, R - 1, B - 1);
    // The left strip: the group button.
    netpaint::FillSolid(dc, RECT{L - 17, T, L - 1, B}, GetSysColor(COLOR_BTNFACE));
    if (node->subtreeHeight > 0) {
        const bool leftHot = hot && !m_hotRight;
        const int picture = node->expanded ? (leftHot ? IDB_GROUP_EXPANDED_HOT : IDB_GROUP_EXPANDED)
                                           : (leftHot ? IDB_GROUP_COLLAPSED_HOT : IDB_GROUP_COLLAPSED);
        netpaint::DrawPicture(dc, picture, L - 16, T);
    }
    SelectObject(dc, shadow);
    MoveToEx(dc, L - 1, B, nullptr);
    LineTo(dc, L - 16, B);
    LineTo(dc, L - 16, T);
    LineTo(dc, L - 1, T);
    SelectObject(dc, highlight);
    MoveToEx(dc, L - 1, B - 1, nullptr);
    LineTo(dc, L - 17, B - 1);
    LineTo(dc, L - 17, T - 1);
    LineTo(dc, L - 1, T - 1);
    SelectObject(dc, oldPen);
    DeleteObject(shadow);
    DeleteObject(highlight);
}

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
    const int b = m_state->geometry.NodeWidth() / 5;
    const int length = b / 2, halfWidth = b / 5;
    const COLORREF color = link.critical ? m_settings.criticalLinkColor : m_settings.linkColor;
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    MoveToEx(dc, link.route[0].x, link.route[0].y, nullptr);
    for (size_t i = 1; i < link.route.size(); ++i)
        LineTo(dc, link.route[i].x, link.route[i].y);
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    const POINT first = link.route.front();
    if (marked) {
        RECT mark{first.x - 5, first.y - 2, first.x, first.y + 2};
        FillRect(dc, &mark, black);
    }
    const POINT tip = link.route.back();
    POINT triangle[3];
    ArrowTriangle(tip.x, tip.y, link.arrowDirection, length, halfWidth, triangle);
    POINT shadowed[3];
    for (int i = 0; i < 3; ++i) {
        shadowed[i] = triangle[i];
        if (link.arrowDirection == AD_RIGHT || link.arrowDirection == AD_LEFT)
            shadowed[i].y += 1;
        else
            shadowed[i].x += 1;
    }
    // Regions are in device units: the scrolled surface's origin applies.
    LPtoDP(dc, shadowed, 3);
    LPtoDP(dc, triangle, 3);
    HBRUSH shade = CreateSolidBrush(ShadeColor(color));
    if (HRGN region = CreatePolygonRgn(shadowed, 3, WINDING)) {
        FillRgn(dc, region, shade);
        DeleteObject(region);
    }
    if (HRGN region = CreatePolygonRgn(triangle, 3, WINDING)) {
        FillRgn(dc, region, black);
        DeleteObject(region);
    }
    if (marked) {
        RECT mark{tip.x, tip.y - 2, tip.x + 5, tip.y + 2};
        FillRect(dc, &mark, black);
    }
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    DeleteObject(black);
    DeleteObject(shade);
}

namespace netpaint {

std::u16string JobNumber(ILine* jobSet, const GUID& id)
{
    kv::ComPtr<ILine> line;
    if (FAILED(jobSet->GetSubLine(id, &line)) || !line)
        throw CNetViewError(E_FAIL, "job line not found");
    kv::Bstr number;
    if (FAILED(GetCellBstr(line.Get(), 100, &number)))
        return {};
    return number.Str();
}

}  // namespace netpaint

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
            area.bottom = std::max(area.top, std::min(area.bottom, clip.bottom));
            area.top += std::max(0, int(clip.top - area.top)) / kPatternRows * kPatternRows;
            area.top = std::min(area.top, area.bottom);
        }
        if (m_memDC)
            m_memDC->EnsureSize(area.right - area.left, area.bottom - area.top);
    }
    if (surface == dc)
        SetViewportOrgEx(surface, -offset.x, -offset.y, nullptr);
    else
        SetViewportOrgEx(surface, -area.left, -area.top, nullptr);
    if (m_boxFont)
        SelectObject(surface, m_boxFont);
    netpaint::FillSolid(surface, area, m_settings.backgroundColor);
    if (m_settings.grid)
        DrawGrid(area, surface);

    kv::ComPtr<ILine> jobSet;
    if (FAILED(GetJobSetLine(&jobSet)) || !jobSet)
        throw CNetViewError(E_FAIL, "job set line unreachable");
    CDiagramModel& model = m_state->model;
    const SIZE cell = GetCellSize();
    const netpaint::CellRange range = netpaint::RangeOf(area, cell);
    const bool dragging = model.dragAnchor != nullptr;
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
                DrawBox(node, GetBoxRect(r, c), jobSet.Get(), surface);

    // A link is routed around its boxes, less than a cell outside them: one
    // whose boxes lie a cell away from the area may still cross it.
    RECT linkArea = area;
    InflateRect(&linkArea, cell.cx, cell.cy);
    model.ForEachShownLink([&](DiagramEdge& link, const JobNode& from, const JobNode& to) {
        if (!LinkTouchesRect(from, to, linkArea))
            return;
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
            u"От " + std::u16string(m_fromEnd ? u"конца" : u"начала") + u" работы №" + netpaint::JobNumber(jobSet.Get(), source->lineID);
        std::u16string action = u"Создание связи";
        int row = 0, column = 0;
        const HitZone zone = m_state->geometry.HitTest(m_mouse.x, m_mouse.y, offset, row, column);
        JobNode* target = m_state->cache.NodeAt(model, row, column);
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
        const int w = std::max(a.cx, s.cx);
        if (onTarget) {
            sourceText += u"\n\rК " + std::u16string(zone == HZ_BEGIN_STRIP ? u"началу" : u"концу") + u" работы №" +
                          netpaint::JobNumber(jobSet.Get(), target->lineID);
            sourceNarrow = common::ToAnsi(sourceText);
        }
        RECT actionRect{p.x, p.y, p.x, p.y}, sourceRect{p.x, p.y, p.x, p.y};
        DrawTextA(surface, actionNarrow.c_str(), int(actionNarrow.size()), &actionRect, DT_CENTER | DT_VCENTER | DT_CALCRECT);
        DrawTextA(surface, sourceNarrow.c_str(), int(sourceNarrow.size()), &sourceRect, DT_CENTER | DT_VCENTER | DT_CALCRECT);
        const int widest = std::max(actionRect.right - actionRect.left, sourceRect.right - sourceRect.left);
        actionRect.right = actionRect.left + widest;
        sourceRect.right = sourceRect.left + widest;
        InflateRect(&actionRect, 5, 5);
        InflateRect(&sourceRect, 5, 5);
        OffsetRect(&actionRect, -w / 2, 15);
        OffsetRect(&sourceRect, -w / 2, (actionRect.bottom - actionRect.top) + 14);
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
            DrawBox(node, GetDragBoxRect(*node), jobSet.Get(), surface);

    if (!given && surface != dc) {
        SetViewportOrgEx(surface, 0, 0, nullptr);
        BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, surface, 0, 0, SRCCOPY);
    }
}

}  // namespace nodrel
