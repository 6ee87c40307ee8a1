// One printed page of the table: the pieces of the page plan's rows that
// fall on it, drawn in 0.01 mm with the y axis up, and the guide marks in the
// margins towards the neighbouring pages.
#include "paint/TablePainter.h"

#include "CellText.h"
#include "common/Guarded.h"
#include "kit/PrintPage.h"
#include "model/TextConversion.h"
#include "paint/CellFont.h"

#include <algorithm>
#include <vector>

namespace tavrin::paint {

using model::CLineView;
using model::CMasterView;
using model::SCellView;

namespace {

// Inset of a cell's text from its borders, 1 mm.
constexpr int kPrintTextInset = 100;
// Pens of a page: the cell borders 0.3 mm black; the guide marks in the
// margins one unit dash-dot grey.
constexpr int kPrintBorderWidth = 30;
constexpr COLORREF kPrintGuideColour = 0x808080;

}  // namespace

// Every cell filled in its background colour, its text inset by 1 mm in its
// own colour with its font unzoomed, then its four borders with the selected
// pen.
void CTablePainter::PrintRow(HDC dc, int x, int y, const CLineView& row) const noexcept
{
    for (const SCellView& cell : row.cellViews) {
        RECT grid{};
        if (!row.grid.GridToCoords(cell.GetGridRect(), &grid))
            continue;
        const RECT area{x + grid.left, y - grid.top, x + grid.right, y - grid.bottom};
        HBRUSH brush = CreateSolidBrush(cell.GetBackColor());
        FillRect(dc, &area, brush);
        DeleteObject(brush);

        {
            LOGFONTA font{};
            GetCachedFont(table_.FontCache(), cell.GetFontIndex(), &font);
            const CSelectedCellFont cellFont(dc, &font, 100);
            const COLORREF oldColour = SetTextColor(dc, cell.GetTextColor());
            const RECT text{area.left + kPrintTextInset, area.top - kPrintTextInset, area.right - kPrintTextInset,
                            area.bottom + kPrintTextInset};
            model::CConversionBuffers buffers;
            if (const char* ansi = WideToAnsi(cell.GetText().c_str(), buffers))
                DrawCellLines(dc, text, ansi, cell.GetLineStarts(), cell.GetLineWidths(), cell.GetAlignment(),
                              -cell.GetLineHeight());
            SetTextColor(dc, oldColour);
        }

        kit::DrawPrintLine(dc, area.left, area.top, area.right, area.top);
        kit::DrawPrintLine(dc, area.left, area.top, area.left, area.bottom);
        kit::DrawPrintLine(dc, area.right, area.top, area.right, area.bottom);
        kit::DrawPrintLine(dc, area.left, area.bottom, area.right, area.bottom);
    }
}

HRESULT CTablePainter::DrawPrintPage(HDC dc, const kit::SPrintPage* paper, int across, int down,
                                     const STablePrintPlan& plan) const noexcept
{
    const int page = across + down * plan.pagesAcross;
    std::vector<const STablePrintPiece*> pieces;
    KV_TRY(common::Guarded([&] {
        for (const STablePrintPiece& piece : plan.pieces)
            if (piece.page == page)
                pieces.push_back(&piece);
        return S_OK;
    }, E_OUTOFMEMORY));
    if (pieces.empty())
        return S_OK;
    if (!dc || !paper)
        return E_FAIL;
    const int W = paper->width, H = paper->height;
    const RECT& m = paper->margins;

    const int oldMode = SetBkMode(dc, TRANSPARENT);
    HPEN guidePen = CreatePen(PS_DASHDOT, 1, kPrintGuideColour);
    HPEN borderPen = CreatePen(PS_SOLID, kPrintBorderWidth, 0x000000);
    HGDIOBJ oldPen = SelectObject(dc, guidePen);

    // The printable area, reaching 0.2 mm above the top margin, 0.5 mm
    // beyond the right one and 0.15 mm below the bottom one, one device unit
    // wider on every side.
    POINT corners[2] = {{m.left, 20 - m.top}, {W - m.right + 50, m.bottom - H - 15}};
    LPtoDP(dc, corners, 2);
    RECT clip{std::min(corners[0].x, corners[1].x) - 1, std::min(corners[0].y, corners[1].y) - 1,
              std::max(corners[0].x, corners[1].x) + 1, std::max(corners[0].y, corners[1].y) + 1};
    HRGN region = CreateRectRgnIndirect(&clip);
    SelectClipRgn(dc, region);

    SelectObject(dc, borderPen);
    int y = -m.top;
    // A page's rows follow one another: each is looked for first after the one before.
    const CMasterView* lastMaster = nullptr;
    int next = 0;
    for (const STablePrintPiece* piece : pieces) {
        const CMasterView* masterView = table_.FindMasterViewByID(piece->master);
        if (masterView != lastMaster) {
            lastMaster = masterView;
            next = 0;
        }
        const CLineView* row = masterView ? masterView->FindLineViewByID(piece->line, next) : nullptr;
        if (!row)
            continue;
        PrintRow(dc, m.left - piece->offset, y, *row);
        y -= row->grid.GetHeight();
    }

    SelectClipRgn(dc, nullptr);
    if (region)
        DeleteObject(region);
    SelectObject(dc, guidePen);
    if (across > 0) {
        kit::DrawPrintLine(dc, m.left, 0, m.left, -m.top);
        kit::DrawPrintLine(dc, m.left, m.bottom - H, m.left, -H);
    }
    if (across < plan.pagesAcross - 1) {
        kit::DrawPrintLine(dc, W - m.right, 0, W - m.right, -m.top);
        kit::DrawPrintLine(dc, W - m.right, m.bottom - H, W - m.right, -H);
    }
    if (down > 0) {
        kit::DrawPrintLine(dc, 0, -m.top, m.left, -m.top);
        kit::DrawPrintLine(dc, W - m.right, -m.top, W, -m.top);
    }
    if (down < plan.pagesDown - 1) {
        kit::DrawPrintLine(dc, 0, y, m.left, y);
        kit::DrawPrintLine(dc, W - m.right, y, W, y);
    }

    SelectObject(dc, oldPen);
    SetBkMode(dc, oldMode);
    DeleteObject(borderPen);
    DeleteObject(guidePen);
    return S_OK;
}

}  // namespace tavrin::paint
