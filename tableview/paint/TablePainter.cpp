// Painting of the table on the screen: masters one below the other, their
// rows and cells with wrapped texts, job rows with their top line and level
// marks, empty masters as a framed text; the background only outside the
// table.
#include "paint/TablePainter.h"

#include "CellText.h"
#include "Himetric.h"
#include "Tavrin.h"
#include "ViewResources.h"
#include "model/TextConversion.h"
#include "paint/CellFont.h"

#include <kvgdi/wingdi.h>

#include <algorithm>

namespace tavrin::paint {

using model::CLineView;
using model::CMasterView;
using model::SCellView;

namespace {

// The text that marks a row as a job row, compared exactly.
constexpr char16_t kJobRowLabel[] = u"Работа";
constexpr char16_t kEmptyMasterText[] = u"Пустой расчет";
// The level mark: 5 x 5 pixels, 6 pixels apart, the first 8 pixels left of
// the table.
constexpr int kLevelMarkSize = 5;

// LineTo leaves out the end point, so callers that must close a corner pass an end one pixel
// further.
void Line(HDC dc, int x1, int y1, int x2, int y2) noexcept
{
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
}

// Rectangles that only touch do not meet, because right and bottom edges are exclusive.
bool Meets(const RECT& a, const RECT& b) noexcept
{
    RECT both{};
    return IntersectRect(&both, &a, &b) != FALSE;
}

// The fill and ink of a selected element by the selection kind; false for
// kinds that keep the element's own colours.
bool SelectionColours(SelKind kind, COLORREF* fill, COLORREF* ink) noexcept
{
    // COLORREF holds blue, green, red from the high byte down: 0x800000 is dark blue, 0x000080
    // dark red. SK_CELL falls to the default, leaving both outputs untouched; a single cell is
    // shown by its focus frame instead.
    switch (kind) {
    case SK_CELLS: *fill = 0x000000; break;
    case SK_LINE:
    case SK_LINES: *fill = 0x800000; break;
    case SK_MASTER:
    case SK_MASTERS: *fill = 0x008000; break;
    case SK_ALL: *fill = 0x000080; break;
    default: return false;
    }
    *ink = 0xFFFFFF;
    return true;
}

}  // namespace

// The focus frame of the single selected cell: solid 2 pixels inside its
// rectangle, and dotted 1 pixel inside when it can be edited.
void CTablePainter::DrawFocusFrame(HDC dc, const SFocusCell& focus) noexcept
{
    const RECT& r = focus.rect;
    HPEN solid = CreatePen(PS_SOLID, 1, focus.ink);
    HGDIOBJ oldPen = SelectObject(dc, solid);
    Line(dc, r.left + 2, r.top + 2, r.right - 2, r.top + 2);
    Line(dc, r.left + 2, r.top + 2, r.left + 2, r.bottom - 2);
    // Ends at bottom - 1 so that the corner pixel at bottom - 2 is drawn, which the bottom line
    // leaves out.
    Line(dc, r.right - 2, r.top + 2, r.right - 2, r.bottom - 1);
    Line(dc, r.left + 2, r.bottom - 2, r.right - 2, r.bottom - 2);
    if (!focus.readOnly) {
        HPEN dotted = CreatePen(PS_DOT, 1, focus.ink);
        SelectObject(dc, dotted);
        Line(dc, r.left + 1, r.top + 1, r.right - 1, r.top + 1);
        Line(dc, r.left + 1, r.top + 1, r.left + 1, r.bottom - 1);
        Line(dc, r.right - 1, r.top + 1, r.right - 1, r.bottom);
        Line(dc, r.left + 1, r.bottom - 1, r.right - 1, r.bottom - 1);
        // The dotted pen must be out of the context before it can be deleted.
        SelectObject(dc, solid);
        DeleteObject(dotted);
    }
    SelectObject(dc, oldPen);
    DeleteObject(solid);
}

// Walks the masters downwards from the top margin and paints those that meet the clip. The
// caller's clip rectangle is itself narrowed to the client area when a screen place is given;
// without one, nothing is scrolled.
void CTablePainter::DrawTable(RECT* clip, HDC dc, const SScreenPlace* screen) noexcept
{
    if (!clip || !dc)
        return;
    cellsDrawn_ = 0;
    if (screen)
        IntersectRect(clip, clip, &screen->client);
    STableMetrics m;
    const CDcTextMeasure device(dc);
    table_.GetMetrics(&m, &device);
    const POINT offset = screen ? screen->offset : POINT{0, 0};
    const int x = m.leftMargin - offset.x;
    int y = m.topMargin - offset.y;
    const auto& masterViews = table_.MasterViews();
    for (size_t i = 0; i < masterViews.size(); ++i) {
        const CMasterView& masterView = *masterViews[i];
        RECT area{};
        table_.GetMasterRect(masterView.masterViewId, &area);
        OffsetRect(&area, -offset.x, -offset.y);
        const int height = area.bottom - area.top;
        RECT wide = area;
        // Marks start 8, 14 and 20 pixels left of the table, so 20 pixels take in the third.
        wide.left -= 20;  // the level marks lie left of the table
        // The right and bottom borders are drawn on the rectangle's own right and bottom
        // coordinates, which a RECT leaves out; without the extra pixel a clip over just that
        // border would be missed.
        wide.right += 1;
        wide.bottom += 1;
        if (Meets(wide, *clip)) {
            if (masterView.lineViews.empty())
                DrawEmptyMaster(dc, y, masterView, x, m);
            else
                DrawMaster(dc, *clip, x, y, masterView, m);
        }
        // Advances for skipped masters too, or those below would be drawn too high.
        y += height;
        if (i + 1 < masterViews.size())
            y += m.masterGap;
    }
}

// Fills strips to the left, above, right and below the table and the gaps between masters, leaving
// the masters' own area to DrawTable. The strips are given in unscrolled table coordinates and cut
// to the client area one by one.
void CTablePainter::EraseOutsideTable(HDC dc, const SScreenPlace& screen) noexcept
{
    if (!dc)
        return;
    // The scroll offset is subtracted by hand below, so a viewport origin left in the context
    // would shift the strips. The origin stays at zero afterwards.
    SetViewportOrgEx(dc, 0, 0, nullptr);
    const RECT& client = screen.client;
    const POINT offset = screen.offset;
    STableMetrics m;
    const CDcTextMeasure device(dc);
    table_.GetMetrics(&m, &device);
    // A system colour brush belongs to the system and is not deleted here.
    HBRUSH brush = GetSysColorBrush(COLOR_WINDOW);
    auto fill = [&](int left, int top, int right, int bottom) {
        RECT r{left - offset.x, top - offset.y, right - offset.x, bottom - offset.y};
        RECT shown{};
        if (IntersectRect(&shown, &r, &client))
            FillRect(dc, &shown, brush);
    };
    const int wide = 1 << 20;
    fill(-wide, -wide, m.leftMargin, wide);
    fill(-wide, -wide, wide, m.topMargin);
    // The right border occupies the column leftMargin + lineWidth: with 10 and 300 it is at 310
    // and the fill starts at 311.
    fill(m.leftMargin + m.lineWidth + 1, -wide, wide, wide);
    int y = m.topMargin;
    const auto& masterViews = table_.MasterViews();
    for (size_t i = 0; i < masterViews.size(); ++i) {
        RECT area{};
        table_.GetMasterRect(masterViews[i]->masterViewId, &area);
        y = area.bottom;
        // The bottom border lies on area.bottom itself. With bottom 100 and a gap of 10, rows 101
        // to 109 are filled and the next master starts at 110.
        if (i + 1 < masterViews.size())
            fill(-wide, area.bottom + 1, wide, area.bottom + m.masterGap);
    }
    // Without masters everything below the top margin is background.
    fill(-wide, masterViews.empty() ? m.topMargin : y + 1, wide, wide);
}

void CTablePainter::DrawEmptyMaster(HDC dc, int top, const CMasterView& masterView, int left,
                                    const STableMetrics& m) noexcept
{
    COLORREF fill = 0xFFFFFF, ink = 0x000000;
    const CTableSelection& selection = selection_;
    const SelKind kind = selection.Kind();
    // The item with -1 for line and cell stands for the master as a whole; line and cell
    // selections leave the frame in its plain colours.
    if ((kind == SK_MASTER || kind == SK_MASTERS || kind == SK_ALL) &&
        selection.IsSelected(SSelItem{masterView.masterViewId, -1, -1}))
        SelectionColours(kind, &fill, &ink);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    HPEN pen = CreatePen(PS_SOLID, 1, ink);
    HBRUSH brush = CreateSolidBrush(fill);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    // Rectangle leaves out its right and bottom edges, so the added 1 puts the frame on left +
    // lineWidth, where the borders of cells also lie.
    Rectangle(dc, left, top, left + m.lineWidth + 1, top + m.emptyMasterHeight + 1);
    LOGFONTW lf{};
    // Four fifths of the box, so a height of 20 pixels gives 16; being positive, it is the height
    // of the whole character cell.
    lf.lfHeight = m.emptyMasterHeight * 4 / 5;
    lf.lfCharSet = RUSSIAN_CHARSET;
    const char16_t face[] = u"Tahoma";
    std::copy(std::begin(face), std::end(face), lf.lfFaceName);
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ oldFont = SelectObject(dc, font);
    const COLORREF oldColor = SetTextColor(dc, ink);
    RECT text{left + 1, top + 1, left + m.lineWidth - 1, top + m.emptyMasterHeight - 1};
    DrawTextW(dc, kEmptyMasterText, -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SetTextColor(dc, oldColor);
    // Font, brush and pen are all selected out before they are deleted, as GDI requires.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(font);
    DeleteObject(brush);
    DeleteObject(pen);
    SetBkMode(dc, oldMode);
}

// Paints background, text and borders of one cell and answers whether its text is the job row
// label. The answer is also given for a cell the clip test skips, because DrawMaster needs it for
// the whole row's top line and level marks.
bool CTablePainter::DrawCell(HDC dc, const RECT& clip, int left, int y, int masterViewId, const CLineView& row,
                              const SCellView& cell, bool bold, bool clipTest, SFocusCell* focus) noexcept
{
    const RECT r = table_.CellRowRect(row, cell);
    const bool jobLabel = cell.GetText() == kJobRowLabel;
    // The far edges compare with >= because borders are drawn on them: a cell whose bottom is 50
    // still shows its border in a clip that starts at 50.
    if (clipTest && !(y + r.top < clip.bottom && y + r.bottom >= clip.top && left + r.left < clip.right &&
                      left + r.right >= clip.left))
        return jobLabel;
    ++cellsDrawn_;
    COLORREF fill = cell.GetBackColor(), ink = cell.GetTextColor(), grid = 0x000000;
    const SSelItem item{masterViewId, row.lineViewId, cell.GetViewCellID()};
    const CTableSelection& selection = selection_;
    if (selection.IsSelected(item)) {
        // Borders take the white ink so they stand out against the dark selection fill. The single
        // current cell keeps its colours and is only reported through focus, for DrawMaster to
        // frame later.
        if (SelectionColours(selection.Kind(), &fill, &ink))
            grid = ink;
        else if (selection.Kind() == SK_CELL && item == selection.Current() && focus)
            *focus = SFocusCell{RECT{left + r.left, y + r.top, left + r.right, y + r.bottom}, ink, cell.GetReadOnly()};
    }
    // Fills just between the borders: for a cell from 0 to 100 it covers 1 to 99, and the lines
    // lie on 0 and 100.
    RECT interior{left + r.left + 1, y + r.top + 1, left + r.right, y + r.bottom};
    HBRUSH brush = CreateSolidBrush(fill);
    FillRect(dc, &interior, brush);
    DeleteObject(brush);

    {
        LOGFONTA font{};
        GetCachedFont(table_.FontCache(), cell.GetFontIndex(), &font);
        if (bold)
            font.lfWeight = 700;
        const int zoom = table_.GetZoom();
        const CSelectedCellFont cellFont(dc, &font, zoom);
        // One millimetre is 100 units, so the zoom percent is itself the zoomed inset: at 150 it
        // is 150 units, or 1.5 mm, before the change to pixels.
        int dx = zoom, dy = zoom;
        HimetricToDevice(&dx, &dy, dc);
        RECT textRect{left + r.left + dx, y + r.top + dy, left + r.right - dx + 1, y + r.bottom - dy + 1};
        // The stored height is in 0.01 mm at 100 percent, so it is zoomed before it becomes
        // pixels.
        int lineHeight = cell.GetLineHeight() * zoom / 100;
        HimetricToDevice(nullptr, &lineHeight, dc);
        const COLORREF oldColor = SetTextColor(dc, ink);
        // Owns the converted text and so must outlive DrawCellLines. The ANSI form is drawn
        // because the stored line starts count its characters, not UTF-16 units.
        model::CConversionBuffers buffers;
        if (const char* ansi = WideToAnsi(cell.GetText().c_str(), buffers))
            DrawCellLines(dc, textRect, ansi, cell.GetLineStarts(), cell.GetLineWidths(), cell.GetAlignment(),
                          lineHeight);
        SetTextColor(dc, oldColor);
    }

    HPEN pen = CreatePen(PS_SOLID, 1, grid);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    Line(dc, left + r.left, y + r.top, left + r.right, y + r.top);
    Line(dc, left + r.left, y + r.top, left + r.left, y + r.bottom);
    // Runs one pixel further to close the lower right corner, which the bottom line does not
    // reach.
    Line(dc, left + r.right, y + r.top, left + r.right, y + r.bottom + 1);
    Line(dc, left + r.left, y + r.bottom, left + r.right, y + r.bottom);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    return jobLabel;
}

// Paints the rows under the header first, then the header, then the focus frame, so that where
// they share border pixels the later one wins. The rows' own y starts below the header.
void CTablePainter::DrawMaster(HDC dc, const RECT& clip, int left, int top, const CMasterView& masterView,
                                const STableMetrics&) noexcept
{
    const auto& rows = masterView.lineViews;
    if (rows.empty())
        return;
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const int id = masterView.masterViewId;
    SFocusCell focus;
    // The level mark, copied beside every job row.
    HDC marks = CreateCompatibleDC(dc);
    HBITMAP mark = LoadBitmapW(Library().instance, MAKEINTRESOURCEW(IDB_LEVEL_MARK));
    // Non-null only when context and bitmap both exist and the selection worked, so it also serves
    // below as the test for whether marks can be drawn.
    HGDIOBJ oldMark = marks && mark ? SelectObject(marks, mark) : nullptr;
    int y = top + rows.front()->pixelHeight;
    for (size_t i = 1; i < rows.size(); ++i) {
        const CLineView& row = *rows[i];
        // A hidden row takes no height, so y stays where it is.
        if (!row.IsVisible())
            continue;
        if (y < clip.bottom && y + row.pixelHeight >= clip.top) {
            bool jobRow = false;
            // DrawCell stands left of the || so that it runs for every cell; the other way round,
            // the cells after the label would not be painted.
            for (const SCellView& cell : row.cellViews)
                jobRow = DrawCell(dc, clip, left, y, id, row, cell, false, true, &focus) || jobRow;
            if (jobRow) {
                HPEN pen = CreatePen(PS_SOLID, 2, 0x000000);
                HGDIOBJ oldPen = SelectObject(dc, pen);
                Line(dc, left, y + 1, left + row.pixelWidth, y + 1);
                SelectObject(dc, oldPen);
                DeleteObject(pen);
                if (table_.GetLevelMarks() && oldMark) {
                    // Without a shown root line one mark fewer is drawn: a row of level 3 gets 2,
                    // and level 1 gets none.
                    const int count = masterView.ShowsRootLine() ? row.level : row.level - 1;
                    // Marks go leftwards from the table and are centred in the row: in a height of
                    // 21 they start 8 pixels down.
                    for (int j = 0; j < count; ++j)
                        BitBlt(dc, left - 6 * j - 8, y + (row.pixelHeight - kLevelMarkSize) / 2, kLevelMarkSize,
                               kLevelMarkSize, marks, 0, 0, SRCCOPY);
                }
            }
        }
        y += row.pixelHeight;
    }
    const CLineView& header = *rows.front();
    // The header is bold and skips the clip test, so all its cells are painted whenever any part
    // of the master is.
    if (header.IsVisible())
        for (const SCellView& cell : header.cellViews)
            DrawCell(dc, clip, left, top, id, header, cell, true, false, &focus);
    // The rectangle is filled in only by the current single cell; drawing the frame last keeps the
    // header from painting over it.
    if (!IsRectEmpty(&focus.rect))
        DrawFocusFrame(dc, focus);
    // The bitmap has to leave the memory context before it is deleted, and the context goes last.
    if (oldMark)
        SelectObject(marks, oldMark);
    if (mark)
        DeleteObject(mark);
    if (marks)
        DeleteDC(marks);
    SetBkMode(dc, oldMode);
}

}  // namespace tavrin::paint
