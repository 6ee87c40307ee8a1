// Drawing the parts of the network diagram on a device context: the dotted
// grid, a box's cells with their texts, its selection corners, group marks
// and side strips, and a routed link with its arrow head. Each draws what it
// is handed (rectangles, texts, colours, a route); none reads the plan.
#pragma once

#include "types/NetViewTypes.h"

#include <kvgdi/wingdi.h>

#include <string>
#include <vector>

namespace nodrel::netpaint {

// The cell range of an area in content coordinates: one cell beyond it on
// the far sides and one before it at the origin.
struct CellRange {
    int firstRow, lastRow, firstColumn, lastColumn;
};

CellRange RangeOf(const RECT& area, SIZE cell) noexcept;
void FillSolid(HDC dc, const RECT& r, COLORREF color) noexcept;
void Line(HDC dc, int x1, int y1, int x2, int y2) noexcept;

// The dotted lines between the cells of the area, in the background's shade.
void DrawGrid(HDC dc, const RECT& area, SIZE cell, COLORREF background) noexcept;

// One cell view of a box: its frame, its fill and its text; true when the
// text is wider than the cell.
bool DrawBoxCell(HDC dc, const RECT& box, const CObjectCellNetViewTypeData& cell, COLORREF boxColor,
                 const std::u16string& text);

// What a box shows around its cells.
struct SBoxMarks {
    bool selected = false;
    int subtreeHeight = 0;  // group marks along the top; the group button when above 0
    bool expanded = false;
    bool hot = false;       // the pointer is over one of its strips
    bool hotRight = false;  // over the right one (the link handle)
};

// The selection corners, the group marks and the two side strips of a box.
void DrawBoxMarks(HDC dc, const RECT& box, const SBoxMarks& marks) noexcept;

// A link along its route with the arrow head at its end (direction as
// RouteLink gave it, size from the box width); marked: with the selection
// marks at both ends.
void DrawLinkRoute(HDC dc, const std::vector<POINT>& route, int arrowDirection, int nodeWidth, COLORREF color,
                   bool marked) noexcept;

}  // namespace nodrel::netpaint
