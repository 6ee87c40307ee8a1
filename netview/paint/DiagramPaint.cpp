/*
 * Paints the diagram's parts with plain GDI calls and keeps no state between them. Line and
 * FillSolid are the shared strokes and fills, and RangeOf turns a pixel area into the cell indices
 * that DrawGrid walks. DrawBoxCell works from a box's rectangle inwards, while DrawBoxMarks adds
 * corners, marks and strips around the same rectangle. DrawLinkRoute strokes a finished route and
 * then sets the arrow head on its last point. Pens are selected out of the context before they are
 * deleted, since GDI does not delete a pen that is still selected.
 */
#include "paint/DiagramPaint.h"

#include "Resources.h"
#include "model/LinkRoute.h"

#include "common/ui/AnsiText.h"

#include <algorithm>

namespace nodrel::netpaint {

// Integer division rounds towards zero, so an index at or below zero is moved one further out to
// cover a partly shown cell. With cells 100 wide, an area from -50 to 250 gives 0 and 2, widened
// to -1 and 3. A first index above zero is already rounded outwards and stays, as does a negative
// last one.
CellRange RangeOf(const RECT& area, SIZE cell) noexcept
{
    // A cell size of zero would divide by zero, so both sizes count as at least 1.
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

// FillRect leaves out the right and bottom edges, so rectangles that share an edge do not overlap.
void FillSolid(HDC dc, const RECT& r, COLORREF color) noexcept
{
    if (HBRUSH brush = CreateSolidBrush(color)) {
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    }
}

// LineTo does not draw its end point: a line from 0 to 10 sets pixels 0 to 9. Callers that need
// the last pixel pass one more.
void Line(HDC dc, int x1, int y1, int x2, int y2) noexcept
{
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
}

namespace {

// A 16 x 16 picture of the library at (x, y).
void DrawPicture(HDC dc, int id, int x, int y) noexcept
{
    HBITMAP picture = LoadBitmapW(ResourceModule(), MAKEINTRESOURCEW(id));
    if (!picture)
        return;
    if (HDC source = CreateCompatibleDC(dc)) {
        HGDIOBJ old = SelectObject(source, picture);
        BitBlt(dc, x, y, 16, 16, source, 0, 0, SRCCOPY);
        // The bitmap has to leave the memory context before either is deleted.
        SelectObject(source, old);
        DeleteDC(source);
    }
    DeleteObject(picture);
}

}  // namespace

// Returns whether the text is too wide, so a caller can react to the cut. Text is drawn and
// measured in the font selected in dc, which the caller has to choose beforehand.
bool DrawBoxCell(HDC dc, const RECT& box, const CObjectCellNetViewTypeData& cell, COLORREF boxColor,
                 const std::u16string& text)
{
    const int L = box.left, T = box.top, BW = box.right - box.left, BH = box.bottom - box.top;
    // The cell's w and h are used as its right and bottom edges in per cent, not as sizes. In a
    // box at left 10 and 200 wide, x = 50 and w = 100 give x1 = 110 and x2 = 210. Cells that share
    // a per cent share the pixel, and 100 lands exactly on the box edge, which the comparisons
    // below rely on.
    const int x1 = int(L + (cell.x * BW) / 100.0), y1 = int(T + (cell.y * BH) / 100.0);
    const int x2 = int(L + (cell.w * BW) / 100.0), y2 = int(T + (cell.h * BH) / 100.0);
    SetBkMode(dc, TRANSPARENT);
    HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HPEN highlight = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    HGDIOBJ oldPen = SelectObject(dc, shadow);
    Line(dc, x1, y1, x2, y1);
    Line(dc, x1, y1, x1, y2);
    // An inner cell leaves its bottom and right edge pixels alone, because a neighbour starting
    // there draws its own top or left line on them. Only at the box's border is the closing line
    // drawn here.
    if (y2 == T + BH)
        Line(dc, x1, y2, x2 + 1, y2);
    if (x2 == L + BW)
        Line(dc, x2, y1, x2, y2 + 1);
    SelectObject(dc, highlight);
    Line(dc, x2 - 1, y1, x2 - 1, y2);
    Line(dc, x1 + 1, y2 - 1, x2, y2 - 1);
    // Cells on the left or top border also get a highlight one pixel outside the box.
    if (x1 == L)
        Line(dc, x1 - 1, y1 - 1, x1 - 1, y2);
    if (y1 == T)
        Line(dc, x1 - 1, y1 - 1, x2, y1 - 1);
    SelectObject(dc, oldPen);
    DeleteObject(shadow);
    DeleteObject(highlight);
    // Starts inside the shadow lines and ends before the highlight lines at x2 - 1 and y2 - 1, so
    // the frame survives the fill.
    FillSolid(dc, RECT{x1 + 1, y1 + 1, x2 - 1, y2 - 1}, boxColor);
    const std::string narrow = common::ToAnsi(text);
    RECT area{x1 + 3, y1 + 1, x2 - 1, y2 - 1};
    DrawTextA(dc, narrow.c_str(), int(narrow.size()), &area, DT_LEFT | DT_TOP | DT_WORD_ELLIPSIS | DT_NOPREFIX);
    SIZE extent{};
    // Measures the whole string, not the part left after the ellipsis. If the call fails, extent
    // stays zero and the text counts as fitting.
    GetTextExtentPoint32A(dc, narrow.c_str(), int(narrow.size()), &extent);
    return x2 - x1 < extent.cx;
}

void DrawGrid(HDC dc, const RECT& area, SIZE cell, COLORREF background) noexcept
{
    const CellRange range = RangeOf(area, cell);
    HPEN pen = CreatePen(PS_DOT, 1, ShadeColor(background));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // In opaque mode the gaps of a dotted pen would be filled with the background colour. The old
    // mode is put back afterwards.
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    for (int r = range.firstRow; r <= range.lastRow; ++r)
        Line(dc, area.left, r * cell.cy, area.right, r * cell.cy);
    for (int c = range.firstColumn; c <= range.lastColumn; ++c)
        Line(dc, c * cell.cx, area.top, c * cell.cx, area.bottom);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

void DrawBoxMarks(HDC dc, const RECT& box, const SBoxMarks& marks) noexcept
{
    const int L = box.left, T = box.top, R = box.right, B = box.bottom;
    if (marks.selected) {
        const RECT corners[] = {{L - 5, T - 5, L, T}, {R, T - 5, R + 5, T}, {R, B, R + 5, B + 5}, {L - 5, B, L, B + 5}};
        for (const RECT& c : corners)
            FillSolid(dc, c, RGB(0, 0, 0));
    }
    // One red square per unit of height, 5 pixels wide every 10: a height of 3 gives squares at L,
    // L + 10 and L + 20. Zero draws none, and nothing stops the row at the box's right edge.
    for (int i = 0; i < marks.subtreeHeight; ++i)
        FillSolid(dc, RECT{L + 10 * i, T - 5, L + 10 * i + 5, T}, RGB(255, 0, 0));

    const bool hot = marks.hot;
    HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HPEN highlight = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    HGDIOBJ oldPen = SelectObject(dc, shadow);
    // The right strip: the link handle.
    FillSolid(dc, RECT{R, T, R + 16, B}, GetSysColor(COLOR_BTNFACE));
    // The picture sits at the strip's bottom. It is hot only when both flags are set, as hotRight
    // alone does not mean the pointer is there.
    DrawPicture(dc, hot && marks.hotRight ? IDB_LINK_HANDLE_HOT : IDB_LINK_HANDLE, R + 1, B - 16);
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
    FillSolid(dc, RECT{L - 17, T, L - 1, B}, GetSysColor(COLOR_BTNFACE));
    if (marks.subtreeHeight > 0) {
        // While hot is set, a false hotRight means the left strip, so the two pictures are never
        // hot together.
        const bool leftHot = hot && !marks.hotRight;
        const int picture = marks.expanded ? (leftHot ? IDB_GROUP_EXPANDED_HOT : IDB_GROUP_EXPANDED)
                                           : (leftHot ? IDB_GROUP_COLLAPSED_HOT : IDB_GROUP_COLLAPSED);
        DrawPicture(dc, picture, L - 16, T);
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

void DrawLinkRoute(HDC dc, const std::vector<POINT>& route, int arrowDirection, int nodeWidth, COLORREF color,
                   bool marked) noexcept
{
    if (route.empty())
        return;
    // The arrow scales with the box: a width of 100 gives b = 20, a length of 10 and a half width
    // of 4. Below a width of 10 the integer divisions bring the length to 0.
    const int b = nodeWidth / 5;
    const int length = b / 2, halfWidth = b / 5;
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // A route of one point draws no line but still gets its arrow head.
    MoveToEx(dc, route[0].x, route[0].y, nullptr);
    for (size_t i = 1; i < route.size(); ++i)
        LineTo(dc, route[i].x, route[i].y);
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    const POINT first = route.front();
    if (marked) {
        RECT mark{first.x - 5, first.y - 2, first.x, first.y + 2};
        FillRect(dc, &mark, black);
    }
    const POINT tip = route.back();
    POINT triangle[3];
    ArrowTriangle(tip.x, tip.y, arrowDirection, length, halfWidth, triangle);
    POINT shadowed[3];
    // The shadow is the triangle moved one pixel across the arrow's direction: down for a
    // horizontal arrow, right for a vertical one.
    for (int i = 0; i < 3; ++i) {
        shadowed[i] = triangle[i];
        if (arrowDirection == AD_RIGHT || arrowDirection == AD_LEFT)
            shadowed[i].y += 1;
        else
            shadowed[i].x += 1;
    }
    // Regions are in device units: the scrolled surface's origin applies.
    LPtoDP(dc, shadowed, 3);
    // Both triangles are converted only after the shift, so the shift is one logical unit.
    LPtoDP(dc, triangle, 3);
    HBRUSH shade = CreateSolidBrush(ShadeColor(color));
    // The shade goes first, so the black head covers all of it but the shifted edge.
    if (HRGN region = CreatePolygonRgn(shadowed, 3, WINDING)) {
        FillRgn(dc, region, shade);
        DeleteObject(region);
    }
    if (HRGN region = CreatePolygonRgn(triangle, 3, WINDING)) {
        FillRgn(dc, region, black);
        DeleteObject(region);
    }
    if (marked) {
        // Uses tip, which was not converted with the triangle, because FillRect takes logical
        // coordinates.
        RECT mark{tip.x, tip.y - 2, tip.x + 5, tip.y + 2};
        FillRect(dc, &mark, black);
    }
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    DeleteObject(black);
    DeleteObject(shade);
}

}  // namespace nodrel::netpaint
